// Must not compile: a string is no input, crlf is a boolean, update with take gives nothing.
import { scramble, Scrambler } from 'scramble-codec';

scramble('Dear Sir');
new Scrambler({ crlf: 1 });
const bytes: Uint8Array = new Scrambler().update(new Uint8Array(1), () => {});
