// A TypeScript user of the package: every entry point, typed as a user
// would write it.  Prints what it made, for the test to compare.
import { scramble, unscramble, Scrambler, Unscrambler, ScrambleStream, UnscrambleStream, simd } from 'scramble-codec';
import type { Bytes, Options } from 'scramble-codec';

const text = new TextEncoder().encode('Dear Sir,\r\n\tthe parcel.\r\n');
const options: Options = { crlf: true };
const secret: Uint8Array = scramble(text, options);
const again: Uint8Array = unscramble(secret.buffer.slice(secret.byteOffset, secret.byteOffset + secret.length), options);

const s = new Scrambler();
const input: Bytes = new DataView(text.buffer);
const pieces: Uint8Array<ArrayBuffer>[] = [s.update(input), s.finish()];
const u = new Unscrambler({});
const plain: Uint8Array<ArrayBuffer>[] = pieces.map((p) => u.update(p));
plain.push(u.finish());

// The output handed over in views, copied as they come.
const views: number[] = [];
const t = new Scrambler(options);
const none: undefined = t.update(text, (view: Uint8Array) => { views.push(...view); });
t.finish((view) => { views.push(...view); });

const streamed = await new Response(new Blob([text]).stream().pipeThrough(new ScrambleStream())
  .pipeThrough(new UnscrambleStream())).arrayBuffer();

const hex = (b: Uint8Array): string => Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
console.log(JSON.stringify({
  simd,
  secret: hex(secret),
  taken: none === undefined ? hex(Uint8Array.from(views)) : 'update returned something',
  again: new TextDecoder().decode(again),
  plain: new TextDecoder().decode(new Uint8Array(await new Blob(plain).arrayBuffer())),
  streamed: new TextDecoder().decode(streamed),
}));
