// Speed of the codec's WebAssembly modules alone under node: each module's
// encode and decode called directly on 1 MiB pieces already in its memory,
// so that no copy in or out is counted, on random bytes and on text, in
// interleaved rounds.  Prints medians in MB/s; judges nothing.  Takes the
// modules from the build in build/; with BENCH_BEFORE=DIR, also those in
// DIR (codec.wasm and codec_simd.wasm of another build), timed in the same
// rounds, with the median of the ratios of now to before within a round.
// usage: [BENCH_BEFORE=DIR] node bench/wasm_speed.mjs [ROUNDS] [MIB]   (defaults: 9, 64)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { randomBytes, textBytes } from '../tests/web/support.mjs';

const rounds = Number(process.argv[2] || 9);
const mib = Number(process.argv[3] || 64);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dirs = { '': path.join(root, 'build', 'web-build') };
if (process.env.BENCH_BEFORE) dirs[' before'] = process.env.BENCH_BEFORE;

const modules = {};
for (const [kind, file] of [['simd', 'codec_simd.wasm'], ['plain', 'codec.wasm']]) {
  for (const [when, dir] of Object.entries(dirs)) {
    const bytes = fs.readFileSync(path.join(dir, file));
    const e = new WebAssembly.Instance(new WebAssembly.Module(bytes)).exports;
    modules[kind + when] = {
      e, memory: new Uint8Array(e.memory.buffer), input: e.input(), state: e.state(),
    };
  }
}

// Each input one piece of the capacity, coded as many times as the whole
// would take pieces, from a fresh state each time: a text's state after a
// piece is that of any piece, and the memory stays in cache as a stream's
// pieces do.
const piece = modules.simd.e.capacity();
const size = mib << 20;
const scrambled = (bytes) => {
  const m = modules.simd;
  m.memory.fill(0, m.state, m.state + 4);
  m.memory.set(bytes, m.input);
  const w = m.e.encode(bytes.length, 0);
  return m.memory.slice(m.e.output(), m.e.output() + w).subarray(0, piece);
};
const inputs = {};
// Text in UTF-8, where about half the blocks of 16 hold an escape, and the
// same text with only its ASCII, where none does.
const ascii = textBytes(2 * piece, 6).filter((b) => b < 0x80).subarray(0, piece);
for (const [name, bytes] of [['random', randomBytes(piece, 5)], ['text', textBytes(piece, 6)],
  ['ascii text', ascii]]) {
  inputs[`${name} scramble`] = bytes;
  inputs[`${name} unscramble`] = scrambled(bytes);
}

const seconds = (t0) => Number(process.hrtime.bigint() - t0) / 1e9;
const times = {};
for (let r = 0; r < rounds; r++) {
  for (const [name, bytes] of Object.entries(inputs)) {
    const code = name.endsWith('unscramble') ? 'decode' : 'encode';
    for (const [kind, m] of Object.entries(modules)) {
      m.memory.set(bytes, m.input);
      const t0 = process.hrtime.bigint();
      for (let done = 0; done < size; done += piece) {
        m.memory.fill(0, m.state, m.state + 4);
        m.e[code](piece, 0);
      }
      (times[`${name}|${kind}`] ??= []).push(seconds(t0));
    }
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const kinds = Object.keys(modules);
const before = kinds.filter((k) => k.endsWith(' before'));
console.log(`${mib} MiB in ${piece >> 20} MiB pieces, medians of ${rounds} rounds, MB/s (node ${process.version})`);
console.log(['input'.padEnd(21), ...kinds.map((k) => k.padStart(12)),
  ...before.map((k) => `${k.split(' ')[0]} now/before`.padStart(17))].join(' '));
for (const name of Object.keys(inputs)) {
  const t = (kind) => times[`${name}|${kind}`];
  const rate = (kind) => ((size / 1e6) / median(t(kind))).toFixed(0).padStart(12);
  const ratio = (b) => {
    const now = t(b.split(' ')[0]);
    return median(t(b).map((s, r) => s / now[r])).toFixed(2).padStart(17);
  };
  console.log([name.padEnd(21), ...kinds.map(rate), ...before.map(ratio)].join(' '));
}
