// The package's coders, with each of its two modules, against scramble and
// unscramble on the same bytes: whole, in pieces of every size and split at
// every place, as streams, with --crlf and without, and the errors.
// env: SCRAMBLE_PACKAGE (the staged package), SCRAMBLE_BIN, SCRAMBLE_SAMPLES
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { randomBytes, textBytes } from '../web/support.mjs';

const pkg = process.env.SCRAMBLE_PACKAGE;
const bin = process.env.SCRAMBLE_BIN;
const samples = process.env.SCRAMBLE_SAMPLES;
const { bind, bytesOfBase64 } = await import(path.join(pkg, 'coder.js'));
const wasm = await import(path.join(pkg, 'codec.js'));
const index = await import(path.join(pkg, 'index.js'));
const MiB = 1 << 20;

const b = (...parts) => Buffer.concat(parts.map((p) => (typeof p === 'string' ? Buffer.from(p, 'latin1') : Buffer.from(p))));
const sample = (name) => fs.readFileSync(path.join(samples, name));
const concat = (parts) => Buffer.concat(parts.map((p) => Buffer.from(p.buffer, p.byteOffset, p.length)));

const programs = new Map();
function program(name, crlf, input) {
  const key = `${name} ${crlf}`;
  if (!programs.has(key)) programs.set(key, new Map());
  const seen = programs.get(key);
  if (!seen.has(input)) {
    const r = spawnSync(path.join(bin, name), crlf ? ['--crlf'] : [], { input, maxBuffer: 1 << 30 });
    if (r.status !== 0) throw new Error(`${name} ended with ${r.status}: ${r.stderr}`);
    seen.set(input, r.stdout);
  }
  return seen.get(input);
}

const everyByte = Buffer.from(Array.from({ length: 1024 }, (_, i) => (i * 7 + (i >> 8)) & 255));
const texts = [
  ['empty', b('')],
  ...[1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => [`${n} bytes`, b('abc\tdef\r\n'.slice(0, n))]),
  ['a text ending in a tab', b('line one\nline two\t')],
  ['tabs only', Buffer.alloc(300, 9)],
  ['every byte value', everyByte],
  ['every byte value, each once', Buffer.from(Array.from({ length: 256 }, (_, i) => i))],
  ['CR LF lines, a lone CR, a ^Z and more after it', b('one\r\ntwo\rthree\r\n\tfour\r\n\x1afive\r\n')],
  ['CR LF lines ending in CR', b('one\r\ntwo\r')],
  ['a ^Z first', b('\x1aafter')],
  ['the letter', sample('letter.txt')],
  ['the DOS-made text', sample('dos-made.txt')],
  ['text, 2.5 MiB, with CR LF', Buffer.from(textBytes(2.5 * MiB + 3, 7).toString('latin1').replace(/\n/g, '\r\n'), 'latin1')],
  ['random, 3 MiB', randomBytes(3 * MiB + 5, 11)],
];
const scrambled = [
  ['the letter, scrambled', sample('letter.scr')],
  ['the DOS-made file', sample('dos-made.scr')],
  ['random bytes as a scrambled stream', randomBytes(2 * MiB + 9, 17)],
  ['an escape at the end', b(sample('letter.scr'), '\xc4')],
  ['0x0A then bytes that give nothing', b(sample('letter.scr'), '\x0a\xff\x0d\x1a\x0d')],
];
for (const [name, text] of texts) scrambled.push([`${name}, scrambled`, program('scramble', false, text)]);

function* pieces(bytes, size) {
  for (let at = 0; at < bytes.length; at += size) yield bytes.subarray(at, at + size);
}

function* randomPieces(bytes, seed) {
  const sizes = randomBytes(bytes.length + 1, seed);
  let at = 0;
  for (let i = 0; at < bytes.length; i++) {
    const n = sizes[i] < 16 ? 0 : sizes[i] < 200 ? sizes[i] : 4000 + sizes[i] * 600;
    yield bytes.subarray(at, at + n);
    at += n;
  }
}

const splits = [
  ['pieces of 1', (x) => pieces(x, 1), 256 << 10],
  ['pieces of 7', (x) => pieces(x, 7)],
  ['pieces of 64 KiB less one', (x) => pieces(x, (64 << 10) - 1)],
  ['pieces of 64 KiB', (x) => pieces(x, 64 << 10)],
  ['pieces of 1 MiB and one', (x) => pieces(x, MiB + 1)],
  ['pieces of random sizes', (x) => randomPieces(x, x.length + 3)],
];

function readable(parts) {
  const list = [...parts];
  return new ReadableStream({
    pull(controller) {
      if (list.length === 0) controller.close();
      else controller.enqueue(new Uint8Array(list.shift()));  // a copy, as a file's stream gives
    },
  });
}

async function drained(stream) {
  const parts = [];
  for await (const part of stream) {
    assert.ok(part instanceof Uint8Array);
    parts.push(part);
  }
  return concat(parts);
}

// The output of a coder that hands it to take, copied as it comes, each
// view overwritten once taken, as the module's next call would.
function handed(coder, parts) {
  const out = [];
  const take = (view) => {
    out.push(Buffer.from(view));
    view.fill(0xee);
  };
  for (const part of parts) assert.equal(coder.update(part, take), undefined);
  assert.equal(coder.finish(take), undefined);
  return Buffer.concat(out);
}

const kinds = { plain: bind(bytesOfBase64(wasm.plain)), simd: bind(bytesOfBase64(wasm.simd)) };

test('the SIMD module is the one chosen where it validates', () => {
  assert.equal(index.simd, WebAssembly.validate(bytesOfBase64(wasm.simd)));
  assert.equal(index.simd, true);
  for (const text of [wasm.plain, wasm.simd])
    assert.deepEqual(WebAssembly.Module.imports(new WebAssembly.Module(bytesOfBase64(text))), []);
});

for (const [kind, api] of Object.entries(kinds)) {
  describe(kind, () => {
    for (const crlf of [false, true]) {
      const options = { crlf };
      const ways = [
        ['scramble', texts, api.scramble, api.Scrambler, api.ScrambleStream],
        ['unscramble', scrambled, api.unscramble, api.Unscrambler, api.UnscrambleStream],
      ];
      for (const [name, cases, whole, Coder, Stream] of ways) {
        test(`${name}${crlf ? ' --crlf' : ''}: whole, in pieces and as a stream`, async () => {
          for (const [what, input] of cases) {
            const want = program(name, crlf, input);
            assert.deepEqual(Buffer.from(whole(input, options)), want, `${what}, whole`);
            for (const [split, parts, limit] of splits) {
              if (limit && input.length > limit) continue;
              const coder = new Coder(options);
              const out = [];
              for (const part of parts(input)) out.push(coder.update(part));
              out.push(coder.finish());
              assert.deepEqual(concat(out), want, `${what}, ${split}`);
              assert.deepEqual(handed(new Coder(options), parts(input)), want, `${what}, ${split}, handed to take`);
            }
            const got = await drained(readable(randomPieces(input, input.length + 5)).pipeThrough(new Stream(options)));
            assert.deepEqual(got, want, `${what}, streamed in pieces of random sizes`);
          }
        });
      }

      test(`every split of a short text in two and three pieces${crlf ? ', --crlf' : ''}`, () => {
        const text = b('\x00ab\tc\t\r\n\xc4\x80\t\x1a\x19d\r\n\t');
        for (const [name, input, Coder] of [['scramble', text, api.Scrambler],
          ['unscramble', b(program('scramble', false, text), '\xc4'), api.Unscrambler]]) {
          const want = program(name, crlf, input);
          for (let i = 0; i <= input.length; i++) {
            for (let j = i; j <= input.length; j++) {
              const coder = new Coder(options);
              const out = [coder.update(input.subarray(0, i)), coder.update(input.subarray(i, j)),
                coder.update(input.subarray(j)), coder.finish()];
              assert.deepEqual(concat(out), want, `${name}, cut at ${i} and ${j}`);
            }
          }
        }
      });
    }

    test('coders at once keep their own streams', () => {
      const text = b(sample('letter.txt'), '\r\n\t\x1a\tmore\t');
      const secret = program('scramble', false, text);
      const coders = [[new api.Scrambler(), text, program('scramble', false, text)],
        [new api.Scrambler({ crlf: true }), text, program('scramble', true, text)],
        [new api.Unscrambler(), secret, program('unscramble', false, secret)],
        [new api.Unscrambler({ crlf: true }), secret, program('unscramble', true, secret)],
        [new api.Scrambler(), randomBytes(200 << 10, 3), null]];
      coders[4][2] = program('scramble', false, coders[4][1]);
      const outs = coders.map(() => []);
      const size = 9;
      for (let at = 0; coders.some(([, input]) => at < input.length); at += size) {
        coders.forEach(([coder, input], k) => {
          outs[k].push(coder.update(input.subarray(at, at + size)));
          outs[k].push(api.scramble(b('\t')));  // a one-shot in between
          outs[k].pop();
        });
      }
      coders.forEach(([coder, , want], k) => {
        outs[k].push(coder.finish());
        assert.deepEqual(concat(outs[k]), want, `coder ${k}`);
      });
    });

    test('a take that uses other coders, or throws', () => {
      const text = b(sample('letter.txt'), '\t', randomBytes(3 * MiB, 9), '\t');
      const want = program('scramble', false, text);
      const other = new api.Unscrambler();
      const otherOut = [];
      const out = [];
      const coder = new api.Scrambler();
      // The view is the module's memory, which the other calls overwrite.
      const take = (view) => {
        const copy = Buffer.from(view);
        out.push(copy);
        api.scramble(b('xxxxxxxxx\t'));
        otherOut.push(other.update(copy.subarray(0, 3)));
      };
      for (const part of pieces(text, 1536 << 10)) coder.update(part, take);
      coder.finish(take);
      assert.deepEqual(Buffer.concat(out), want);
      otherOut.push(other.finish());
      assert.deepEqual(concat(otherOut), program('unscramble', false, concat(out.map((p) => p.subarray(0, 3)))));

      const failing = new api.Unscrambler();
      assert.throws(() => failing.update(want, () => { throw new Error('full'); }), { message: 'full' });
      assert.throws(() => failing.update(want), (e) => e instanceof TypeError && e.message === 'Unscrambler.update: called after a take that threw');
      assert.throws(() => failing.finish(), (e) => e instanceof TypeError && e.message === 'Unscrambler.finish: called after a take that threw');
    });

    test('the kinds of input taken, with their offsets', () => {
      const text = b('xyz', sample('letter.txt'), 'xyz');
      const want = program('scramble', false, sample('letter.txt'));
      const ab = new ArrayBuffer(text.length);
      new Uint8Array(ab).set(text);
      const inner = sample('letter.txt');
      const copy = new ArrayBuffer(inner.length);
      new Uint8Array(copy).set(inner);
      for (const [what, input] of [['a Uint8Array at an offset', new Uint8Array(ab, 3, text.length - 6)],
        ['a DataView at an offset', new DataView(ab, 3, text.length - 6)],
        ['an ArrayBuffer', copy], ['a Buffer', inner]])
        assert.deepEqual(Buffer.from(api.scramble(input)), want, what);
    });
  });
}

test('errors name what was wrong', async () => {
  const { scramble, unscramble, Scrambler, Unscrambler, ScrambleStream } = index;
  const cases = [
    [() => scramble('text'), TypeError, /^scramble: the input must be a Uint8Array, an ArrayBuffer or a DataView, not a string$/],
    [() => unscramble(12), TypeError, /^unscramble: the input .* not a number$/],
    [() => scramble(null), TypeError, /not null$/],
    [() => scramble([1, 2]), TypeError, /not an Array$/],
    [() => scramble(new Uint16Array(2)), TypeError, /not a Uint16Array$/],
    [() => scramble(new Uint8Array(1), 'crlf'), TypeError, /^scramble: the options must be an object, not a string$/],
    [() => unscramble(new Uint8Array(1), { crlf: 1 }), TypeError, /^unscramble: options\.crlf must be a boolean, not a number$/],
    [() => new Scrambler({ crlf: 'yes' }), TypeError, /^Scrambler: options\.crlf must be a boolean, not a string$/],
    [() => new Unscrambler().update('x'), TypeError, /^Unscrambler\.update: the input must be/],
    [() => { const s = new Scrambler(); s.finish(); s.update(new Uint8Array(1)); }, TypeError, /^Scrambler\.update: called after finish\(\)$/],
    [() => { const s = new Unscrambler(); s.finish(); s.finish(); }, TypeError, /^Unscrambler\.finish: called twice$/],
    [() => new Scrambler().update(new Uint8Array(1), 'out'), TypeError, /^Scrambler\.update: take must be a function, not a string$/],
    [() => new Unscrambler().finish(null), TypeError, /^Unscrambler\.finish: take must be a function, not null$/],
  ];
  for (const [call, type, message] of cases) assert.throws(call, (e) => e instanceof type && message.test(e.message), String(call));
  // A stream given a string errors with the same TypeError.
  const bad = new ReadableStream({ start(c) { c.enqueue('text'); c.close(); } });
  await assert.rejects(drained(bad.pipeThrough(new ScrambleStream())), (e) => e instanceof TypeError && /^ScrambleStream\.update: the input must be/.test(e.message));
  // An input whose output would not fit in one array: a RangeError, not a
  // failure halfway.  The pages of a large zero buffer are never touched.
  let big = null;
  try {
    big = new Uint8Array(2 ** 31 + 1);
  } catch (e) { /* this node cannot have one */ }
  if (big) assert.throws(() => scramble(big), (e) => e instanceof RangeError && /^scramble: the output of 2147483649 bytes needs up to 4294967300 bytes/.test(e.message));
});
