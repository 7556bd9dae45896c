// The page's codec under node: both modules that the page carries, driven by
// the coders it carries (the package's), against scramble and unscramble on the same bytes,
// fed in pieces of 1, 7, 4096 bytes and 1 MiB, and of random sizes, with
// every end-of-input case.
// usage: node codec_test.mjs PAGE BIN_DIR SAMPLES_DIR
import fs from 'node:fs';
import path from 'node:path';
import { pageCoders, pageModules, randomBytes, run, tally, textBytes } from './support.mjs';

const [page, bin, samples] = process.argv.slice(2);
const scramble = path.join(bin, 'scramble');
const unscramble = path.join(bin, 'unscramble');
const { bind } = pageCoders(page);
const t = tally();
const MiB = 1 << 20;

const b = (...parts) => Buffer.concat(parts.map((p) => (typeof p === 'string' ? Buffer.from(p, 'latin1') : Buffer.from(p))));
const sample = (name) => fs.readFileSync(path.join(samples, name));
const everyByte = Buffer.from(Array.from({ length: 1024 }, (_, i) => (i * 7 + (i >> 8)) & 255));
const tabAt = (n, at) => {  // n bytes of text with a tab at `at`
  const s = Buffer.alloc(n, 'x');
  s[at] = 0x09;
  return s;
};

// Plain texts, each scrambled and its scrambled form unscrambled.
const texts = [
  ['empty', b('')],
  ...[1, 2, 3, 4, 5, 6, 7].map((n) => [`${n} bytes`, b('abc\tdef'.slice(0, n))]),
  ['a tab alone', b('\t')],
  ['7 bytes ending in a tab', b('abcdef\t')],
  ['8 bytes ending in a tab', b('abcdefg\t')],
  ['9 bytes ending in a tab', b('abcdefgh\t')],
  ['a text ending in a tab', b('line one\nline two\t')],
  ['a text ending in tabs', b('line one\n\t\t\t\t\t\t\t\t\t\t')],
  ['tabs only', Buffer.alloc(300, 9)],
  ['a tab that ends a piece of 4096', b(tabAt(4096, 4095), 'more\n')],
  ['a tab that ends a piece of 7', b(tabAt(14, 13), 'more\n')],
  ['4096 bytes ending in a tab', tabAt(4096, 4095)],
  ['1 MiB ending in a tab', tabAt(MiB, MiB - 1)],
  ['1 MiB and one byte, a tab', tabAt(MiB + 1, MiB)],
  ['a tab then a newline at the end', b('some text\t\n')],
  ['every byte value', everyByte],
  ['NUL, form feed, 0x19 and 0xC4', b('plain text \x00\x0c\x19\xc4\xff\x0d\x1a\n')],
  ['the letter', sample('letter.txt')],
  ['the DOS-made text', sample('dos-made.txt')],
  ['text, 2.5 MiB', textBytes(2.5 * MiB + 3, 7)],
  ['random, 3 MiB', randomBytes(3 * MiB + 5, 11)],
  ['random, 100 KiB, ending in a tab', b(randomBytes(100 << 10, 13), '\t')],
];

// Scrambled streams as they may arrive: the samples, what scramble wrote,
// and that with what a tool adds at the end, an escape left open, or
// anything at all.
const scrambled = [
  ['the letter, scrambled', sample('letter.scr')],
  ['the DOS-made file', sample('dos-made.scr')],
  ['random bytes as a scrambled stream', randomBytes(2 * MiB + 9, 17)],
  ['an escape at the end', b(sample('letter.scr'), '\xc4')],
  ['an escape with 0x0A for its operand at the end', b(sample('letter.scr'), '\xc4\x0a')],
  ['0x0A, CR, then a code', b(sample('letter.scr'), '\x0a\x0d\x62\x01')],
  ['0x0A then bytes that give nothing', b(sample('letter.scr'), '\x0a\xff\x0d\x1a\x0d')],
  ['only an escape', b('\x4b\x1f\x6d\x33\x8a\x27\x59\x7c\xc4')],
];
const endings = [['0x0A', '\n'], ['CR LF', '\r\n'], ['CR LF ^Z', '\r\n\x1a'],
  ['CR LF and ^Z padding', `\r\n${'\x1a'.repeat(100)}`], ['^Z', '\x1a']];
for (const [name, text] of texts) {
  const s = run(scramble, text);
  scrambled.push([`${name}, scrambled`, s]);
  if (text.length < 2 * MiB && text.length > 0) {
    for (const [end, bytes] of endings) scrambled.push([`${name}, scrambled, ${end} added`, b(s, bytes)]);
  }
}

// Pieces of the given sizes, the last one shorter.
function* pieces(bytes, size) {
  for (let at = 0; at < bytes.length; at += size) yield bytes.subarray(at, at + size);
}

function* randomPieces(bytes, seed) {
  const sizes = randomBytes(bytes.length + 1, seed);
  let at = 0;
  for (let i = 0; at < bytes.length; i++) {
    const n = sizes[i] < 16 ? 0 : sizes[i] < 240 ? sizes[i] : 4000 + sizes[i] * 300;
    yield bytes.subarray(at, at + n);
    at += n;
  }
}

// The output of one stream of n bytes, which takes at most 2n + 2, handed
// over in views of the module's memory as the page's worker takes it.
function code(codec, encode, parts, n) {
  const out = new Uint8Array(2 * n + 2);
  let used = 0;
  const keep = (view) => {
    out.set(view, used);
    used += view.length;
  };
  const coder = encode ? new codec.Scrambler() : new codec.Unscrambler();
  for (const part of parts) coder.update(part, keep);
  coder.finish(keep);
  return out.subarray(0, used);
}

const splits = [
  ['whole', (x) => [x]],
  ['pieces of 1', (x) => pieces(x, 1), 512 << 10],
  ['pieces of 7', (x) => pieces(x, 7)],
  ['pieces of 4096', (x) => pieces(x, 4096)],
  ['pieces of 1 MiB', (x) => pieces(x, MiB)],
  ['pieces of random sizes', (x) => randomPieces(x, x.length + 3)],
];

const wants = new Map();
const want = (program, input) => {
  if (!wants.has(input)) wants.set(input, run(program, input));
  return wants.get(input);
};

const modules = pageModules(page);
for (const [kind, bytes] of Object.entries(modules)) {
  const module = new WebAssembly.Module(bytes);
  t.check(`${kind}: the module imports nothing`, WebAssembly.Module.imports(module).length === 0,
    JSON.stringify(WebAssembly.Module.imports(module)));
  const codec = bind(bytes);
  for (const [encode, cases, program] of [[true, texts, scramble], [false, scrambled, unscramble]]) {
    for (const [name, input] of cases) {
      for (const [split, parts, limit] of splits) {
        if (limit && input.length > limit) continue;
        t.same(`${kind}: ${encode ? 'scramble' : 'unscramble'} ${name}, ${split}`,
          want(program, input),
          code(codec, encode, parts(input), input.length));
      }
    }
  }
  // A stream given up part way leaves nothing behind for the next: a tab
  // held, an escape open, a 0x0A waiting.
  const given_up = [[true, b('abcdefgh\t')], [false, b('abcdefgh\xc4')], [false, b('abcdefgh\x0a')]];
  for (const [encode, start] of given_up) {
    (encode ? new codec.Scrambler() : new codec.Unscrambler()).update(start);
    const next = encode ? sample('letter.txt') : sample('letter.scr');
    t.same(`${kind}: ${encode ? 'scramble' : 'unscramble'} after a stream given up`,
      run(encode ? scramble : unscramble, next), code(codec, encode, [next], next.length));
  }
}
t.close();
