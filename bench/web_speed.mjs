// Speed of the web page in each browser engine that can be had here, by
// the page's own timer: a file picked in the page, random bytes and text,
// both ways, with the SIMD build and the plain one (where the engine lets a
// script take SIMD away before the page's own), in interleaved rounds;
// beside them, in the same rounds, how fast the page can read the same
// file through File.stream() and do nothing else, and the ratio of the
// two.  Prints medians and judges nothing.  Needs the build in build/ and
// the drivers (cd tests/web && npm ci).
// usage: node bench/web_speed.mjs [ROUNDS] [MIB] [ENGINE...]
//        (defaults: 5 rounds, 64 MiB, every engine)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { engines, findEngine, finish, secondsOf, start } from '../tests/web/browser.mjs';
import { randomBytes, run, textBytes } from '../tests/web/support.mjs';

const rounds = Number(process.argv[2] || 5);
const mib = Number(process.argv[3] || 64);
const wanted = process.argv.length > 4 ? process.argv.slice(4) : engines;
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const build = path.join(root, 'build');
const work = path.join(build, 'web-bench');
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });

const size = mib << 20;
const files = {};
for (const [name, bytes] of [['random', randomBytes(size, 5)], ['text', textBytes(size, 6)]]) {
  files[`${name} scramble`] = path.join(work, `${name}.bin`);
  files[`${name} unscramble`] = path.join(work, `${name}.bin.scr`);
  fs.writeFileSync(files[`${name} scramble`], bytes);
  fs.writeFileSync(files[`${name} unscramble`], run(path.join(build, 'bin', 'scramble'), bytes));
}
const url = pathToFileURL(path.join(build, 'web', 'scramble.html')).href;
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function measure(name, found) {
  const engine = await start(name, found, path.join(work, name));
  async function open(simd) {
    const page = await engine.newPage();
    if (page.page) {
      await page.page.evaluateOnNewDocument((useSimd) => {
        // Results kept by the page, as in a browser without the save picker.
        delete Window.prototype.showSaveFilePicker;
        if (!useSimd) WebAssembly.validate = () => false;
      }, simd);
    }
    await page.goto(url);
    await page.waitFor(() => /files coded/.test(document.getElementById('engine').textContent));
    return page;
  }
  // WebDriver drives one page at a time: one page, SIMD only.
  const pages = engine.preload ? { SIMD: await open(true), plain: await open(false) }
    : { SIMD: await open(true) };
  const times = {};
  const keep = (key, seconds) => (times[key] = times[key] || []).push(seconds);
  for (let r = 0; r < rounds; r++) {
    for (const [kind, page] of Object.entries(pages)) {
      await page.bringToFront();  // a page in the background gets no file chooser
      for (const [key, file] of Object.entries(files)) {
        await page.pick(file);
        const status = await finish(page);
        const seconds = secondsOf(status);
        if (seconds === null) throw new Error(`${name} ${kind} ${key}: ${status}`);
        keep(`${kind} ${key}`, seconds);
      }
    }
    await pages.SIMD.bringToFront();
    for (const [key, file] of Object.entries(files)) {
      await pages.SIMD.pick(file);
      keep(`read ${key}`, await pages.SIMD.evaluate(async () => {
        const reader = document.getElementById('file').files[0].stream().getReader();
        const begun = performance.now();
        while (!(await reader.read()).done);
        return (performance.now() - begun) / 1000;
      }));
    }
  }
  await engine.close();
  return times;
}

const results = [];
for (const name of wanted) {
  const found = findEngine(name);
  if (found.missing) {
    console.log(`skipped: ${name}: ${found.missing}`);
    continue;
  }
  results.push([name, await measure(name, found)]);
}

console.log(`${new Date().toISOString().slice(0, 10)}, ${os.cpus().length} cores, ${mib} MiB inputs,` +
  ` ${rounds} interleaved rounds, medians; MB/s of input, by the page's timer; ratio: SIMD / read only`);
console.log(`${'engine'.padEnd(9)} ${'input'.padEnd(7)} ${'way'.padEnd(11)} ${'SIMD'.padStart(6)}` +
  ` ${'plain'.padStart(6)} ${'read only'.padStart(10)} ${'ratio'.padStart(6)}`);
for (const [name, times] of results) {
  const mbs = (key, file) => (times[key] ? fs.statSync(file).size / 1e6 / median(times[key]) : null);
  for (const [key, file] of Object.entries(files)) {
    const [input, way] = key.split(' ');
    const simd = mbs(`SIMD ${key}`, file);
    const plain = mbs(`plain ${key}`, file);
    const readOnly = mbs(`read ${key}`, file);
    const shown = (v) => (v === null ? '-' : v.toFixed(0));
    console.log(`${name.padEnd(9)} ${input.padEnd(7)} ${way.padEnd(11)} ${shown(simd).padStart(6)}` +
      ` ${shown(plain).padStart(6)} ${shown(readOnly).padStart(10)} ${(simd / readOnly).toFixed(2).padStart(6)}`);
  }
}
fs.rmSync(work, { recursive: true, force: true });
