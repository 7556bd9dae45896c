
// The page: a short text in the text box is scrambled on this thread as it
// is typed, a long one by the coding side after a pause in typing.  Files
// are read by read() and coded by serve(), each in a Worker made from a
// blob: URL, and each on this thread, over a MessageChannel, where its
// Worker cannot be had or cannot do its work.

const $ = (id) => document.getElementById(id);
// The most that Chromium saves from a Blob; Firefox and WebKit keep more.
const memoryLimit = 500 * 1024 * 1024;
const textShown = 1 << 20;
const hexShown = 1 << 16;
const canSave = typeof window.showSaveFilePicker === 'function';
// Longer texts are coded after a pause in typing, not on every key.
const textAtOnce = 1 << 18;
const textPause = 300;

function sizeText(n) {
  if (n < 1024) return n === 1 ? '1 byte' : `${n} bytes`;
  const units = ['KiB', 'MiB', 'GiB', 'TiB'];
  let v = n / 1024;
  let u = 0;
  while (v >= 1024 && u < units.length - 1) {
    v /= 1024;
    u++;
  }
  return `${v.toFixed(v < 10 ? 2 : 1)} ${units[u]}`;
}

// Sixteen bytes a line, after the offset of the first, as od -Ax -tx1 has it.
function hexLines(bytes) {
  const lines = [];
  for (let at = 0; at < bytes.length; at += 16) {
    const row = Array.from(bytes.subarray(at, at + 16), (b) => b.toString(16).padStart(2, '0'));
    lines.push(`${at.toString(16).padStart(8, '0')}  ${row.join(' ')}`);
  }
  return lines.join('\n');
}

// The text that bytes spell in UTF-8, or null where they are not UTF-8.
// Where they are only the start of the output, a character cut at the end
// is no fault.
function utf8Text(bytes, cut) {
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes, { stream: cut });
  } catch (e) {
    return null;
  }
}

// Unscrambled, a name that would be left with no extension gets .txt, so
// that it opens by a double-click.
function outputName(name, scramble) {
  if (scramble) return `${name}.scr`;
  if (!/\.scr$/i.test(name)) return `${name}.txt`;
  const base = name.slice(0, -4);
  if (base === '') return 'text.txt';
  return /\.[^.]+$/.test(base) ? base : `${base}.txt`;
}

function showError(text) {
  const p = $('no-codec');
  p.textContent = text;
  p.hidden = false;
}

// The link at id, to the bytes in parts (a list of byte arrays) named name,
// or hidden for null.  The Blob is made when the link is first followed:
// making one copies every byte, which costs as much as coding them.
const linkParts = new Map();
function setDownload(id, parts, name, label) {
  const a = $(id);
  if (a.href.startsWith('blob:')) URL.revokeObjectURL(a.href);
  a.removeAttribute('href');
  a.hidden = parts === null;
  linkParts.set(id, parts);
  if (parts === null) return;
  a.href = '#';  // for now: a link with none cannot take the focus
  a.download = name;
  a.textContent = label;
}

function makeLink(e) {
  const a = e.currentTarget;
  const parts = linkParts.get(a.id);
  if (!parts) return;
  a.href = URL.createObjectURL(new Blob(parts, { type: 'application/octet-stream' }));
  linkParts.set(a.id, null);
}

// --- the text box

let codec = null;  // the package's coders, on this thread
let textLong = false;  // the text was long when last read
let textTimer = 0;
let texts = 0;
let textPending = null;  // the text sent to be coded whose reply is awaited

function showText(size, out) {
  $('text-hex').textContent = hexLines(out.subarray(0, hexShown));
  $('text-count').textContent = `${sizeText(size)} of UTF-8 give ${sizeText(out.length)}` +
    ` scrambled${out.length > hexShown ? `; the first ${sizeText(hexShown)} shown` : ''}.`;
  setDownload('text-download', [out], 'text.scr', `Download text.scr (${sizeText(out.length)})`);
}

// A long text is read and sent to the coding side once typing pauses; the
// reply is shown if no later text was sent.
function sendText() {
  textTimer = 0;
  const value = $('text').value;
  textLong = value.length > textAtOnce;
  if (!textLong) {
    scrambleText();
    return;
  }
  const bytes = new TextEncoder().encode(value);
  const id = ++texts;
  textPending = { id, size: bytes.length };
  port.postMessage({ type: 'text', id, bytes }, [bytes.buffer]);
}

function onText({ id, bytes }) {
  const pending = textPending;
  if (!pending || pending.id !== id) return;
  textPending = null;
  $('text-count').classList.remove('busy');
  showText(pending.size, bytes);
}

function typed() {
  if (textLong && port) {
    clearTimeout(textTimer);
    textTimer = setTimeout(sendText, textPause);
    textPending = null;  // any reply on its way is out of date
    $('text-count').textContent = 'Updating the result\u2026';
    $('text-count').classList.add('busy');
    return;
  }
  scrambleText();
}

function scrambleText() {
  if (!codec) return;
  const value = $('text').value;
  if (value.length > textAtOnce && port) {
    textLong = true;
    typed();
    return;
  }
  textLong = false;
  $('text-count').classList.remove('busy');
  const bytes = new TextEncoder().encode(value);
  if (bytes.length === 0) {
    $('text-hex').textContent = '';
    $('text-count').textContent = 'Nothing typed yet.';
    setDownload('text-download', null);
    return;
  }
  showText(bytes.length, codec.scramble(bytes));
}

// --- files

let port = null;  // to the coding side
let reading = null;  // to the reading side
let chosen = null;
let job = null;
let jobs = 0;

// A side of the work (run: read or serve) in a Worker where one can be
// made and passes test, else on this thread.  Gives the port to talk to it
// by, whether it is a Worker, and what test gave.
async function startSide(run, test) {
  let url = null;
  let worker = null;
  try {
    const source = `'use strict';\n${scrambleCodec}\n${run}\n${run.name}(self);\n`;
    url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    worker = new Worker(url);
    const started = new Promise((resolve, reject) => {
      worker.onerror = (e) => {
        e.preventDefault();
        reject(new Error('the worker did not start'));
      };
    });
    const answer = await Promise.race([started, test(worker)]);
    worker.onerror = null;
    return { end: worker, worker: true, answer };
  } catch (e) {
    if (worker) worker.terminate();
  } finally {
    if (url) URL.revokeObjectURL(url);
  }
  const channel = new MessageChannel();
  run(channel.port2);
  return { end: channel.port1, worker: false, answer: await test(channel.port1) };
}

// One question to a side, and its answer.
function ask(end, message, answer, transfer = []) {
  return new Promise((resolve, reject) => {
    end.onmessage = ({ data: m }) => {
      end.onmessage = null;
      if (m.type === answer) resolve(m);
      else reject(new Error(m.message));
    };
    end.postMessage(message, transfer);
  });
}

// The reading side and the coding side, joined.  A Worker that cannot read
// a Blob made here (WebKit, on a page from file:) is not used for reading:
// the page reads, and hands the coding Worker the pieces.
async function startCoding(wasm) {
  const canRead = (end) => ask(end, { type: 'probe', blob: new Blob([new Uint8Array(16)]) }, 'probed')
    .then((m) => {
      if (!m.ok) throw new Error(m.message);
    });
  const init = async (end) => {
    const join = new MessageChannel();
    await ask(end, { type: 'init', wasm, port: join.port2 }, 'ready', [join.port2]);
    return join.port1;
  };
  const reader = await startSide(read, canRead);
  const coder = await startSide(serve, init);
  reader.end.postMessage({ type: 'connect', port: coder.answer }, [coder.answer]);
  const where = coder.worker ? 'in a background worker' : 'on this page';
  return { coder: coder.end, reader: reader.end,
    where: coder.worker && !reader.worker ? `${where}, read on this page` : where };
}

const scrambling = () => $('scramble').checked;
const toFile = () => canSave && $('to-file').checked;
const mostOutput = () => (chosen ? (scrambling() ? 2 * chosen.size : chosen.size) : 0);

function setStatus(text, error) {
  const s = $('status');
  s.textContent = text;
  s.classList.toggle('error', !!error);
}

function update() {
  $('start').textContent = scrambling() ? 'Scramble' : 'Unscramble';
  $('start').disabled = !port || !chosen || job !== null;
  $('cancel').disabled = job === null;
  $('file').disabled = job !== null;
  const warning = $('size-warning');
  warning.hidden = !chosen || toFile() || mostOutput() <= memoryLimit;
  if (!warning.hidden) {
    warning.textContent = `The result may take up to ${sizeText(mostOutput())}. This browser` +
      ' keeps it in memory until it is saved, and a result this large may fail to save. On a' +
      ' computer with 24 GB of memory, Chromium saved results of up to 500 MiB, WebKit' +
      " (Safari's engine) up to 2 GiB and Firefox up to 3 GiB; how much fits depends on this" +
      " computer's memory and on what else is using it. " +
      (canSave ? 'Tick "Save the result straight to a file" to have it written as it is made.'
        : 'Chrome and Edge can write it straight to a file instead.');
  }
}

function clearResult() {
  setDownload('file-download', null);
  for (const id of ['result-heading', 'result-note', 'result-text', 'result-hex']) $(id).hidden = true;
  $('result-text').textContent = '';
  $('result-hex').textContent = '';
}

function choose(file) {
  if (!file || job) return;
  chosen = file;
  $(/\.scr$/i.test(file.name) ? 'unscramble' : 'scramble').checked = true;
  $('file-name').textContent = `${file.name}, ${sizeText(file.size)}`;
  if (canSave) $('to-file').checked = mostOutput() > memoryLimit;
  $('progress').value = 0;
  setStatus('');
  clearResult();
  update();
}

// Where the output goes when it is written to a file as it is made.
function fileSink(writable) {
  return {
    write: (piece) => writable.write(piece),
    close: () => writable.close().then(() => null),
    abort: () => writable.abort().catch(() => {}),
  };
}

async function start() {
  const file = chosen;
  const scramble = scrambling();
  const name = outputName(file.name, scramble);
  let sink = null;  // null: the worker keeps the result in a Blob
  if (toFile()) {
    let handle;
    try {
      handle = await window.showSaveFilePicker({ suggestedName: name });
    } catch (e) {
      setStatus(e.name === 'AbortError' ? 'No file was chosen to save to, so nothing was done.'
        : `The result cannot be saved to a file here: ${e.message}`, e.name !== 'AbortError');
      return;
    }
    try {
      sink = fileSink(await handle.createWritable());
    } catch (e) {
      setStatus(`${handle.name || name} cannot be written: ${e.message}`, true);
      return;
    }
  }
  job = { id: ++jobs, file, scramble, name, sink, chain: Promise.resolve(), parts: [],
    started: performance.now() };
  clearResult();
  const progress = $('progress');
  progress.max = Math.max(file.size, 1);
  progress.value = 0;
  setStatus(`${scramble ? 'Scrambling' : 'Unscrambling'} ${file.name}\u2026`);
  update();
  port.postMessage({ type: 'start', id: job.id, scramble, keep: sink === null, head: textShown });
  reading.postMessage({ type: 'read', id: job.id, file });
}

function stop(current, text, error) {
  if (job !== current) return;
  job = null;
  port.postMessage({ type: 'cancel', id: current.id });
  reading.postMessage({ type: 'cancel', id: current.id });
  current.parts = [];
  if (current.sink) current.sink.abort();
  $('progress').value = 0;
  setStatus(text, error);
  update();
}

function cancel() {
  if (job) stop(job, 'Cancelled: nothing was saved.', false);
}

// Each step of a job runs after the one before, and none after it has
// stopped.
function step(current, work) {
  current.chain = current.chain
    .then(() => (job === current ? work() : undefined))
    .catch((e) => stop(current, `Stopped: ${e && e.message || e}`, true));
}

// The job is done: end is the coder's last word, with the output's size and
// first bytes; parts the output where the page kept it.
function finish(current, end, parts) {
  if (job !== current) return;
  job = null;
  const seconds = (performance.now() - current.started) / 1000;
  const { file, name, scramble } = current;
  $('progress').value = $('progress').max;
  let text = `${scramble ? 'Scrambled' : 'Unscrambled'} ${file.name} (${sizeText(file.size)})` +
    ` into ${name} (${sizeText(end.total)}) in ${seconds.toFixed(3)} s`;
  if (file.size >= 1e6) text += `, ${(file.size / 1e6 / seconds).toFixed(0)} MB/s`;
  setStatus(`${text}.${parts ? '' : ' Saved.'}`);
  if (parts) setDownload('file-download', parts, name, `Download ${name} (${sizeText(end.total)})`);
  showResult(end.head, end.total, scramble);
  update();
}

// The output of total bytes, of which bytes are the first.
function showResult(bytes, total, scramble) {
  const cut = total > bytes.length;
  const text = scramble ? null : utf8Text(bytes, cut);
  const note = $('result-note');
  $('result-heading').hidden = false;
  note.hidden = false;
  if (total === 0) {
    note.textContent = 'The result is empty.';
  } else if (text !== null) {
    $('result-text').textContent = text;
    $('result-text').hidden = false;
    note.textContent = cut ? `The first ${sizeText(bytes.length)} of the text, as UTF-8:`
      : 'The text, as UTF-8:';
  } else {
    const shown = Math.min(total, hexShown);
    $('result-hex').textContent = hexLines(bytes.subarray(0, shown));
    $('result-hex').hidden = false;
    note.textContent = (scramble ? 'The scrambled bytes in hex' : 'Not UTF-8 text: the bytes in hex') +
      (shown < total ? `, the first ${sizeText(shown)} of them:` : ':');
  }
}

// Blank batches for the coding side's output, made here, where the time
// is: the first write to a page of new memory costs more than copying
// into it, and this thread only waits while a file is coded.
function makeBlanks({ count, size }) {
  for (let i = 0; i < count; i++) {
    const bytes = new Uint8Array(size);
    for (let at = 0; at < size; at += 4096) bytes[at] = 0;
    port.postMessage({ type: 'blank', bytes }, [bytes.buffer]);
  }
}

function onCoding({ data: m }) {
  if (m.type === 'text') {
    onText(m);
    return;
  }
  if (m.type === 'blanks') {
    makeBlanks(m);
    return;
  }
  const current = job;
  if (!current || m.id !== current.id) return;
  if (m.type === 'data' && current.sink) {
    $('progress').value = m.read;
    step(current, async () => {
      await current.sink.write(m.bytes);
      port.postMessage({ type: 'ack', id: m.id });
    });
  } else if (m.type === 'data') {
    $('progress').value = m.read;
    current.parts.push(m.bytes);
  } else if (m.type === 'end' && current.sink) {
    step(current, async () => finish(current, m, await current.sink.close()));
  } else if (m.type === 'end') {
    finish(current, m, current.parts);
  } else if (m.type === 'failed') {
    stop(current, `${current.file.name} could not be coded: ${m.message}`, true);
  }
}

// The browsers' own words for a file that has gone ("network error",
// "Error in input stream") say nothing useful here.
function onReading({ data: m }) {
  const current = job;
  if (current && m.type === 'unread' && m.id === current.id) {
    stop(current, `${current.file.name} could not be read. It may have been moved, deleted or` +
      ' changed since it was chosen: choose it again.', true);
  }
}

async function main() {
  for (const part of document.querySelectorAll('main, footer')) part.hidden = false;
  if (typeof WebAssembly !== 'object') {
    showError('This browser cannot run WebAssembly, which this page needs to scramble.');
    return;
  }
  const { bind, bytesOfBase64 } = scrambleCodec();
  const plain = bytesOfBase64($('codec-plain').textContent.trim());
  const simd = bytesOfBase64($('codec-simd').textContent.trim());
  const wasm = WebAssembly.validate(simd) ? simd : plain;
  const kind = wasm === simd ? 'WebAssembly with SIMD' : 'WebAssembly';

  $('text').addEventListener('input', typed);
  for (const id of ['text-download', 'file-download']) $(id).addEventListener('click', makeLink);
  $('file').addEventListener('change', () => choose($('file').files[0]));
  for (const id of ['scramble', 'unscramble', 'to-file']) $(id).addEventListener('change', update);
  $('start').addEventListener('click', start);
  $('cancel').addEventListener('click', cancel);
  $('to-file-choice').hidden = !canSave;
  // A file dropped anywhere on the page is taken, not opened by the browser.
  const drop = $('drop');
  addEventListener('dragover', (e) => {
    e.preventDefault();
    drop.classList.add('over');
  });
  addEventListener('dragleave', (e) => {
    if (!e.relatedTarget) drop.classList.remove('over');
  });
  addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    choose(e.dataTransfer.files[0]);
  });

  try {
    const coders = bind(wasm);
    coders.scramble(new Uint8Array(0));  // the module is made here, or fails here
    codec = coders;
  } catch (e) {
    showError(`The codec could not be started: ${e.message}. The page may have been changed` +
      ' since it was made, or this browser does not allow WebAssembly here.');
    $('engine').textContent = 'no codec';
    return;
  }
  scrambleText();
  if (typeof Blob.prototype.stream !== 'function') {
    $('engine').textContent = `${kind}; files need a newer browser`;
    setStatus('This browser cannot read a file in pieces (File.stream), so only the text box' +
      ' works here.', true);
    return;
  }
  try {
    const coding = await startCoding(wasm);
    port = coding.coder;
    port.onmessage = onCoding;
    reading = coding.reader;
    reading.onmessage = onReading;
    $('engine').textContent = `${kind}, files coded ${coding.where}`;
  } catch (e) {
    $('engine').textContent = kind;
    setStatus(`Files cannot be coded here: ${e.message}`, true);
  }
  update();
}

main();
