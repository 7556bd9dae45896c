// Speed of the JavaScript package under node: the one-shot calls and the
// streams (64 KiB pieces from a ReadableStream, as a file gives them, drained
// by a reader), with the SIMD module and the plain one, on random bytes and
// on text, both ways, in interleaved rounds; beside them the programs built
// here on the same bytes, from a file to /dev/null.  Prints medians in MB/s
// and the streams' ratio to the one-shot; judges nothing.  Needs the build
// in build/.
// usage: node bench/js_speed.mjs [ROUNDS] [MIB]   (defaults: 5 rounds, 64 MiB)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { randomBytes, textBytes } from '../tests/web/support.mjs';

const rounds = Number(process.argv[2] || 5);
const mib = Number(process.argv[3] || 64);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const build = path.join(root, 'build');
const pkg = path.join(build, 'web', 'package');
const { bind, bytesOfBase64 } = await import(path.join(pkg, 'coder.js'));
const wasm = await import(path.join(pkg, 'codec.js'));
const kinds = { simd: bind(bytesOfBase64(wasm.simd)), plain: bind(bytesOfBase64(wasm.plain)) };
const work = path.join(build, 'js-bench');
fs.mkdirSync(work, { recursive: true });

const size = mib << 20;
const inputs = {};
for (const [name, bytes] of [['random', randomBytes(size, 5)], ['text', textBytes(size, 6)]]) {
  inputs[`${name} scramble`] = bytes;
  inputs[`${name} unscramble`] = kinds.simd.scramble(bytes);
}
const files = {};
for (const [name, bytes] of Object.entries(inputs)) {
  files[name] = path.join(work, name.replace(' ', '-'));
  fs.writeFileSync(files[name], bytes);
}

const piece = 64 << 10;
async function streamed(Stream, bytes) {
  let at = 0;
  const source = new ReadableStream({
    pull(c) {
      if (at >= bytes.length) return c.close();
      c.enqueue(bytes.slice(at, at + piece));
      at += piece;
    },
  });
  const reader = source.pipeThrough(new Stream()).getReader();
  let n = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return n;
    n += value.length;
  }
}

const seconds = (t0) => Number(process.hrtime.bigint() - t0) / 1e9;
const times = {};
const note = (key, s) => (times[key] ??= []).push(s);
for (let r = 0; r < rounds; r++) {
  for (const [name, bytes] of Object.entries(inputs)) {
    const way = name.endsWith('unscramble') ? 'unscramble' : 'scramble';
    for (const [kind, api] of Object.entries(kinds)) {
      let t0 = process.hrtime.bigint();
      api[way](bytes);
      note(`${name}|${kind}|one-shot`, seconds(t0));
      t0 = process.hrtime.bigint();
      await streamed(way === 'scramble' ? api.ScrambleStream : api.UnscrambleStream, bytes);
      note(`${name}|${kind}|stream`, seconds(t0));
    }
    const fd = fs.openSync(files[name], 'r');
    const t0 = process.hrtime.bigint();
    const p = spawnSync(path.join(build, 'bin', way), [], { stdio: [fd, 'ignore', 'inherit'] });
    note(`${name}|programs|`, seconds(t0));
    fs.closeSync(fd);
    if (p.status !== 0) throw new Error(`${way} ended with ${p.status}`);
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const rate = (key) => ((size / 1e6) / median(times[key])).toFixed(0);
console.log(`${mib} MiB, medians of ${rounds} rounds, MB/s (node ${process.version})`);
console.log('input              module  one-shot  stream  one-shot/stream  programs');
for (const name of Object.keys(inputs)) {
  for (const kind of Object.keys(kinds)) {
    const ratio = (median(times[`${name}|${kind}|stream`]) / median(times[`${name}|${kind}|one-shot`])).toFixed(2);
    console.log(`${name.padEnd(18)} ${kind.padEnd(7)} ${rate(`${name}|${kind}|one-shot`).padStart(8)} ${rate(`${name}|${kind}|stream`).padStart(7)} ${ratio.padStart(16)} ${rate(`${name}|programs|`).padStart(9)}`);
  }
}
