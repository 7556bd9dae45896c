// Must not compile: a string is no input, and crlf is a boolean.
import { scramble, Scrambler } from 'scramble-codec';

scramble('Dear Sir');
new Scrambler({ crlf: 1 });
