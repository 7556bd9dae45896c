// How large a result the web page can make and offer in each browser
// engine that can be had here, when it keeps the result in memory (no save
// picker: Chromium is given the page without one, as Firefox and WebKit
// have it).  A text of each size in turn is picked in a fresh browser,
// scrambled, and its scrambled form unscrambled; each result is offered,
// saved through its link and compared with the programs' output.  Each
// engine and way stops at its first failure, which is told as the page
// told it, or as the browser ended.  The browser's processes are watched,
// and killed when together they hold more than LIMIT GiB (default 8), which
// counts as the failure.  The inputs are made on disk, not in memory.
// Prints the machine's memory and what else held memory, and one line for
// each try; judges nothing.  What it finds depends on the machine's memory.
// Needs the build in build/ and the drivers (cd tests/web && npm ci).
// usage: node bench/web_limit.mjs [--limit GIB] [MIB,MIB,...] [ENGINE...]
//        (defaults: 8 GiB, 512,1024,1536,2048,3072,4096,6144,8192 MiB,
//        every engine)
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { engines, findEngine, start } from '../tests/web/browser.mjs';
import { textBytes } from '../tests/web/support.mjs';

const MiB = 1 << 20;
const GiB = 1 << 30;
const args = process.argv.slice(2);
let limit = 8 * GiB;
if (args[0] === '--limit') {
  limit = Number(args[1]) * GiB;
  args.splice(0, 2);
}
const sizes = (args[0] && /^[\d,.]+$/.test(args[0]) ? args.shift()
  : '512,1024,1536,2048,3072,4096,6144,8192').split(',').map((m) => Math.round(Number(m) * MiB));
const wanted = args.length ? args : engines;
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const build = path.join(root, 'build');
const bin = path.join(build, 'bin');
fs.mkdirSync(build, { recursive: true });
const work = fs.mkdtempSync(path.join(build, 'web-limit-'));
const url = pathToFileURL(path.join(build, 'web', 'scramble.html')).href;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const size = (n) => (n >= GiB ? `${(n / GiB).toFixed(2)} GiB` : `${(n / MiB).toFixed(1)} MiB`);

// --- the processes this script started, and the memory they hold

function children() {
  const of = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'latin1');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!of.has(ppid)) of.set(ppid, []);
      of.get(ppid).push(Number(entry));
    } catch {}  // gone meanwhile
  }
  return of;
}

function descendants() {
  const of = children();
  const found = [];
  const walk = (pid) => {
    for (const child of of.get(pid) || []) {
      found.push(child);
      walk(child);
    }
  };
  walk(process.pid);
  return found;
}

// The sums of the resident sizes, and of the proportional ones (shared
// pages shared out), which is what the machine gives them.
function memoryOf(pids) {
  let rss = 0;
  let pss = 0;
  for (const pid of pids) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'latin1');
      rss += Number(rollup.match(/^Rss:\s+(\d+)/m)?.[1] || 0) * 1024;
      pss += Number(rollup.match(/^Pss:\s+(\d+)/m)?.[1] || 0) * 1024;
    } catch {}
  }
  return { rss, pss };
}

function killAll() {
  for (const pid of descendants()) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
}
// Killed, and gone, so that nothing writes in their folders any more.
async function reap() {
  for (let tries = 0; tries < 100 && descendants().length; tries++) {
    killAll();
    await sleep(100);
  }
}
process.on('exit', () => {
  killAll();
  fs.rmSync(work, { recursive: true, force: true, maxRetries: 5 });
});
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    killAll();
    process.exit(130);
  });
}

// Watches the browser's processes; over the limit, kills them.
function watch() {
  const w = { peak: { rss: 0, pss: 0 }, killed: false, timer: null };
  w.timer = setInterval(() => {
    const pids = descendants();
    const m = memoryOf(pids);
    if (m.rss > w.peak.rss) w.peak.rss = m.rss;
    if (m.pss > w.peak.pss) w.peak.pss = m.pss;
    if (m.pss > limit && !w.killed) {
      w.killed = true;
      killAll();
    }
  }, 200);
  w.stop = () => clearInterval(w.timer);
  return w;
}

// A call that may never answer, in a browser that has gone.
function within(ms, promise, what) {
  let timer;
  return Promise.race([promise.finally(() => clearTimeout(timer)),
    new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms / 1000} s`)), ms);
    })]);
}

// --- the inputs: a generated text, repeated, and the programs' output

const block = textBytes(64 * MiB, 41);

function program(name, from, to) {
  const input = fs.openSync(from, 'r');
  const output = fs.openSync(to, 'w');
  const r = spawnSync(path.join(bin, name), [], { stdio: [input, output, 'inherit'] });
  fs.closeSync(input);
  fs.closeSync(output);
  if (r.status !== 0) throw new Error(`${name} < ${from}: ${r.status}`);
}

const same = (a, b) => spawnSync('cmp', ['-s', a, b]).status === 0;

function makeInputs(n) {
  const text = path.join(work, `text${n / MiB}.txt`);
  const fd = fs.openSync(text, 'w');
  for (let at = 0; at < n; at += block.length) fs.writeSync(fd, block, 0, Math.min(block.length, n - at));
  fs.closeSync(fd);
  const scrambled = `${text}.scr`;
  program('scramble', text, scrambled);
  const back = path.join(work, 'back.txt');
  program('unscramble', scrambled, back);
  if (!same(text, back)) throw new Error(`the programs do not give ${text} back`);
  fs.rmSync(back);
  return { text, scrambled };
}

// --- one try: a fresh browser, one file, one way

// The file saved in dir, once it has the size of want; else why not.
async function saved(dir, want, before, over, stall = 60000) {
  let last = -1;
  let since = Date.now();
  while (!over()) {
    const fresh = fs.readdirSync(dir).filter((f) => !before.has(f));
    const partial = fresh.some((f) => /\.(part|crdownload|download|wkdownload)$/.test(f));
    let grown = 0;
    for (const f of fresh) {
      try {
        grown += fs.statSync(path.join(dir, f)).size;
      } catch {}
    }
    const done = fresh.filter((f) => !/\.(part|crdownload|download|wkdownload)$/.test(f));
    if (!partial && done.length === 1) {
      const file = path.join(dir, done[0]);
      if (fs.statSync(file).size === fs.statSync(want).size) return { file };
    }
    if (grown !== last) {
      last = grown;
      since = Date.now();
    } else if (Date.now() - since > stall) {
      return { why: `the download stopped at ${size(grown)} of ${size(fs.statSync(want).size)}` };
    }
    await sleep(250);
  }
  return null;
}

async function attempt(name, found, input, want, way) {
  const dir = path.join(work, name);
  fs.rmSync(dir, { recursive: true, force: true });
  const w = watch();
  const row = { coded: false, offered: false, saved: false, exact: false, note: '' };
  let engine = null;
  let crashed = null;
  try {
    engine = await start(name, found, dir);
    // Chromium tells of a download it gives up; the others are watched on disk.
    let cancelled = null;
    if (engine.name === 'chromium') {
      const cdp = await engine.browser.target().createCDPSession();
      await cdp.send('Browser.setDownloadBehavior',
        { behavior: 'allowAndName', downloadPath: engine.downloads, eventsEnabled: true });
      cdp.on('Browser.downloadProgress', (e) => {
        if (e.state === 'canceled') cancelled = e.receivedBytes;
      });
    }
    const page = await engine.newPage();
    if (page.page) {
      page.page.on('error', (e) => { crashed = e.message; });
      await page.page.evaluateOnNewDocument(() => {
        delete Window.prototype.showSaveFilePicker;
        delete window.showSaveFilePicker;
      });
    }
    await page.goto(url);
    await page.waitFor(() => /files coded/.test(document.getElementById('engine').textContent));
    await page.pick(input);
    if (!(await page.$eval(`#${way}`, (e) => e.checked))) throw new Error(`${way} was not offered`);
    const warned = await page.evaluate(() => !document.getElementById('size-warning').hidden);
    await page.click('#start');
    const begun = Date.now();
    // A browser reads a file at 50 MB/s at the least; more is a hang.
    const until = begun + 120000 + fs.statSync(input).size / 50e3;
    let status = '';
    let progress = 0;
    for (;;) {
      if (w.killed) throw new Error(`killed at ${size(w.peak.pss)} (over the limit)`);
      if (crashed) throw new Error(`the tab crashed: ${crashed}`);
      const s = await within(30000, page.evaluate(() => [document.getElementById('status').textContent,
        document.getElementById('progress').value / document.getElementById('progress').max]), 'the page');
      [status, progress] = s;
      if (status !== '' && !status.endsWith('\u2026')) break;
      if (Date.now() > until) throw new Error(`no end in ${(Date.now() - begun) / 1000} s`);
      await sleep(250);
    }
    row.seconds = (Date.now() - begun) / 1000;
    row.peakCoded = { ...w.peak };
    if (!/^(Scrambled|Unscrambled) /.test(status)) {
      row.note = `the page said: ${status} (at ${(progress * 100).toFixed(0)}%)`;
      return row;
    }
    row.coded = true;
    const label = await page.evaluate(() => {
      const a = document.getElementById('file-download');
      return a.hidden ? null : a.textContent;
    });
    if (label === null) {
      row.note = `coded, but no link: ${status}`;
      return row;
    }
    row.offered = true;
    row.warned = warned;
    const before = new Set(fs.readdirSync(engine.downloads));
    await page.click('#file-download');
    let over = false;
    const got = await Promise.race([saved(engine.downloads, want, before, () => over),
      (async () => {
        while (!over) {
          if (w.killed) return { why: `killed at ${size(w.peak.pss)} (over the limit), saving` };
          if (crashed) return { why: `the tab crashed, saving: ${crashed}` };
          if (cancelled !== null) return { why: `the browser cancelled the download at ${size(cancelled)}` };
          await sleep(250);
        }
        return null;
      })()]);
    over = true;
    if (got.why) {
      row.note = got.why;
      return row;
    }
    row.saved = true;
    row.exact = same(got.file, want);
    fs.rmSync(got.file);
    if (!row.exact) row.note = 'saved, but its bytes differ from the programs\'';
    return row;
  } catch (e) {
    const stage = row.offered ? ', saving' : row.coded ? '' : ', coding';
    row.note = w.killed ? `killed at ${size(w.peak.pss)} (over the limit)${stage}` : e.message.split('\n')[0];
    return row;
  } finally {
    w.stop();
    row.peak = w.peak;
    if (engine) await within(20000, engine.close(), 'closing').catch(() => {});
    await reap();
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 5 });
  }
}

// --- the machine, the tries, the table

const free = execFileSync('free', ['-m'], { encoding: 'utf8' });
const others = execFileSync('ps', ['-eo', 'rss=,comm=', '--sort=-rss'], { encoding: 'utf8' })
  .trim().split('\n').slice(0, 8).map((l) => l.trim().split(/\s+/))
  .map(([rss, comm]) => `${comm} ${(Number(rss) / 1024).toFixed(0)} MiB`).join(', ');
console.log(`${new Date().toISOString().slice(0, 16)}, ${os.cpus().length} cores, load ${os.loadavg()
  .map((l) => l.toFixed(1)).join(' ')}; limit: ${size(limit)} proportional set of the browser's processes`);
console.log(free.trimEnd());
console.log(`most memory held by: ${others}`);

const versions = {};
const tries = [];
for (const name of wanted) {
  const found = findEngine(name);
  if (found.missing) {
    console.log(`skipped: ${name}: ${found.missing}`);
    continue;
  }
  versions[name] = name === 'webkit'
    ? `WebKitGTK ${spawnSync('dpkg-query', ['-W', '-f', '${Version}', 'webkit2gtk-driver'],
      { encoding: 'utf8' }).stdout.trim()}`
    : spawnSync(found.program, ['--version'], { encoding: 'utf8' }).stdout.trim();
  for (const way of ['scramble', 'unscramble']) tries.push({ name, found, way, alive: true });
}
for (const [name, v] of Object.entries(versions)) console.log(`${name}: ${v}`);

console.log(`${'engine'.padEnd(9)} ${'way'.padEnd(11)} ${'input'.padStart(9)} ${'result'.padStart(9)}` +
  ` ${'s'.padStart(6)} ${'RSS'.padStart(9)} ${'PSS'.padStart(9)} coded offered saved exact  note`);
const yes = (b) => (b ? 'yes' : 'no');
for (const n of sizes) {
  if (!tries.some((t) => t.alive)) break;
  const { text, scrambled } = makeInputs(n);
  for (const t of tries.filter((x) => x.alive)) {
    const [input, want] = t.way === 'scramble' ? [scrambled.slice(0, -4), scrambled] : [scrambled, text];
    const row = await attempt(t.name, t.found, input, want, t.way);
    t.alive = row.exact;
    console.log(`${t.name.padEnd(9)} ${t.way.padEnd(11)} ${size(fs.statSync(input).size).padStart(9)}` +
      ` ${size(fs.statSync(want).size).padStart(9)} ${(row.seconds ?? NaN).toFixed(1).padStart(6)}` +
      ` ${size(row.peak.rss).padStart(9)} ${size(row.peak.pss).padStart(9)} ${yes(row.coded).padEnd(5)}` +
      ` ${yes(row.offered).padEnd(7)} ${yes(row.saved).padEnd(5)} ${yes(row.exact).padEnd(5)}  ${row.note}` +
      `${row.peakCoded ? ` (when coded: ${size(row.peakCoded.pss)})` : ''}`);
  }
  fs.rmSync(text);
  fs.rmSync(scrambled);
}
fs.rmSync(work, { recursive: true, force: true });
