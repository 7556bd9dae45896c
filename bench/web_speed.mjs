// Speed of the web page in headless Chromium, by the page's own timer: a
// file picked in the page, random bytes and text, both ways, with the SIMD
// build and the plain one, in interleaved rounds; beside them, how fast the
// page can read the same file through File.stream() and do nothing else.
// Prints medians and judges nothing.  Needs the build in build/ and
// puppeteer-core (cd tests/web && npm ci).
// usage: node bench/web_speed.mjs [ROUNDS] [MIB]     (defaults: 5 rounds, 64 MiB)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { findChromium, finish, launch, pick, secondsOf } from '../tests/web/browser.mjs';
import { randomBytes, run, textBytes } from '../tests/web/support.mjs';

const rounds = Number(process.argv[2] || 5);
const mib = Number(process.argv[3] || 64);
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

const browser = await launch(findChromium(process.env.CHROMIUM), path.join(work, 'profile'));
const url = pathToFileURL(path.join(build, 'web', 'scramble.html')).href;
async function open(simd) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument((useSimd) => {
    // Results into a Blob, as in a browser without the save picker.
    delete Window.prototype.showSaveFilePicker;
    if (!useSimd) WebAssembly.validate = () => false;
  }, simd);
  await page.goto(url);
  await page.waitForFunction(() => /files coded/.test(document.getElementById('engine').textContent));
  return page;
}
const pages = { SIMD: await open(true), plain: await open(false) };

const times = {};
const keep = (key, seconds) => (times[key] = times[key] || []).push(seconds);
for (let r = 0; r < rounds; r++) {
  for (const [kind, page] of Object.entries(pages)) {
    await page.bringToFront();  // a page in the background gets no file chooser
    for (const [key, file] of Object.entries(files)) {
      await pick(page, file);
      const status = await finish(page);
      const seconds = secondsOf(status);
      if (seconds === null) throw new Error(`${kind} ${key}: ${status}`);
      keep(`${kind} ${key}`, seconds);
    }
  }
  await pages.SIMD.bringToFront();
  for (const [key, file] of Object.entries(files)) {
    await pick(pages.SIMD, file);
    keep(`read ${key}`, await pages.SIMD.evaluate(async () => {
      const reader = document.getElementById('file').files[0].stream().getReader();
      const start = performance.now();
      while (!(await reader.read()).done);
      return (performance.now() - start) / 1000;
    }));
  }
}
await browser.close();

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const mbs = (key, file) => (fs.statSync(file).size / 1e6 / median(times[key])).toFixed(0);
console.log(`${new Date().toISOString().slice(0, 10)}, ${os.cpus().length} cores, ${mib} MiB inputs,` +
  ` ${rounds} interleaved rounds, medians; MB/s of input, by the page's timer`);
console.log(`${'input'.padEnd(8)} ${'way'.padEnd(11)} ${'SIMD'.padStart(7)} ${'plain'.padStart(7)}` +
  ` ${'read only'.padStart(10)}`);
for (const [key, file] of Object.entries(files)) {
  const [input, way] = key.split(' ');
  console.log(`${input.padEnd(8)} ${way.padEnd(11)} ${mbs(`SIMD ${key}`, file).padStart(7)}` +
    ` ${mbs(`plain ${key}`, file).padStart(7)} ${mbs(`read ${key}`, file).padStart(10)}`);
}
fs.rmSync(work, { recursive: true, force: true });
