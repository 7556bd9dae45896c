// The coders over one WebAssembly module of the codec, whose bytes bind()
// is given.  The module keeps no stream's state between calls: each coder
// keeps its own and lends it to the module for the length of a call, so
// that any number of coders work at once over one instance.  The instance
// is made synchronously, at the first call that needs it.

// Pieces smaller than this are gathered before they are coded, so that a
// stream of small pieces costs no more calls than one of large ones.
const gatherSize = 64 << 10;

export function bytesOfBase64(text) {
  const s = atob(text);
  const bytes = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
  return bytes;
}

function described(value) {
  if (value === null) return 'null';
  if (value === undefined) return 'undefined';
  if (typeof value !== 'object' && typeof value !== 'function') return `a ${typeof value}`;
  const name = Object.getPrototypeOf(value)?.constructor?.name;
  if (!name) return 'an object';
  return /^[AEIO]/.test(name) ? `an ${name}` : `a ${name}`;
}

// The bytes of a Uint8Array, an ArrayBuffer or a DataView, without a copy.
function bytesOf(value, what) {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (value instanceof DataView) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (typeof SharedArrayBuffer === 'function' && value instanceof SharedArrayBuffer) return new Uint8Array(value);
  throw new TypeError(`${what} must be a Uint8Array, an ArrayBuffer or a DataView, not ${described(value)}`);
}

function crlfOf(options, what) {
  if (options === undefined) return false;
  if (options === null || typeof options !== 'object')
    throw new TypeError(`${what}: the options must be an object, not ${described(options)}`);
  const { crlf } = options;
  if (crlf === undefined) return false;
  if (typeof crlf !== 'boolean')
    throw new TypeError(`${what}: options.crlf must be a boolean, not ${described(crlf)}`);
  return crlf;
}

// Room for the output of n bytes of input, with the end: at most two bytes
// a byte each way (an escape, or a CR put back before an LF), and one held.
function outputRoom(n, what) {
  const room = 2 * n + 2;
  try {
    return new Uint8Array(room);
  } catch (e) {
    throw new RangeError(`${what}: the output of ${n} bytes needs up to ${room} bytes, more than can be allocated at once; give the input in pieces to a stream`);
  }
}

// The output of one update or of a whole text: the views the module gives
// copied into one array, made when the first comes.
class Output {
  constructor(room, what) {
    this.room = room;
    this.what = what;
    this.first = null;
    this.out = null;
    this.used = 0;
  }

  take(view) {
    if (this.out === null && this.first === null) {
      this.first = view.slice();
      return;
    }
    if (this.out === null) {
      this.out = outputRoom(this.room, this.what);
      this.out.set(this.first);
      this.used = this.first.length;
      this.first = null;
    }
    this.out.set(view, this.used);
    this.used += view.length;
  }

  bytes() {
    if (this.out !== null) return this.out.subarray(0, this.used);
    return this.first ?? new Uint8Array(0);
  }
}

export function bind(wasm) {
  let codec = null;
  const open = () => {
    if (codec === null) {
      const e = new WebAssembly.Instance(new WebAssembly.Module(wasm)).exports;
      codec = {
        e,
        memory: new Uint8Array(e.memory.buffer),
        input: e.input(),
        output: e.output(),
        state: e.state(),
        capacity: e.capacity(),
      };
    }
    return codec;
  };

  // One stream one way; code() and end() hand each piece of output, a view
  // of the module's memory, to take(), which copies it before the next call.
  // The state is lent to the module for each call and taken back before
  // take() runs, so that take() may use other coders, or throw.
  class Stream {
    constructor(scramble, crlf, name) {
      this.scramble = scramble;
      this.crlf = crlf ? 1 : 0;
      this.name = name;
      this.state = new Uint8Array(4);
      this.pending = null;
      this.filled = 0;
      this.ended = null;  // or what ended it, for a message
    }

    code(bytes, take) {
      const c = open();
      const m = c.memory;
      for (let at = 0; at < bytes.length;) {
        const n = Math.min(c.capacity, bytes.length - at);
        m.set(this.state, c.state);
        m.set(bytes.subarray(at, at + n), c.input);
        const w = this.scramble ? c.e.encode(n, this.crlf) : c.e.decode(n, this.crlf);
        this.state.set(m.subarray(c.state, c.state + 4));
        at += n;
        if (w > 0) take(m.subarray(c.output, c.output + w));
      }
    }

    push(bytes, take) {
      if (bytes.length >= gatherSize) {
        if (this.filled > 0) this.code(this.pending.subarray(0, this.filled), take);
        this.filled = 0;
        this.code(bytes, take);
        return;
      }
      this.pending ??= new Uint8Array(gatherSize);
      for (let at = 0; at < bytes.length;) {
        const n = Math.min(gatherSize - this.filled, bytes.length - at);
        this.pending.set(bytes.subarray(at, at + n), this.filled);
        this.filled += n;
        at += n;
        if (this.filled === gatherSize) {
          this.code(this.pending, take);
          this.filled = 0;
        }
      }
    }

    end(take) {
      if (this.filled > 0) this.code(this.pending.subarray(0, this.filled), take);
      this.filled = 0;
      this.pending = null;
      this.ended = 'finish()';
      const c = open();
      c.memory.set(this.state, c.state);
      const w = this.scramble ? c.e.encode_end() : (c.e.decode_end(), 0);
      this.state.set(c.memory.subarray(c.state, c.state + 4));
      if (w > 0) take(c.memory.subarray(c.output, c.output + w));
    }

    // With take, the output goes to it as views of the module's memory, each
    // good only until take returns or calls a coder, and nothing is
    // returned: the caller copies where it likes, with no array made for it.
    // A take that throws ends the coder, whose input it cannot know was all
    // taken.
    update(value, take) {
      if (this.ended) throw new TypeError(`${this.name}.update: called after ${this.ended}`);
      const bytes = bytesOf(value, `${this.name}.update: the input`);
      if (take !== undefined) {
        this.handing(take, 'update', () => this.push(bytes, take));
        return undefined;
      }
      const out = new Output(this.filled + bytes.length, `${this.name}.update`);
      this.push(bytes, (view) => out.take(view));
      return out.bytes();
    }

    finish(take) {
      if (this.ended === 'finish()') throw new TypeError(`${this.name}.finish: called twice`);
      if (this.ended) throw new TypeError(`${this.name}.finish: called after ${this.ended}`);
      if (take !== undefined) {
        this.handing(take, 'finish', () => this.end(take));
        return undefined;
      }
      const out = new Output(this.filled, `${this.name}.finish`);
      this.end((view) => out.take(view));
      return out.bytes();
    }

    handing(take, call, work) {
      if (typeof take !== 'function')
        throw new TypeError(`${this.name}.${call}: take must be a function, not ${described(take)}`);
      try {
        work();
      } catch (e) {
        this.ended = 'a take that threw';
        this.pending = null;
        throw e;
      }
    }
  }

  const whole = (scramble, name) => (value, options) => {
    const crlf = crlfOf(options, name);
    const bytes = bytesOf(value, `${name}: the input`);
    const out = new Output(bytes.length, name);
    const s = new Stream(scramble, crlf, name);
    const take = (view) => out.take(view);
    s.code(bytes, take);
    s.end(take);
    return out.bytes();
  };

  class Scrambler {
    #s;
    constructor(options) { this.#s = new Stream(true, crlfOf(options, 'Scrambler'), 'Scrambler'); }
    update(bytes, take) { return this.#s.update(bytes, take); }
    finish(take) { return this.#s.finish(take); }
  }

  class Unscrambler {
    #s;
    constructor(options) { this.#s = new Stream(false, crlfOf(options, 'Unscrambler'), 'Unscrambler'); }
    update(bytes, take) { return this.#s.update(bytes, take); }
    finish(take) { return this.#s.finish(take); }
  }

  const transformer = (s) => ({
    transform(chunk, controller) {
      const out = s.update(chunk);
      if (out.length > 0) controller.enqueue(out);
    },
    flush(controller) {
      const out = s.finish();
      if (out.length > 0) controller.enqueue(out);
    },
  });

  class ScrambleStream extends TransformStream {
    constructor(options) {
      super(transformer(new Stream(true, crlfOf(options, 'ScrambleStream'), 'ScrambleStream')));
    }
  }

  class UnscrambleStream extends TransformStream {
    constructor(options) {
      super(transformer(new Stream(false, crlfOf(options, 'UnscrambleStream'), 'UnscrambleStream')));
    }
  }

  return {
    scramble: whole(true, 'scramble'),
    unscramble: whole(false, 'unscramble'),
    Scrambler,
    Unscrambler,
    ScrambleStream,
    UnscrambleStream,
  };
}
