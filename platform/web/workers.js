// The reading side: a File read through File.stream(), its pieces handed
// to the coding side (to) about a MiB to a message, moved, not copied, never
// more than `ahead` bytes past what it has taken: a message costs more than
// coding a piece of 64 KiB, which is what the engines mostly give.  It runs
// in a Worker of its own, so that reading and coding overlap, or on the
// page where a Worker cannot read a file (WebKit with a page opened from
// file:).  The page's port hears of its end or its
// failure.  A message 'probe' with a Blob asks whether this side can read
// one.
function read(page) {
  const ahead = 16 << 20;
  const sendBytes = 1 << 20;
  let to = null;
  let job = null;

  const onCoder = ({ data: m }) => {
    if (job && m.id === job.id) {
      job.taken = m.taken;
      if (job.wake) job.wake();
    }
  };
  page.onmessage = ({ data: m }) => {
    if (m.type === 'connect') {
      to = m.port;
      to.onmessage = onCoder;
    } else if (m.type === 'probe') {
      m.blob.arrayBuffer().then((b) => page.postMessage({ type: 'probed', ok: b.byteLength === m.blob.size }),
        (e) => page.postMessage({ type: 'probed', ok: false, message: String(e && e.message || e) }));
    } else if (m.type === 'read') {
      run(m);
    } else if (m.type === 'cancel' && job && job.id === m.id) {
      job.cancelled = true;
      job.reader.cancel().catch(() => {});
      if (job.wake) job.wake();
    }
  };

  async function run({ id, file }) {
    const current = { id, reader: file.stream().getReader(), sent: 0, taken: 0, cancelled: false, wake: null };
    job = current;
    let pieces = [];
    let held = 0;
    const send = () => {
      to.postMessage({ id, pieces }, pieces.map((p) => p.buffer));
      current.sent += held;
      pieces = [];
      held = 0;
    };
    try {
      for (;;) {
        const { done, value } = await current.reader.read();
        if (current.cancelled) return;
        if (done) break;
        pieces.push(value);
        held += value.length;
        if (held < sendBytes) continue;
        send();
        while (current.sent - current.taken > ahead && !current.cancelled)
          await new Promise((wake) => { current.wake = wake; });
        current.wake = null;
        if (current.cancelled) return;
      }
      if (held > 0) send();
      to.postMessage({ id, end: true });
    } catch (e) {
      if (!current.cancelled) page.postMessage({ type: 'unread', id, message: String(e && e.message || e) });
    } finally {
      if (job === current) job = null;
    }
  }
}

// The coding side of the page, on a Worker's global scope or on one end of
// a MessageChannel where there is no Worker.  A job's input comes from the
// reading side (port 'connect'), its output goes to the page in batches of
// about 4 MiB, moved, not copied.  Where the page saves to a file, never
// more than a few batches go ahead of the page's acknowledgements, so that
// a large file takes no more memory than that; where it keeps the result,
// it keeps the batches as they come.  The end gives the size of the output
// and its first `head` bytes.  The coders are the package's own (bound by
// scrambleCodec(), put before this in the page and in each Worker's
// source), each with its own state, so that a text from the text box may
// be coded in the middle of a file.
function serve(port) {
  const batchBytes = 4 << 20;
  const ahead = 4;
  const stock = 4;  // blank batches kept, made by the page
  const blanks = [];
  let codec = null;
  let from = null;
  let job = null;

  const onReader = ({ data: m }) => {
    const current = job;
    if (!current || m.id !== current.id) return;
    current.input.push(m);
    if (current.wake) current.wake();
  };
  port.onmessage = ({ data: m }) => {
    if (m.type === 'init') {
      try {
        codec = scrambleCodec().bind(m.wasm);
        codec.scramble(new Uint8Array(0));  // the module is made here, or fails here
      } catch (e) {
        port.postMessage({ type: 'failed', message: String(e && e.message || e) });
        return;
      }
      from = m.port;
      from.onmessage = onReader;
      port.postMessage({ type: 'ready' });
    } else if (m.type === 'blank') {
      blanks.push(m.bytes);
    } else if (m.type === 'start') {
      run(m);
    } else if (m.type === 'text') {
      const whole = codec.scramble(m.bytes);
      port.postMessage({ type: 'text', id: m.id, bytes: whole }, [whole.buffer]);
    } else if (job && job.id === m.id) {
      if (m.type === 'ack') job.credit++;
      if (m.type === 'cancel') job.cancelled = true;
      if (job.wake) job.wake();
    }
  };

  async function run({ id, scramble, keep, head }) {
    const current = { id, input: [], credit: ahead, cancelled: false, wake: null };
    job = current;
    const wait = () => new Promise((wake) => { current.wake = wake; });
    let read = 0;
    let reported = 0;
    let total = 0;
    // Each batch taken from the stock is asked for again.
    const blank = () => {
      port.postMessage({ type: 'blanks', count: 1, size: batchBytes });
      return blanks.pop() || new Uint8Array(batchBytes);
    };
    if (blanks.length < stock)
      port.postMessage({ type: 'blanks', count: stock - blanks.length, size: batchBytes });
    let batch = blank();
    let used = 0;
    const full = [];  // batches made, not yet sent
    const first = new Uint8Array(head);
    let firstBytes = 0;
    // Called from inside the coder's calls, where no await can be: it only
    // fills batches, and drain() sends them after each piece.
    const cut = () => {
      const piece = used === batch.length ? batch : batch.slice(0, used);
      const n = Math.min(used, head - firstBytes);
      first.set(piece.subarray(0, n), firstBytes);
      firstBytes += n;
      total += used;
      full.push(piece);
      batch = blank();
      used = 0;
    };
    const emit = (view) => {
      for (let at = 0; at < view.length;) {
        const n = Math.min(batch.length - used, view.length - at);
        batch.set(view.subarray(at, at + n), used);
        used += n;
        at += n;
        if (used === batch.length) cut();
      }
    };
    const drain = async () => {
      while (full.length > 0 && !current.cancelled) {
        if (!keep) {
          while (current.credit === 0 && !current.cancelled) await wait();
          current.wake = null;
          if (current.cancelled) return;
          current.credit--;
        }
        const piece = full.shift();
        port.postMessage({ type: 'data', id, bytes: piece, read }, [piece.buffer]);
      }
    };
    try {
      const coder = scramble ? new codec.Scrambler() : new codec.Unscrambler();
      for (;;) {
        while (current.input.length === 0 && !current.cancelled) await wait();
        current.wake = null;
        if (current.cancelled) return;
        const m = current.input.shift();
        if (m.end) break;
        for (const bytes of m.pieces) {
          read += bytes.length;
          coder.update(bytes, emit);
        }
        if (read - reported >= 1 << 20) {
          from.postMessage({ id, taken: read });
          reported = read;
        }
        await drain();
        if (current.cancelled) return;
      }
      coder.finish(emit);
      if (used > 0) cut();
      await drain();
      if (current.cancelled) return;
      port.postMessage({ type: 'end', id, total, head: first.subarray(0, firstBytes) });
    } catch (e) {
      if (!current.cancelled)
        port.postMessage({ type: 'failed', id, message: String(e && e.message || e) });
    } finally {
      if (job === current) job = null;
    }
  }
}
