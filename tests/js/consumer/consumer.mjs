// A plain node user of the installed package: a file's worth of text
// scrambled, piped back through UnscrambleStream, and compared.
import { scramble, UnscrambleStream } from 'scramble-codec';
import { Readable } from 'node:stream';

const text = new TextEncoder().encode('line one\n\tline two\n'.repeat(5000));
const secret = scramble(text);
const back = Buffer.from(await new Response(Readable.toWeb(Readable.from([secret.subarray(0, 777), secret.subarray(777)]))
  .pipeThrough(new UnscrambleStream())).arrayBuffer());
if (!back.equals(Buffer.from(text))) throw new Error('the text did not come back');
console.log(`ok ${secret.length}`);
