// What the web tests share: inputs made from a seed, the Linux programs, the
// page's parts, and the tally with its closing line.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import vm from 'node:vm';

// xorshift32: the same bytes from the same seed, so that a failure repeats.
function generator(seed) {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x;
  };
}

export function randomBytes(n, seed) {
  const next = generator(seed);
  const out = Buffer.alloc(n);
  for (let i = 0; i < n; i += 4) {
    const v = next();
    out[i] = v;
    if (i + 1 < n) out[i + 1] = v >>> 8;
    if (i + 2 < n) out[i + 2] = v >>> 16;
    if (i + 3 < n) out[i + 3] = v >>> 24;
  }
  return out;
}

// Lines of words, some indented by tabs, some with characters outside ASCII
// (which the body escapes), ending in a newline.
export function textBytes(n, seed) {
  const next = generator(seed);
  const words = ['the', 'parcel', 'left', 'on', 'Tuesday,', 'wrapped', 'in', 'brown', 'paper',
    'and', 'tied', 'twice.', 'Grüße', 'naïve', 'café', '£12', '7½', '%', '"a', 'bargain"', '—',
    '世界', 'key', 'lock', 'No.', '42', 'harbour', 'map', 'notebooks;', 'x=1', '{ok}'];
  const parts = [];
  let size = 0;
  while (size < n) {
    let line = next() % 5 === 0 ? '\t' : '';
    const count = 3 + (next() % 12);
    for (let w = 0; w < count; w++) line += (w ? ' ' : '') + words[next() % words.length];
    const b = Buffer.from(`${line}\n`);
    parts.push(b);
    size += b.length;
  }
  const whole = Buffer.concat(parts).subarray(0, n);
  whole[n - 1] = 0x0a;
  return whole;
}

export function run(program, input) {
  const r = spawnSync(program, [], { input, maxBuffer: 1 << 30 });
  if (r.status !== 0) throw new Error(`${program} ended with ${r.status}: ${r.stderr}`);
  return r.stdout;
}

// The modules that the page carries, as it carries them.
export function pageModules(page) {
  const html = fs.readFileSync(page, 'latin1');
  const block = (id) => {
    const m = html.match(new RegExp(`<script type="text/plain" id="${id}">([^<]*)</script>`));
    if (!m) throw new Error(`${page} has no ${id}`);
    return Buffer.from(m[1].trim(), 'base64');
  };
  return { plain: block('codec-plain'), simd: block('codec-simd') };
}

// The package's coders as the page carries them: scrambleCodec(), from the
// page's own script.
export function pageCoders(page) {
  const html = fs.readFileSync(page, 'utf8');
  const m = html.match(/\nfunction scrambleCodec\(\) \{[\s\S]*?\nreturn \{[^}]*\};\n\}\n/);
  if (!m) throw new Error(`${page} has no scrambleCodec()`);
  return vm.runInThisContext(`(${m[0].trim()})()`, { filename: `${page}: scrambleCodec` });
}

export function hex(bytes, at = 0, n = 16) {
  return Buffer.from(bytes.subarray(at, at + n)).toString('hex').replace(/(..)/g, '$1 ').trim();
}

// Where two byte strings first differ, for a message.
export function difference(want, got) {
  let i = 0;
  while (i < want.length && i < got.length && want[i] === got[i]) i++;
  return `lengths ${want.length} and ${got.length}, first difference at ${i}: ` +
    `want ${hex(want, Math.max(0, i - 4), 8)}, got ${hex(got, Math.max(0, i - 4), 8)}`;
}

// verbose: an ok line for each check that passes too.
export function tally({ verbose = false } = {}) {
  let passed = 0;
  let failed = 0;
  return {
    check(name, ok, detail) {
      if (ok) {
        passed++;
        if (verbose) console.log(`ok   ${name}`);
      } else {
        failed++;
        console.log(`FAIL ${name}${detail ? `: ${detail}` : ''}`);
      }
      return ok;
    },
    same(name, want, got) {
      const ok = Buffer.compare(Buffer.from(want), Buffer.from(got)) === 0;
      return this.check(name, ok, ok ? '' : difference(want, got));
    },
    get failed() { return failed; },
    close() {
      console.log(`${passed} passed, ${failed} failed`);
      process.exitCode = failed > 0 ? 1 : 0;
    },
  };
}
