'use strict';

// One stream through the codec module, one way, as scramble and unscramble
// run theirs: a new state, pieces of any size, then the end step.  Output
// goes to emit(view), a view of the module's memory that holds only until
// the next call.
class Coder {
  constructor(codec, scramble) {
    this.codec = codec;
    this.scramble = scramble;
    this.memory = new Uint8Array(codec.memory.buffer);
    this.input = codec.input();
    this.output = codec.output();
    this.capacity = codec.capacity();
    if (scramble) codec.encode_start();
    else codec.decode_start();
  }

  push(bytes, emit) {
    for (let at = 0; at < bytes.length; at += this.capacity) {
      const piece = bytes.subarray(at, at + this.capacity);
      this.memory.set(piece, this.input);
      const n = this.scramble ? this.codec.encode(piece.length) : this.codec.decode(piece.length);
      if (n > 0) emit(this.memory.subarray(this.output, this.output + n));
    }
  }

  end(emit) {
    if (!this.scramble) {
      this.codec.decode_end();
      return;
    }
    const n = this.codec.encode_end();
    if (n > 0) emit(this.memory.subarray(this.output, this.output + n));
  }
}

// The coding side of the page, on a Worker's global scope or on one end of
// a MessageChannel where there is no Worker.  It reads a File through
// File.stream() and sends the output in batches of about a MiB, never more
// than a few ahead of the page's acknowledgements, so that a large file
// takes no more memory than the page keeps.
function serve(port) {
  const batchBytes = 1 << 21;
  const ahead = 4;
  let codec = null;
  let job = null;

  port.onmessage = ({ data: m }) => {
    if (m.type === 'init') {
      WebAssembly.instantiate(m.wasm).then(
        ({ instance }) => {
          codec = instance.exports;
          port.postMessage({ type: 'ready' });
        },
        (e) => port.postMessage({ type: 'failed', message: String(e && e.message || e) }));
    } else if (m.type === 'start') {
      run(m);
    } else if (job && job.id === m.id) {
      if (m.type === 'ack') job.credit++;
      if (m.type === 'cancel') {
        job.cancelled = true;
        job.reader.cancel().catch(() => {});
      }
      if (job.wake) job.wake();
    }
  };

  async function run({ id, file, scramble }) {
    const reader = file.stream().getReader();
    const current = { id, reader, credit: ahead, cancelled: false, wake: null };
    job = current;
    let read = 0;
    let batch = new Uint8Array(2 * batchBytes);
    let used = 0;
    const send = async () => {
      while (current.credit === 0 && !current.cancelled)
        await new Promise((wake) => { current.wake = wake; });
      current.wake = null;
      if (current.cancelled) return;
      current.credit--;
      port.postMessage({ type: 'data', id, buffer: batch.buffer, length: used, read },
        [batch.buffer]);
      batch = new Uint8Array(2 * batchBytes);
      used = 0;
    };
    const emit = (view) => {
      if (used + view.length > batch.length) {
        const bigger = new Uint8Array(used + view.length);
        bigger.set(batch.subarray(0, used));
        batch = bigger;
      }
      batch.set(view, used);
      used += view.length;
    };
    try {
      const coder = new Coder(codec, scramble);
      for (;;) {
        const { done, value } = await reader.read();
        if (current.cancelled) return;
        if (done) break;
        read += value.length;
        coder.push(value, emit);
        if (used >= batchBytes) await send();
        if (current.cancelled) return;
      }
      coder.end(emit);
      if (used > 0) await send();
      if (!current.cancelled) port.postMessage({ type: 'end', id, read });
    } catch (e) {
      if (!current.cancelled)
        port.postMessage({ type: 'failed', id, message: String(e && e.message || e) });
    } finally {
      if (job === current) job = null;
    }
  }
}
