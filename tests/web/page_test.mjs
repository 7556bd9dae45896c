// The page in one browser engine (Chromium, Firefox or WebKit), used as a
// person would: typing, picking files, dropping one, clicking, the keyboard
// alone, a phone's width, both colour schemes, JavaScript off.  What it
// shows and what it saves are compared with the output of scramble and
// unscramble, on the samples, the DOS-made file, a UTF-8 text, every byte
// value and 64 MiB files, through a Blob and through a stand-in for the
// save picker; axe-core checks it at the wcag2aa level.  Where the engine
// cannot do a step, one line says so.  Prints the page's own speed figures
// and saves screenshots.  Ends with 77 where the engine cannot be had.
// usage: node page_test.mjs PAGE BIN_DIR SAMPLES_DIR WORK_DIR ENGINE
import crypto from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { findEngine, finish, secondsOf, start } from './browser.mjs';
import { randomBytes, run, tally, textBytes } from './support.mjs';

const [pageFile, bin, samples, workDir, engineName = 'chromium'] = process.argv.slice(2);
const found = findEngine(engineName);
if (found.missing) {
  console.log(`skipped: the page in ${engineName}: ${found.missing}`);
  process.exit(77);
}
const scramble = path.join(bin, 'scramble');
const unscramble = path.join(bin, 'unscramble');
const work = path.resolve(workDir);
const files = path.join(work, 'files');
const MiB = 1 << 20;
const t = tally({ verbose: true });
const cannot = (what) => console.log(`not in ${engineName}: ${what}`);

// --- the files the page is given, and what the programs make of them

fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(files, { recursive: true });
const put = (name, bytes) => {
  fs.writeFileSync(path.join(files, name), bytes);
  return path.join(files, name);
};
const sample = (name) => path.join(samples, name);
const read = (file) => fs.readFileSync(file);
const utf8Text = Buffer.from('Grüße aus Köln — naïve café, 7½ % off, £12.\n日本語のテキスト 🙂\n\tend\n');
const letter = read(sample('letter.txt'));
const bigRandom = randomBytes(64 * MiB, 23);
const bigText = textBytes(64 * MiB, 29);
const input = {
  letter: sample('letter.txt'),
  letterScr: sample('letter.scr'),
  dosMade: put('DOSMADE.SCR', read(sample('dos-made.scr'))),
  utf8: put('utf8.txt', utf8Text),
  utf8Scr: put('utf8.txt.scr', run(scramble, utf8Text)),
  bytes: put('bytes.bin', Buffer.from(Array.from({ length: 4096 }, (_, i) => i & 255))),
  tab: put('tab.txt', Buffer.from('abcdefgh\tij\t')),
  crlfAdded: put('crlf.scr', Buffer.concat([read(sample('letter.scr')), Buffer.from('\r\n')])),
  nameless: put('.scr', read(sample('letter.scr'))),
  upper: put('LETTER.SCR', read(sample('letter.scr'))),
  empty: put('empty.txt', Buffer.alloc(0)),
  random64: put('random64.bin', bigRandom),
  text64: put('text64.txt', bigText),
};
input.bytesScr = put('bytes.bin.scr', run(scramble, read(input.bytes)));
input.random64Scr = put('random64.bin.scr', run(scramble, bigRandom));
input.text64Scr = put('text64.txt.scr', run(scramble, bigText));
// Sparse: the page only looks at their size before it starts.
for (const [name, size] of [['huge.bin', 600 * MiB], ['large.bin', 300 * MiB]]) {
  input[name] = path.join(files, name);
  fs.closeSync(fs.openSync(input[name], 'w'));
  fs.truncateSync(input[name], size);
}

const outputs = new Map();
function expected(file, scrambling) {
  const key = `${file} ${scrambling}`;
  if (!outputs.has(key)) outputs.set(key, run(scrambling ? scramble : unscramble, read(file)));
  return outputs.get(key);
}
const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// --- the browser

const engine = await start(engineName, found, work);
const download = (page, trigger) => page.download(trigger);
const pageUrl = pathToFileURL(path.resolve(pageFile)).href;
const ready = () => /files coded|no codec|Files cannot/.test(
  document.getElementById('engine').textContent + document.getElementById('status').textContent);

// A new page.  saver: 'none' takes showSaveFilePicker away, as in a browser
// without it; 'stand-in' puts in one that keeps what is written.  simd:
// false makes WebAssembly.validate refuse, as a browser without SIMD does;
// worker: false takes Worker away.  Those need a script run before the
// page's own, which WebKit's WebDriver cannot give: there the page runs as
// it is, and has no save picker of its own.
async function open({ saver = 'none', simd = true, worker = true, width = 1000, height = 900,
  on = engine, dark = false } = {}) {
  const page = await on.newPage({ width, height, dark });
  const problems = [];
  if (page.page) {
    page.page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    page.page.on('console', (m) => {
      if (m.type() === 'error' || m.type() === 'warn') problems.push(`console ${m.type()}: ${m.text()}`);
    });
    page.page.on('request', (r) => {
      const url = r.url();
      if (url !== pageUrl && !url.startsWith('blob:')) problems.push(`request: ${url}`);
    });
    await page.page.evaluateOnNewDocument(preload, { saver, simd, worker });
  }
  await page.goto(pageUrl);
  if (!page.page) await page.evaluate(watch);
  await page.waitFor(ready);
  return { page, problems };
}

// What a page does wrong from now on, kept for noProblems().
function watch() {
  window.violations = [];
  window.problems = [];
  document.addEventListener('securitypolicyviolation',
    (e) => window.violations.push(`${e.violatedDirective} ${e.blockedURI} ${e.target?.id || e.target?.tagName} ${e.sample}`));
  addEventListener('error', (e) => window.problems.push(`page error: ${e.message}`));
  addEventListener('unhandledrejection', (e) => window.problems.push(`unhandled: ${e.reason}`));
}

function preload(options) {
  window.violations = [];
  document.addEventListener('securitypolicyviolation',
    (e) => window.violations.push(`${e.violatedDirective} ${e.blockedURI} ${e.target?.id || e.target?.tagName} ${e.sample}`));
  if (options.saver !== 'native') {
    delete Window.prototype.showSaveFilePicker;
    delete window.showSaveFilePicker;
  }
  if (options.saver === 'stand-in') {
    window.saved = [];
    window.pickerRefuses = false;
    window.showSaveFilePicker = async (pickerOptions) => {
      if (window.pickerRefuses) throw new DOMException('The user aborted a request.', 'AbortError');
      const file = { options: pickerOptions, pieces: [], writes: 0, closed: false, aborted: false,
        wrong: [] };
      window.saved.push(file);
      return {
        name: pickerOptions.suggestedName,
        createWritable: async () => ({
          async write(piece) {
            if (file.closed || file.aborted) file.wrong.push('write after the end');
            if (!ArrayBuffer.isView(piece)) file.wrong.push(`a ${typeof piece} written`);
            else file.pieces.push(new Uint8Array(piece.buffer.slice(piece.byteOffset,
              piece.byteOffset + piece.byteLength)));
            file.writes++;
          },
          async close() { file.closed = true; },
          async abort() { file.aborted = true; },
        }),
      };
    };
  }
  if (!options.simd) WebAssembly.validate = () => false;
  if (!options.worker) window.Worker = undefined;
}

const text = (page, id) => page.$eval(`#${id}`, (e) => e.textContent);
const shown = (page, id) => page.$eval(`#${id}`, (e) => !e.hidden && e.getClientRects().length > 0);

// The bytes that a hex view spells, offsets left out.
async function hexView(page, id) {
  const lines = (await text(page, id)).split('\n').filter((l) => l.length > 0);
  return Buffer.from(lines.map((l) => l.slice(10).replace(/ /g, '')).join(''), 'hex');
}

// Records the progress bar's every value from now on; where cancelAt is
// set, the page's own cancel button is clicked at the first value part way.
async function watchProgress(page, cancelAt = false) {
  await page.evaluate((cancel) => {
    const bar = document.getElementById('progress');
    window.progress = [];
    const watcher = new MutationObserver(() => {
      window.progress.push([bar.value, bar.max]);
      if (cancel && bar.value > 0 && bar.value < bar.max) {
        watcher.disconnect();
        document.getElementById('cancel').click();
      }
    });
    watcher.observe(bar, { attributes: true, attributeFilter: ['value', 'max'] });
  }, cancelAt);
}

// Whether the bar was seen part way, never going back within the job.
async function progressMoved(page, size) {
  const seen = await page.evaluate(() => window.progress);
  const values = seen.filter(([, max]) => max === size).map(([v]) => v);
  const between = values.filter((v) => v > 0 && v < size);
  const ordered = values.every((v, i) => i === 0 || v >= values[i - 1] || v === 0);
  return { ok: between.length > 0 && ordered, detail: `values ${values.slice(0, 12).join(', ')}` };
}

const speeds = [];
function speedOf(status, label, size) {
  const seconds = secondsOf(status);
  if (t.check(`${label}: the page gives its time and speed`, seconds !== null && / MB\/s\./.test(status), status)) {
    speeds.push([label, (size / 1e6 / seconds).toFixed(0), seconds.toFixed(3)]);
  }
}

// One file through the page.  offered: 'scramble' or 'unscramble', the
// way that should be offered; way: the way to take, if not that one.
async function through(page, label, file, { offered, way, name, view, big, saver = 'blob' } = {}) {
  await page.pick(file);
  const chosenWay = await page.$eval('#unscramble', (e) => (e.checked ? 'unscramble' : 'scramble'));
  t.check(`${label}: ${offered} is offered`, chosenWay === offered, chosenWay);
  if (way && way !== offered) await page.click(`#${way}`);
  const scrambling = (way || offered) === 'scramble';
  const want = expected(file, scrambling);
  if (saver === 'file') {
    if (!(await page.$eval('#to-file', (e) => e.checked))) await page.click('#to-file');
  }
  if (big) await watchProgress(page);
  const status = await finish(page);
  t.check(`${label}: done`, /^(Scrambled|Unscrambled) /.test(status), status);
  if (big) {
    const moved = await progressMoved(page, fs.statSync(file).size);
    t.check(`${label}: the progress bar moved`, moved.ok, moved.detail);
    speedOf(status, label, fs.statSync(file).size);
  }
  if (saver === 'file') {
    const saved = await page.evaluate(async () => {
      const f = window.saved[window.saved.length - 1];
      const all = new Uint8Array(f.pieces.reduce((n, p) => n + p.length, 0));
      let at = 0;
      for (const p of f.pieces) {
        all.set(p, at);
        at += p.length;
      }
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', all));
      return { name: f.options.suggestedName, writes: f.writes, closed: f.closed, aborted: f.aborted,
        wrong: f.wrong, size: all.length,
        sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') };
    });
    t.check(`${label}: saved as ${name}`, saved.name === name, saved.name);
    t.check(`${label}: the file was written in pieces and closed`,
      saved.writes > 1 && saved.closed && !saved.aborted && saved.wrong.length === 0,
      JSON.stringify({ ...saved, sha256: undefined }));
    t.check(`${label}: the saved file is the programs' output`,
      saved.sha256 === sha256(want) && saved.size === want.length,
      `${saved.size} bytes, want ${want.length}`);
    t.check(`${label}: no download link`, !(await shown(page, 'file-download')));
  } else {
    const got = await download(page, () => page.click('#file-download'));
    t.check(`${label}: downloaded as ${name}`, got.name === name, got.name);
    t.same(`${label}: the download is the programs' output`, want, got.bytes);
  }
  if (view === 'text') {
    const limit = want.length > MiB ? MiB : want.length;
    const wantText = new TextDecoder().decode(want.subarray(0, limit), { stream: limit < want.length });
    t.check(`${label}: shown as text`, await shown(page, 'result-text') && !(await shown(page, 'result-hex')));
    t.check(`${label}: the text shown is the output`, (await text(page, 'result-text')) === wantText);
  } else if (view === 'hex') {
    t.check(`${label}: shown in hex`, await shown(page, 'result-hex') && !(await shown(page, 'result-text')));
    t.same(`${label}: the hex shown is the output`, want.subarray(0, 1 << 16), await hexView(page, 'result-hex'));
  } else if (view === 'empty') {
    t.check(`${label}: said to be empty`, (await text(page, 'result-note')) === 'The result is empty.');
  }
  return status;
}

async function noProblems(label, page, problems) {
  const all = [...problems, ...((await page.evaluate(() => window.problems)) || [])];
  t.check(`${label}: no errors, warnings or requests`, all.length === 0, all.join('; '));
}

// --- a browser without the save picker: results through a Blob
console.log('-- a browser without the save picker: results through a Blob');

{
  const { page, problems } = await open();
  // WebKit's Worker cannot read a file from a page opened from file:.
  const where = engineName === 'webkit' ? 'in a background worker, read on this page'
    : 'in a background worker';
  const coding = await text(page, 'engine');
  t.check(`the SIMD build, files coded ${where}`,
    coding === `WebAssembly with SIMD, files coded ${where}`, coding);
  t.check('the warning is there', /This is an obfuscation, not encryption\./.test(await page.$eval('header', (h) => h.textContent)));
  t.check('no save picker, no choice of it', !(await shown(page, 'to-file-choice')));

  // The text box.
  await page.click('#text');
  await page.type('Meet me at the harbour at noon.\n');
  const typed = Buffer.from('Meet me at the harbour at noon.\n');
  t.same('typed text: the hex view', run(scramble, typed), await hexView(page, 'text-hex'));
  let got = await download(page, () => page.click('#text-download'));
  t.check('typed text: downloaded as text.scr', got.name === 'text.scr', got.name);
  t.same('typed text: the download', run(scramble, typed), got.bytes);
  // The download took the focus: back to the end of the text.
  await page.$eval('#text', (e) => {
    e.focus();
    e.setSelectionRange(e.value.length, e.value.length);
  });
  await page.type('Grüße, 世界 🙂');
  await page.insertText('\t');
  const utf8Typed = Buffer.concat([typed, Buffer.from('Grüße, 世界 🙂\t')]);
  const wantTyped = run(scramble, utf8Typed);
  t.same('UTF-8 text ending in a tab: the hex view', wantTyped, await hexView(page, 'text-hex'));
  t.check('UTF-8 text ending in a tab: ends in the escape of a tab',
    wantTyped.subarray(-2).toString('hex') === 'c4ca');
  got = await download(page, () => page.click('#text-download'));
  t.same('UTF-8 text ending in a tab: the download', wantTyped, got.bytes);
  for (const short of ['a', 'abc\t', 'abcdefg']) {
    await page.$eval('#text', (e) => { e.value = ''; });
    await page.click('#text');
    for (const c of short) await page.insertText(c);
    t.same(`a text of ${short.length} bytes: the hex view`, run(scramble, Buffer.from(short)),
      await hexView(page, 'text-hex'));
  }
  t.check('the text box says to use a file for CR LF',
    /CR LF/.test(await page.$eval('#text-heading', (h) => h.parentElement.textContent)));

  // Files picked.
  await through(page, 'letter.txt', input.letter,
    { offered: 'scramble', name: 'letter.txt.scr', view: 'hex' });
  t.same('letter.txt: the same bytes as the committed sample', read(sample('letter.scr')),
    expected(input.letter, true));
  await through(page, 'letter.scr', input.letterScr,
    { offered: 'unscramble', name: 'letter.txt', view: 'text' });
  await through(page, 'LETTER.SCR', input.upper, { offered: 'unscramble', name: 'LETTER.txt', view: 'text' });
  await page.screenshot(path.join(work, 'page.png'));
  await through(page, 'letter.scr scrambled again', input.letterScr,
    { offered: 'unscramble', way: 'scramble', name: 'letter.scr.scr', view: 'hex' });
  await through(page, 'the DOS-made text', sample('dos-made.txt'),
    { offered: 'scramble', name: 'dos-made.txt.scr', view: 'hex' });
  t.same('the DOS-made text: the same bytes as the DOS-made file', read(sample('dos-made.scr')),
    expected(sample('dos-made.txt'), true));
  // Its text is in a DOS code page, not UTF-8.
  await through(page, 'the DOS-made file', input.dosMade,
    { offered: 'unscramble', name: 'DOSMADE.txt', view: 'hex' });
  await through(page, 'a UTF-8 text', input.utf8, { offered: 'scramble', name: 'utf8.txt.scr', view: 'hex' });
  await through(page, 'a UTF-8 text, scrambled', input.utf8Scr,
    { offered: 'unscramble', name: 'utf8.txt', view: 'text' });
  await through(page, 'every byte value', input.bytes,
    { offered: 'scramble', name: 'bytes.bin.scr', view: 'hex' });
  await through(page, 'every byte value, scrambled', input.bytesScr,
    { offered: 'unscramble', name: 'bytes.bin', view: 'hex' });
  await through(page, 'a text ending in a tab', input.tab, { offered: 'scramble', name: 'tab.txt.scr' });
  await through(page, 'a scrambled file with CR LF added', input.crlfAdded,
    { offered: 'unscramble', name: 'crlf.txt', view: 'text' });
  await through(page, 'a file named .scr', input.nameless,
    { offered: 'unscramble', name: 'text.txt', view: 'text' });
  await through(page, 'a text unscrambled', input.utf8, {
    offered: 'scramble', way: 'unscramble', name: 'utf8.txt.txt' });
  await through(page, 'an empty file', input.empty, { offered: 'scramble', name: 'empty.txt.scr', view: 'empty' });

  // A file dropped on the page.
  if (engineName !== 'chromium') {
    cannot('a file dropped on the page: only Chromium\'s protocol can drop one');
  } else {
  const zone = await (await page.page.$('#drop')).boundingBox();
  const client = await page.page.createCDPSession();
  const at = { x: zone.x + zone.width / 2, y: zone.y + zone.height / 2 };
  const data = { items: [], files: [input.utf8Scr], dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await client.send('Input.dispatchDragEvent', { type, ...at, data });
  }
  await page.waitFor(() => document.getElementById('file-name').textContent.startsWith('utf8.txt.scr,'));
  t.check('a dropped file: unscramble is offered', await page.$eval('#unscramble', (e) => e.checked));
  const dropped = await finish(page);
  t.check('a dropped file: done', /^Unscrambled utf8\.txt\.scr /.test(dropped), dropped);
  t.check('a dropped file: the text shown', (await text(page, 'result-text')) === utf8Text.toString());
  got = await download(page, () => page.click('#file-download'));
  t.same('a dropped file: the download', utf8Text, got.bytes);
  }

  // 64 MiB, both ways, random bytes and text.
  await through(page, 'scramble 64 MiB random', input.random64,
    { offered: 'scramble', name: 'random64.bin.scr', view: 'hex', big: true });
  await through(page, 'scramble 64 MiB text', input.text64,
    { offered: 'scramble', name: 'text64.txt.scr', big: true });
  await through(page, 'unscramble 64 MiB random', input.random64Scr,
    { offered: 'unscramble', name: 'random64.bin', view: 'hex', big: true });
  await through(page, 'unscramble 64 MiB text', input.text64Scr,
    { offered: 'unscramble', name: 'text64.txt', view: 'text', big: true });

  // Cancelled part way, and what comes after.
  await page.pick(input.random64);
  await watchProgress(page, true);
  const cancelled = await finish(page);
  t.check('cancelled part way: said so', cancelled === 'Cancelled: nothing was saved.', cancelled);
  t.check('cancelled part way: no download', !(await shown(page, 'file-download')));
  await through(page, 'a text ending in a tab, after a cancel', input.tab,
    { offered: 'scramble', name: 'tab.txt.scr' });

  // Too large for a Blob: said before anything starts.
  await page.pick(input['huge.bin']);
  t.check('600 MiB without a save picker: warned', await shown(page, 'size-warning') &&
    /500 MiB/.test(await text(page, 'size-warning')));
  t.check('600 MiB without a save picker: nothing started',
    (await text(page, 'status')) === '' && await page.$eval('#progress', (e) => e.value === 0));
  await page.pick(input['large.bin']);
  t.check('300 MiB to scramble: warned, as it may double', await shown(page, 'size-warning'));
  await page.click('#unscramble');
  t.check('300 MiB to unscramble: not warned', !(await shown(page, 'size-warning')));

  // Labels, as the browser gives them to a screen reader.
  if (engineName !== 'chromium') {
    cannot('the accessibility tree: its names are checked by axe-core below');
  } else {
  const snapshot = await page.page.accessibility.snapshot({ interestingOnly: false });
  const unnamed = [];
  const walk = (node) => {
    if (['textbox', 'button', 'checkbox', 'radio', 'link', 'progressbar', 'combobox'].includes(node.role) &&
        !(node.name || '').trim()) unnamed.push(node.role);
    for (const child of node.children || []) walk(child);
  };
  walk(snapshot);
  t.check('every control has a name', unnamed.length === 0, unnamed.join(', '));
  }
  await noProblems('the page without a save picker', page, problems);

  // The policy is in force: an injected script does not run, a fetch fails.
  const csp = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
  const directives = Object.fromEntries(csp.split(';').map((d) => d.trim().split(/\s+/))
    .map(([name, ...sources]) => [name, sources]));
  t.check('CSP: default-src none', directives['default-src']?.join(' ') === "'none'", csp);
  t.check('CSP: scripts by hash, and WebAssembly',
    directives['script-src']?.every((s) => /^'sha256-[A-Za-z0-9+/=]+'$/.test(s) || s === "'wasm-unsafe-eval'") &&
    directives['script-src'].includes("'wasm-unsafe-eval'"), csp);
  t.check('CSP: workers from blob: only', directives['worker-src']?.join(' ') === 'blob:', csp);
  t.check('CSP: nothing unsafe inline, no eval, no hosts', !/'unsafe-inline'|'unsafe-eval'|'unsafe-hashes'|https?:|\*|data:/.test(csp), csp);
  t.check('CSP: no violations in use', (await page.evaluate(() => window.violations)).length === 0,
    (await page.evaluate(() => window.violations)).join('; '));
  const blocked = await page.evaluate(async () => {
    const s = document.createElement('script');
    s.textContent = 'window.injected = true;';
    document.body.append(s);
    let fetched = true;
    try {
      await fetch('data:text/plain,x');
    } catch {
      fetched = false;
    }
    return { ran: window.injected === true, fetched };
  });
  t.check('CSP: an injected script does not run', !blocked.ran);
  t.check('CSP: a fetch is refused', !blocked.fetched);
  await page.close();
}

// --- the keyboard alone
console.log('-- the keyboard alone');

{
  const { page, problems } = await open();
  const focused = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
  async function tabTo(id, most = 12) {
    for (let i = 0; i < most; i++) {
      await page.press('Tab');
      if ((await focused()) === id) return true;
    }
    return false;
  }
  t.check('keyboard: Tab reaches the text box', await tabTo('text', 4));
  await page.type('Typed with the keyboard.\n');
  t.check('keyboard: Tab reaches the download', await tabTo('text-download'));
  let got = await download(page, () => page.press('Enter'));
  t.same('keyboard: Enter downloads text.scr', run(scramble, Buffer.from('Typed with the keyboard.\n')),
    got.bytes);
  t.check('keyboard: Tab reaches the file picker', await tabTo('file'));
  if (engineName === 'webkit') cannot('a chooser opened by a key: WebDriver gives the file to the input');
  await page.pick(input.letter, () => page.press('Space'));
  t.check('keyboard: Tab reaches the way to go', await tabTo('scramble'));
  await page.press('ArrowRight');
  t.check('keyboard: an arrow key chooses unscramble', await page.$eval('#unscramble', (e) => e.checked));
  await page.press('ArrowLeft');
  t.check('keyboard: Tab reaches the start button', await tabTo('start'));
  const status = await finish(page, () => page.press('Enter'));
  t.check('keyboard: Enter scrambles the file', /^Scrambled letter\.txt /.test(status), status);
  t.check('keyboard: Tab reaches the result\'s download', await tabTo('file-download'));
  got = await download(page, () => page.press('Enter'));
  t.same('keyboard: the download', read(sample('letter.scr')), got.bytes);
  await noProblems('the keyboard alone', page, problems);
  await page.close();
}

// --- a browser with a save picker, here a stand-in
console.log('-- a browser with a save picker, here a stand-in');

if (!engine.preload) {
  cannot('a stand-in for the save picker, nor a page without SIMD or a Worker: they need a script' +
    ' before the page\'s own');
} else {
  const { page, problems } = await open({ saver: 'stand-in' });
  t.check('save picker: the choice is offered', await shown(page, 'to-file-choice'));
  await through(page, 'scramble 64 MiB random into a file', input.random64,
    { offered: 'scramble', name: 'random64.bin.scr', view: 'hex', big: true, saver: 'file' });
  await through(page, 'unscramble 64 MiB text into a file', input.text64Scr,
    { offered: 'unscramble', name: 'text64.txt', view: 'text', big: true, saver: 'file' });

  await page.pick(input.random64);
  await page.click('#to-file');
  await watchProgress(page, true);
  const cancelled = await finish(page);
  const last = await page.evaluate(() => {
    const f = window.saved[window.saved.length - 1];
    return { aborted: f.aborted, closed: f.closed };
  });
  t.check('save picker, cancelled: said so', cancelled === 'Cancelled: nothing was saved.', cancelled);
  t.check('save picker, cancelled: the file is given up', last.aborted && !last.closed, JSON.stringify(last));

  await page.evaluate(() => { window.pickerRefuses = true; });
  await page.pick(input.letter);
  await page.click('#to-file');
  const refused = await finish(page);
  t.check('save picker refused: nothing done', /^No file was chosen/.test(refused), refused);
  await page.evaluate(() => { window.pickerRefuses = false; });

  await page.pick(input['huge.bin']);
  t.check('600 MiB with a save picker: it is chosen, no warning',
    await page.$eval('#to-file', (e) => e.checked) && !(await shown(page, 'size-warning')));
  await page.click('#to-file');
  t.check('600 MiB kept in memory: warned', await shown(page, 'size-warning'));
  await noProblems('the page with a save picker', page, problems);
  await page.close();
}

// --- without SIMD, and without a Worker
console.log('-- without SIMD, and without a Worker');

if (engine.preload) {
  const { page, problems } = await open({ simd: false });
  const engine = await text(page, 'engine');
  t.check('no SIMD: the plain build', engine === 'WebAssembly, files coded in a background worker', engine);
  await page.click('#text');
  await page.type('Meet me at the harbour at noon.\n');
  t.same('no SIMD: typed text', run(scramble, Buffer.from('Meet me at the harbour at noon.\n')),
    await hexView(page, 'text-hex'));
  await through(page, 'no SIMD: letter.txt', input.letter, { offered: 'scramble', name: 'letter.txt.scr', view: 'hex' });
  await through(page, 'no SIMD: every byte value, scrambled', input.bytesScr,
    { offered: 'unscramble', name: 'bytes.bin', view: 'hex' });
  await through(page, 'no SIMD: scramble 64 MiB random', input.random64,
    { offered: 'scramble', name: 'random64.bin.scr', big: true });
  await through(page, 'no SIMD: scramble 64 MiB text', input.text64,
    { offered: 'scramble', name: 'text64.txt.scr', big: true });
  await through(page, 'no SIMD: unscramble 64 MiB random', input.random64Scr,
    { offered: 'unscramble', name: 'random64.bin', big: true });
  await through(page, 'no SIMD: unscramble 64 MiB text', input.text64Scr,
    { offered: 'unscramble', name: 'text64.txt', big: true });
  await noProblems('the page without SIMD', page, problems);
  await page.close();
}
if (engine.preload) {
  const { page, problems } = await open({ worker: false });
  const engine = await text(page, 'engine');
  t.check('no Worker: coded on the page', engine === 'WebAssembly with SIMD, files coded on this page', engine);
  await through(page, 'no Worker: letter.scr', input.letterScr, { offered: 'unscramble', name: 'letter.txt', view: 'text' });
  await through(page, 'no Worker: unscramble 64 MiB random', input.random64Scr,
    { offered: 'unscramble', name: 'random64.bin', big: true });
  await noProblems('the page without a Worker', page, problems);
  await page.close();
}

// --- a phone's width
console.log("-- a phone's width");

const phone = Math.max(360, engine.minimumWidth || 0);
if (phone > 360) cannot(`a window 360 px wide: the narrowest is ${phone} px`);
{
  const { page, problems } = await open({ width: phone, height: 740 });
  await page.click('#text');
  await page.type('A short note, typed on a phone.\n');
  await through(page, 'phone: letter.scr', input.letterScr, { offered: 'unscramble', name: 'letter.txt', view: 'text' });
  const wide = await page.evaluate(() => {
    const over = [...document.querySelectorAll('body *')].filter((e) => e.getBoundingClientRect().right > innerWidth + 0.5);
    return { scroll: document.documentElement.scrollWidth, inner: innerWidth,
      over: over.map((e) => e.id || e.tagName) };
  });
  t.check('phone: nothing wider than the screen', wide.scroll <= wide.inner && wide.over.length === 0,
    JSON.stringify(wide));
  await page.screenshot(path.join(work, 'page-phone.png'));
  await noProblems('the page at a phone\'s width', page, problems);
  await page.close();
}

// --- a file moved or deleted after it was chosen
console.log('-- a file moved or deleted after it was chosen');

{
  const { page } = await open();
  for (const [label, gone] of [['deleted', (f) => fs.rmSync(f)],
    ['moved', (f) => fs.renameSync(f, `${f}.moved`)]]) {
    const file = put(`${label}.txt`, letter);
    await page.pick(file);
    gone(file);
    const status = await finish(page);
    t.check(`a file ${label} after it was chosen: said so, in the page's words`,
      status === `${label}.txt could not be read. It may have been moved, deleted or changed` +
        ' since it was chosen: choose it again.', status);
    t.check(`a file ${label} after it was chosen: no download`, !(await shown(page, 'file-download')));
  }
  await through(page, 'letter.txt, after a file that was gone', input.letter,
    { offered: 'scramble', name: 'letter.txt.scr', view: 'hex' });
  await page.close();
}

// --- a large text in the text box: coded after a pause, not on every key
console.log('-- a large text in the text box: coded after a pause, not on every key');

const keyTimes = [];
{
  const { page, problems } = await open();
  const big = textBytes(10 * MiB, 31).toString();
  await page.$eval('#text', (e, v) => {
    e.value = v;
    e.dispatchEvent(new Event('input', { bubbles: true }));
  }, big);
  const settled = (want) => page.waitFor((size) => {
    const c = document.getElementById('text-count');
    return !c.classList.contains('busy') && c.textContent.includes(` give ${size} scrambled`);
  }, want, 60000);
  const sizeText = (n) => `${(n / MiB).toFixed(n / MiB < 10 ? 2 : 1)} MiB`;
  let want = run(scramble, Buffer.from(big));
  await settled(sizeText(want.length));
  t.same('10 MiB pasted: the hex view', want.subarray(0, 1 << 16), await hexView(page, 'text-hex'));
  // The page's own work for a key: from the input event's first listener
  // (on the window, capturing) to its last (on the window, after the
  // page's), and what the page says when its work for the key is done.
  // Asked later, the answer would depend on how long the engine's text
  // box takes, against the page's pause.
  await page.evaluate(() => {
    window.keyTimes = [];
    window.keySaid = [];
    let from = 0;
    addEventListener('input', () => { from = performance.now(); }, true);
    addEventListener('input', () => {
      window.keyTimes.push(performance.now() - from);
      window.keySaid.push(document.getElementById('text-count').textContent);
    });
  });
  await page.$eval('#text', (e) => {
    e.focus();
    e.setSelectionRange(e.value.length, e.value.length);
  });
  for (const c of 'abcde') await page.type(c);
  const said = await page.evaluate(() => window.keySaid);
  t.check('10 MiB, typed into: the result is said to be updating after each key',
    said.length === 5 && said.every((s) => s === 'Updating the result\u2026'), said.join(' | '));
  want = run(scramble, Buffer.from(`${big}abcde`));
  await settled(sizeText(want.length));
  t.same('10 MiB, typed into: the hex view, once typing pauses', want.subarray(0, 1 << 16),
    await hexView(page, 'text-hex'));
  const got = await download(page, () => page.click('#text-download'));
  t.same('10 MiB, typed into: the download', want, got.bytes);
  keyTimes.push(...await page.evaluate(() => window.keyTimes));
  t.check('10 MiB, typed into: each key was timed', keyTimes.length === 5, keyTimes.join(', '));
  await noProblems('a large text', page, problems);
  await page.close();
}

// --- JavaScript off: the page says it needs it, and shows nothing that
console.log('-- JavaScript off');
// promises otherwise

{
  const off = engineName === 'chromium' ? engine
    : await start(engineName, found, path.join(work, 'no-script'), { script: false });
  const page = await off.newPage({ script: false });
  await page.goto(pageUrl);
  const seen = await page.evaluate(() => {
    const shownNow = (e) => !!e && e.getClientRects().length > 0;
    return { main: shownNow(document.querySelector('main')), footer: shownNow(document.querySelector('footer')),
      text: document.querySelector('header').innerText };
  });
  t.check('JavaScript off: it says the page needs it, and that nothing is sent',
    /needs JavaScript/.test(seen.text) && /nothing is sent anywhere/.test(seen.text), seen.text);
  t.check('JavaScript off: no controls and no footer shown', !seen.main && !seen.footer, JSON.stringify(seen));
  await page.screenshot(path.join(work, 'page-no-script.png'));
  await page.close();
  if (off !== engine) await off.close();
}

// --- axe-core at the wcag2aa level, in both colour schemes, on a desktop
console.log('-- axe-core at the wcag2aa level');
// and a phone

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const axeFound = [];
for (const dark of [false, true]) {
  const on = dark && engineName !== 'chromium'
    ? await start(engineName, found, path.join(work, 'dark'), { dark: true }) : engine;
  for (const [form, width] of [['desktop', 1000], ['phone', phone]]) {
    const label = `axe, ${dark ? 'dark' : 'light'}, ${form}`;
    const { page } = await open({ on, dark, width, height: 800 });
    t.check(`${label}: the colour scheme is in force`,
      await page.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches) === dark);
    await page.evaluateSource(axeSource);
    const check = async (state) => {
      const found = await page.evaluate(async () => {
        const r = await window.axe.run(document, {
          runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } });
        return { passes: r.passes.length, violations: r.violations.map((v) => `${v.id} (${v.nodes.length}:` +
          ` ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')})`) };
      });
      axeFound.push(`${label}, ${state}: ${found.violations.length} violations, ${found.passes} rules passed`);
      t.check(`${label}, ${state}: no violations`, found.passes > 0 && found.violations.length === 0,
        found.violations.join('; '));
    };
    await page.click('#text');
    await page.type('A note to check.\n');
    await page.pick(input['huge.bin']);
    await check('a text typed, a size warning');
    await through(page, `${label}: letter.scr`, input.letterScr,
      { offered: 'unscramble', name: 'letter.txt', view: 'text' });
    await check('a file unscrambled');
    await page.screenshot(path.join(work, `page-${dark ? 'dark' : 'light'}-${form}.png`));
    await page.close();
  }
  if (on !== engine) await on.close();
}

await engine.close();
for (const f of ['random64.bin', 'text64.txt', 'random64.bin.scr', 'text64.txt.scr', 'huge.bin', 'large.bin']) {
  fs.rmSync(path.join(files, f), { force: true });
}

console.log('\nspeed, by the page\'s own timer (64 MiB picked in the page; MB/s of input):');
console.log(`${'run'.padEnd(40)} ${'MB/s'.padStart(6)} ${'s'.padStart(7)}`);
for (const [label, mbs, s] of speeds) console.log(`${label.padEnd(40)} ${mbs.padStart(6)} ${s.padStart(7)}`);
console.log(`\nthe page's own work for a key typed into 10 MiB of text, ms: ${keyTimes.map((x) => x.toFixed(1)).join(', ')}`);
console.log(`axe-core ${JSON.parse(fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/package.json'))).version}:`);
for (const line of axeFound) console.log(`  ${line}`);
// Every engine leaves each of its screenshots (the folder was emptied at the start).
const shots = ['page.png', 'page-phone.png', 'page-no-script.png',
  ...['light', 'dark'].flatMap((scheme) => ['desktop', 'phone'].map((form) => `page-${scheme}-${form}.png`))];
for (const shot of shots) t.check(`a screenshot, ${shot}, was made`, fs.existsSync(path.join(work, shot)));
console.log(`screenshots in ${engineName}, in ${work}: page.png (letter.scr unscrambled), page-phone.png` +
  ' (at the phone width), page-no-script.png (JavaScript off), page-{light,dark}-{desktop,phone}.png' +
  ' (as axe-core saw them)');
t.close();
