// Types of the scramble package.  What the coders give is always a fresh
// Uint8Array over an ArrayBuffer of its own (TypeScript 5.7 or later).

/** What a coder takes: the bytes of a Uint8Array (a node Buffer is one), an ArrayBuffer or a DataView. */
export type Bytes = Uint8Array | ArrayBuffer | SharedArrayBuffer | DataView;

export interface Options {
  /**
   * The plain side is text as DOS stores it, as the programs' --crlf: when
   * scrambling, CRs are not part of the text and a ^Z ends it; when
   * unscrambling, a CR goes before each LF.
   */
  crlf?: boolean;
}

/** Where a coder hands its output when given one: a view of the codec's memory, good until it returns or calls a coder. */
export type Take = (view: Uint8Array) => void;

/** Whether the coders run the SIMD build of the codec, which is used wherever the engine validates it. */
export declare const simd: boolean;

/** The scrambled form of a whole text, as scramble writes it. */
export declare function scramble(bytes: Bytes, options?: Options): Uint8Array<ArrayBuffer>;

/** The plain text of a whole scrambled text, as unscramble writes it. */
export declare function unscramble(bytes: Bytes, options?: Options): Uint8Array<ArrayBuffer>;

/** A text scrambled in pieces of any size: the output is the same however the input is split. */
export declare class Scrambler {
  constructor(options?: Options);
  /** The output that this piece makes, which may be empty; a TypeError after finish(). */
  update(bytes: Bytes): Uint8Array<ArrayBuffer>;
  /**
   * The output that this piece makes, handed to take in views that hold only
   * until take returns or calls a coder (copy what you keep); no array is made
   * for it.  A take that throws ends the coder.
   */
  update(bytes: Bytes, take: Take): undefined;
  /** The rest of the output; the coder takes nothing after it. */
  finish(): Uint8Array<ArrayBuffer>;
  /** The rest of the output, handed to take as update(bytes, take) hands it. */
  finish(take: Take): undefined;
}

/** A scrambled text unscrambled in pieces of any size: the output is the same however the input is split. */
export declare class Unscrambler {
  constructor(options?: Options);
  /** The output that this piece makes, which may be empty; a TypeError after finish(). */
  update(bytes: Bytes): Uint8Array<ArrayBuffer>;
  /**
   * The output that this piece makes, handed to take in views that hold only
   * until take returns or calls a coder (copy what you keep); no array is made
   * for it.  A take that throws ends the coder.
   */
  update(bytes: Bytes, take: Take): undefined;
  /** The rest of the output; the coder takes nothing after it. */
  finish(): Uint8Array<ArrayBuffer>;
  /** The rest of the output, handed to take as update(bytes, take) hands it. */
  finish(take: Take): undefined;
}

/** Scrambles a stream of byte chunks: `file.stream().pipeThrough(new ScrambleStream())`. */
export declare class ScrambleStream extends TransformStream<Bytes, Uint8Array<ArrayBuffer>> {
  constructor(options?: Options);
}

/** Unscrambles a stream of byte chunks: `file.stream().pipeThrough(new UnscrambleStream())`. */
export declare class UnscrambleStream extends TransformStream<Bytes, Uint8Array<ArrayBuffer>> {
  constructor(options?: Options);
}
