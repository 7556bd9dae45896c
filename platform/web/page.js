
// The page: the text box is scrambled on this thread, as it is typed; files
// go through serve() in a Worker made from a blob: URL, and where there is
// none, through serve() on this thread over a MessageChannel.

const $ = (id) => document.getElementById(id);
// About the most that a browser lets a page keep in a Blob.
const memoryLimit = 500 * 1024 * 1024;
const textShown = 1 << 20;
const hexShown = 1 << 16;
const canSave = typeof window.showSaveFilePicker === 'function';

function bytesOfBase64(text) {
  const s = atob(text.trim());
  const bytes = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
  return bytes;
}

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

function concat(parts) {
  const whole = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    whole.set(p, at);
    at += p.length;
  }
  return whole;
}

function outputName(name, scramble) {
  if (scramble) return `${name}.scr`;
  if (!/\.scr$/i.test(name)) return `${name}.txt`;
  return name.length > 4 ? name.slice(0, -4) : 'text.txt';
}

function showError(text) {
  const p = $('no-codec');
  p.textContent = text;
  p.hidden = false;
}

// The link at id, to a Blob of bytes named name, or hidden for null.
function setDownload(id, blob, name, label) {
  const a = $(id);
  if (a.href) URL.revokeObjectURL(a.href);
  a.removeAttribute('href');
  a.hidden = blob === null;
  if (blob === null) return;
  a.href = URL.createObjectURL(blob);
  a.download = name;
  a.textContent = label;
}

// --- the text box

let textCodec = null;

function scrambleText() {
  if (!textCodec) return;
  const bytes = new TextEncoder().encode($('text').value);
  if (bytes.length === 0) {
    $('text-hex').textContent = '';
    $('text-count').textContent = 'Nothing typed yet.';
    setDownload('text-download', null);
    return;
  }
  const parts = [];
  const keep = (view) => parts.push(view.slice());
  const coder = new Coder(textCodec, true);
  coder.push(bytes, keep);
  coder.end(keep);
  const out = concat(parts);
  $('text-hex').textContent = hexLines(out.subarray(0, hexShown));
  $('text-count').textContent = `${sizeText(bytes.length)} of UTF-8 give ${sizeText(out.length)}` +
    ` scrambled${out.length > hexShown ? `; the first ${sizeText(hexShown)} shown` : ''}.`;
  setDownload('text-download', new Blob([out], { type: 'application/octet-stream' }), 'text.scr',
    `Download text.scr (${sizeText(out.length)})`);
}

// --- files

let port = null;
let chosen = null;
let job = null;
let jobs = 0;

// The coding side, in a Worker where one can be made, else on this thread.
function startCoding(wasm) {
  const handshake = (end, where, cleanUp) => new Promise((resolve, reject) => {
    end.onmessage = ({ data: m }) => {
      cleanUp();
      if (m.type === 'ready') resolve({ end, where });
      else reject(new Error(m.message));
    };
    end.postMessage({ type: 'init', wasm });
  });
  const onPage = () => {
    const channel = new MessageChannel();
    serve(channel.port2);
    return handshake(channel.port1, 'on this page', () => {});
  };
  let url = null;
  try {
    const source = `'use strict';\n${Coder}\n${serve}\nserve(self);\n`;
    url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    const worker = new Worker(url);
    return new Promise((resolve, reject) => {
      worker.onerror = (e) => {
        e.preventDefault();
        reject(new Error('the worker did not start'));
      };
      handshake(worker, 'in a background worker', () => { worker.onerror = null; })
        .then(resolve, reject);
    }).finally(() => URL.revokeObjectURL(url)).catch(onPage);
  } catch (e) {
    if (url) URL.revokeObjectURL(url);
    return onPage();
  }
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
      ' keeps it in memory until it is saved, and browsers let a page keep only about 500 MiB' +
      ' that way, so the work may fail part way. ' +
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
  job = { id: ++jobs, file, scramble, name, sink, chain: Promise.resolve(),
    started: performance.now() };
  clearResult();
  const progress = $('progress');
  progress.max = Math.max(file.size, 1);
  progress.value = 0;
  setStatus(`${scramble ? 'Scrambling' : 'Unscrambling'} ${file.name}\u2026`);
  update();
  port.postMessage({ type: 'start', id: job.id, file, scramble, keep: sink === null, head: textShown });
}

function stop(current, text, error) {
  if (job !== current) return;
  job = null;
  port.postMessage({ type: 'cancel', id: current.id });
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
// first bytes; blob the output where the page kept it.
function finish(current, end, blob) {
  if (job !== current) return;
  job = null;
  const seconds = (performance.now() - current.started) / 1000;
  const { file, name, scramble } = current;
  $('progress').value = $('progress').max;
  let text = `${scramble ? 'Scrambled' : 'Unscrambled'} ${file.name} (${sizeText(file.size)})` +
    ` into ${name} (${sizeText(end.total)}) in ${seconds.toFixed(3)} s`;
  if (file.size >= 1e6) text += `, ${(file.size / 1e6 / seconds).toFixed(0)} MB/s`;
  setStatus(`${text}.${blob ? '' : ' Saved.'}`);
  if (blob) setDownload('file-download', blob, name, `Download ${name} (${sizeText(end.total)})`);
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

function onCoding({ data: m }) {
  const current = job;
  if (!current || m.id !== current.id) return;
  if (m.type === 'progress') {
    $('progress').value = m.read;
  } else if (m.type === 'data') {
    const piece = new Uint8Array(m.buffer);
    $('progress').value = m.read;
    step(current, async () => {
      await current.sink.write(piece);
      port.postMessage({ type: 'ack', id: m.id });
    });
  } else if (m.type === 'end' && current.sink) {
    step(current, async () => finish(current, m, await current.sink.close()));
  } else if (m.type === 'end') {
    finish(current, m, m.blob);
  } else if (m.type === 'failed') {
    stop(current, `${current.file.name} could not be read: ${m.message}`, true);
  }
}

async function main() {
  if (typeof WebAssembly !== 'object') {
    showError('This browser cannot run WebAssembly, which this page needs to scramble.');
    return;
  }
  const plain = bytesOfBase64($('codec-plain').textContent);
  const simd = bytesOfBase64($('codec-simd').textContent);
  const wasm = WebAssembly.validate(simd) ? simd : plain;
  const kind = wasm === simd ? 'WebAssembly with SIMD' : 'WebAssembly';

  $('text').addEventListener('input', scrambleText);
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
    textCodec = (await WebAssembly.instantiate(wasm)).instance.exports;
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
    port = coding.end;
    port.onmessage = onCoding;
    $('engine').textContent = `${kind}, files coded ${coding.where}`;
  } catch (e) {
    $('engine').textContent = kind;
    setStatus(`Files cannot be coded here: ${e.message}`, true);
  }
  update();
}

main();
