// scramble and unscramble, with the codec's WebAssembly embedded: the build
// with SIMD where this engine validates it, the plain one elsewhere.
import { plain, simd as simdText } from './codec.js';
import { bind, bytesOfBase64 } from './coder.js';

const simdBytes = bytesOfBase64(simdText);

/** Whether the coders run the SIMD build of the codec. */
export const simd = WebAssembly.validate(simdBytes);

export const { scramble, unscramble, Scrambler, Unscrambler, ScrambleStream, UnscrambleStream } =
  bind(simd ? simdBytes : bytesOfBase64(plain));
