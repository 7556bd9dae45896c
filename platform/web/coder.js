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
// File.stream() and codes it in batches of about 2 MiB of output.  Where
// the page keeps the result in memory, the batches go into a Blob as they
// come, so that copying them there overlaps the reading, and the Blob goes
// to the page at the end.  Otherwise each batch goes to the page, never
// more than a few ahead of its acknowledgements, so that a large file takes
// no more memory than that.  Either way the end gives the size of the
// output and its first `head` bytes, for the page to show.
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

  async function run({ id, file, scramble, keep, head }) {
    const reader = file.stream().getReader();
    const current = { id, reader, credit: ahead, cancelled: false, wake: null };
    job = current;
    let read = 0;
    let total = 0;
    let batch = new Uint8Array(2 * batchBytes);  // grown where one push gives more
    let used = 0;
    const kept = [];
    const first = new Uint8Array(head);
    let firstBytes = 0;
    const send = async () => {
      total += used;
      const n = Math.min(used, head - firstBytes);
      first.set(batch.subarray(0, n), firstBytes);
      firstBytes += n;
      if (keep) {
        kept.push(new Blob([batch.subarray(0, used)]));
        used = 0;
        port.postMessage({ type: 'progress', id, read });
        return;
      }
      while (current.credit === 0 && !current.cancelled)
        await new Promise((wake) => { current.wake = wake; });
      current.wake = null;
      if (current.cancelled) return;
      current.credit--;
      // A copy of just the bytes, so that the page keeps no more than the
      // output itself.
      const piece = batch.slice(0, used);
      port.postMessage({ type: 'data', id, buffer: piece.buffer, read }, [piece.buffer]);
      used = 0;
    };
    const emit = (view) => {
      if (used + view.length > batch.length) {
        // Doubled, so that a large piece from the reader is copied over
        // only a few times as its output grows.
        const bigger = new Uint8Array(Math.max(2 * batch.length, used + view.length));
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
      if (current.cancelled) return;
      const end = { type: 'end', id, total, head: first.subarray(0, firstBytes) };
      if (keep) end.blob = new Blob(kept, { type: 'application/octet-stream' });
      port.postMessage(end);
    } catch (e) {
      if (!current.cancelled)
        port.postMessage({ type: 'failed', id, message: String(e && e.message || e) });
    } finally {
      if (job === current) job = null;
    }
  }
}
