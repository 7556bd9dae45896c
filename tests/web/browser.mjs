// The browsers for the page test and the page's speed bench, behind one
// set of calls: Debian's chromium and firefox-esr driven by puppeteer-core
// (Firefox over WebDriver BiDi), which never downloads a browser of its
// own, and WebKitGTK through its WebDriver, WebKitWebDriver, driven by
// selenium-webdriver, in an X server of its own (Xvfb).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const engines = ['chromium', 'firefox', 'webkit'];

function onPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {}
    }
  }
  return null;
}

function webkitBrowser() {
  for (const dir of ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib']) {
    for (const api of ['webkit2gtk-4.1', 'webkit2gtk-4.0', 'webkitgtk-6.0']) {
      const p = path.join(dir, api, 'MiniBrowser');
      if (fs.existsSync(p)) return p;
    }
  }
  return null;
}

// What an engine needs here, or why it cannot be had (a line to print).
export function findEngine(name) {
  if (name === 'chromium') {
    const program = process.env.CHROMIUM || onPath(['chromium', 'chromium-browser']);
    return program ? { program } : { missing: 'no chromium on PATH (Debian: chromium)' };
  }
  if (name === 'firefox') {
    const program = process.env.FIREFOX || onPath(['firefox-esr', 'firefox']);
    return program ? { program } : { missing: 'no firefox-esr on PATH (Debian: firefox-esr)' };
  }
  const driver = onPath(['WebKitWebDriver']);
  const browser = webkitBrowser();
  const xvfb = onPath(['Xvfb']);
  let sel = true;
  try {
    fs.accessSync(new URL('./node_modules/selenium-webdriver/package.json', import.meta.url));
  } catch {
    sel = false;
  }
  if (!driver || !browser) return { missing: 'no WebKitWebDriver and MiniBrowser (Debian: webkit2gtk-driver)' };
  if (!xvfb) return { missing: 'no Xvfb (Debian: xvfb)' };
  if (!sel) return { missing: 'no selenium-webdriver (cd tests/web && npm ci)' };
  return { program: driver, browser, xvfb };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

// The file that appears in dir, complete, after trigger(), and its name as
// saved; removed from dir.
async function downloadInto(dir, trigger, timeout = 60000) {
  const before = new Set(fs.readdirSync(dir));
  await trigger();
  const until = Date.now() + timeout;
  let last = null;
  while (Date.now() < until) {
    const fresh = fs.readdirSync(dir).filter((f) => !before.has(f));
    const done = fresh.filter((f) => !/\.(part|download|wkdownload)$/.test(f) &&
      fs.statSync(path.join(dir, f)).isFile());
    const partial = fresh.length > done.length;
    if (done.length === 1 && !partial) {
      const file = path.join(dir, done[0]);
      const size = fs.statSync(file).size;
      if (last === size) {
        const bytes = fs.readFileSync(file);
        fs.rmSync(file);
        return { name: done[0], bytes };
      }
      last = size;
    }
    await sleep(100);
  }
  throw new Error(`no download in ${dir} after ${timeout} ms`);
}

const keyNames = { Tab: '\uE004', Enter: '\uE007', Space: '\uE00D', ArrowLeft: '\uE012',
  ArrowRight: '\uE014' };

// A page of a puppeteer browser, in the calls that the tests use.
class PuppeteerPage {
  constructor(engine, page) {
    this.engine = engine;
    this.page = page;
  }

  goto(url) { return this.page.goto(url); }
  evaluateSource(source) { return this.page.evaluate(source); }
  evaluate(fn, ...args) { return this.page.evaluate(fn, ...args); }
  $eval(selector, fn, ...args) { return this.page.$eval(selector, fn, ...args); }
  waitFor(fn, arg, timeout = 30000) { return this.page.waitForFunction(fn, { timeout }, arg); }
  click(selector) { return this.page.click(selector); }
  type(text) { return this.page.keyboard.type(text); }
  // Firefox's protocol knows the space bar only as ' '.
  press(key) { return this.page.keyboard.press(key === 'Space' && this.engine.name === 'firefox' ? ' ' : key); }
  insertText(text) { return this.page.keyboard.sendCharacter(text); }
  screenshot(file) { return this.page.screenshot({ path: file, fullPage: true }); }
  close() { return this.page.close(); }
  bringToFront() { return this.page.bringToFront(); }

  // Picks file through the page's file picker, which opens (unless told)
  // by a click on it.  Chromium is told to hand the chooser over, and has
  // said it will, before the click or key that opens one: the input event
  // takes another way into the page than that word, and could overtake it,
  // and the chooser would then open where nobody sees it.  Firefox hands
  // every chooser over from the start.
  async pick(file, opens = () => this.page.click('#file')) {
    if (this.engine.name === 'chromium') {
      await this.page._client().send('Page.setInterceptFileChooserDialog', { enabled: true });
    }
    const [chooser] = await Promise.all([this.page.waitForFileChooser(), opens()]);
    await chooser.accept([file]);
    await this.waitFor((name) => document.getElementById('file-name').textContent
      .startsWith(`${name},`), path.basename(file));
  }

  download(trigger) { return this.engine.download(trigger); }
}

// A WebKit window through WebDriver: one page at a time.
class WebDriverPage {
  constructor(engine, driver) {
    this.engine = engine;
    this.driver = driver;
  }

  goto(url) { return this.driver.get(url); }
  evaluateSource(source) { return this.driver.executeScript(source); }

  // fn goes as its source, as WebDriver takes it; its value, or what its
  // promise gives.
  evaluate(fn, ...args) {
    return this.driver.executeScript(`return (${fn}).apply(null, arguments);`, ...args);
  }

  $eval(selector, fn, ...args) {
    return this.driver.executeScript(
      `return (${fn}).apply(null, [document.querySelector(arguments[0]), ...[...arguments].slice(1)]);`,
      selector, ...args);
  }

  async waitFor(fn, arg, timeout = 30000) {
    const until = Date.now() + timeout;
    for (;;) {
      if (await this.evaluate(fn, arg)) return;
      if (Date.now() > until) throw new Error(`waited ${timeout} ms for ${fn}`);
      await sleep(50);
    }
  }

  async click(selector) {
    const { By } = await import('selenium-webdriver');
    await (await this.driver.findElement(By.css(selector))).click();
  }

  // A line end goes as the Enter key: WebKit drops a '\n' sent as it is.
  async type(text) {
    await this.driver.actions().sendKeys(text.replace(/\n/g, keyNames.Enter)).perform();
  }

  async press(key) {
    await this.driver.actions().sendKeys(keyNames[key]).perform();
  }

  // As a character typed, where the key would do something else (Tab).
  // Not by execCommand, which in WebKit sets a style attribute, and so
  // breaks the page's policy.
  insertText(text) {
    return this.evaluate((c) => {
      const e = document.activeElement;
      e.setRangeText(c, e.selectionStart, e.selectionEnd, 'end');
      e.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: c }));
    }, text);
  }

  // WebKit's driver leaves a screenshot of a page with no height unanswered
  // (see newPage): that costs the picture, not the test.
  async screenshot(file) {
    let timer;
    const late = new Promise((resolve) => { timer = setTimeout(resolve, 20000, null); });
    const shot = await Promise.race([this.driver.takeScreenshot(), late]);
    clearTimeout(timer);
    if (shot === null) console.log(`not in webkit: a screenshot, ${path.basename(file)}: no answer in 20 s`);
    else fs.writeFileSync(file, Buffer.from(shot, 'base64'));
  }

  async close() {}
  async bringToFront() {}

  // WebDriver hands a file to a file input; it opens no chooser.
  async pick(file) {
    const { By } = await import('selenium-webdriver');
    await this.driver.executeScript("document.getElementById('file').value = '';");
    await (await this.driver.findElement(By.id('file'))).sendKeys(file);
    await this.waitFor((name) => document.getElementById('file-name').textContent
      .startsWith(`${name},`), path.basename(file));
  }

  download(trigger) { return downloadInto(this.engine.downloads, trigger); }
}

// An engine, started with a new profile in work, its downloads saved in
// work/downloads.  options: dark (the dark colour scheme), script (false:
// JavaScript off).
export async function start(name, found, work, { dark = false, script = true } = {}) {
  const downloads = path.join(work, 'downloads');
  const profile = path.join(work, 'profile');
  fs.rmSync(profile, { recursive: true, force: true });
  fs.mkdirSync(downloads, { recursive: true });
  fs.mkdirSync(profile, { recursive: true });
  if (name === 'chromium') return startChromium(found, downloads, profile);
  if (name === 'firefox') return startFirefox(found, downloads, profile, { dark, script });
  return startWebKit(found, downloads, profile, { dark, script });
}

async function startChromium(found, downloads, profile) {
  const browser = await puppeteer.launch({
    executablePath: found.program,
    headless: false,  // given below, with the rest
    args: [
      // Its sandbox cannot start as root.
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`,
    ],
  });
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior',
    { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });
  let waiter = null;
  const ended = new Map();  // guid: the state a download ended in, or who waits for it
  cdp.on('Browser.downloadWillBegin', (e) => {
    if (waiter) waiter(e);
  });
  cdp.on('Browser.downloadProgress', (e) => {
    if (e.state === 'inProgress') return;
    const waiting = ended.get(e.guid);
    ended.set(e.guid, e.state);
    if (typeof waiting === 'function') waiting(e.state);
  });
  const engine = {
    name: 'chromium', browser, downloads, profile, preload: true,
    async newPage({ width = 1000, height = 900, dark = false, script = true } = {}) {
      const page = await browser.newPage();
      await page.setViewport({ width, height });
      if (dark) await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
      if (!script) await page.setJavaScriptEnabled(false);
      return new PuppeteerPage(engine, page);
    },
    async download(trigger) {
      const begun = new Promise((resolve) => { waiter = resolve; });
      await trigger();
      const { guid, suggestedFilename } = await begun;
      waiter = null;
      const state = await new Promise((resolve) => {
        if (ended.has(guid)) resolve(ended.get(guid));
        else ended.set(guid, resolve);
      });
      if (state !== 'completed') throw new Error(`download of ${suggestedFilename}: ${state}`);
      const file = path.join(downloads, guid);
      const bytes = fs.readFileSync(file);
      fs.rmSync(file);
      return { name: suggestedFilename, bytes };
    },
    close: () => browser.close(),
  };
  return engine;
}

// Firefox takes its colour scheme and JavaScript from preferences.  Its
// downloads panel, which opens at each download, takes the focus from the
// page, and a key pressed in a page without the focus does not activate
// the button it reaches: the panel stays shut.
async function startFirefox(found, downloads, profile, { dark, script }) {
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: found.program,
    headless: true,
    userDataDir: profile,
    extraPrefsFirefox: {
      'browser.download.dir': downloads,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.download.start_downloads_in_tmp_dir': false,
      'browser.download.alwaysOpenPanel': false,
      'layout.css.prefers-color-scheme.content-override': dark ? 0 : 1,
      'javascript.enabled': script,
    },
  });
  const engine = {
    name: 'firefox', browser, downloads, profile, preload: true,
    async newPage({ width = 1000, height = 900 } = {}) {
      const page = await browser.newPage();
      await page.setViewport({ width, height });
      return new PuppeteerPage(engine, page);
    },
    download: (trigger) => downloadInto(downloads, trigger),
    close: () => browser.close(),
  };
  return engine;
}

// WebKit, with its default settings: its window is a MiniBrowser in an
// Xvfb, it saves downloads in $HOME, and it takes its colour scheme from
// the GTK theme.
async function startWebKit(found, downloads, profile, { dark, script }) {
  const { Builder, Capabilities } = await import('selenium-webdriver');
  let display = 90 + Math.floor(Math.random() * 500);
  let xvfb = null;
  for (let tries = 0; tries < 10 && !xvfb; tries++, display++) {
    if (fs.existsSync(`/tmp/.X11-unix/X${display}`) || fs.existsSync(`/tmp/.X${display}-lock`)) continue;
    const x = spawn(found.xvfb, [`:${display}`, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
      { stdio: 'ignore' });
    await sleep(500);
    if (x.exitCode === null) xvfb = x;
  }
  if (!xvfb) throw new Error('Xvfb did not start');
  const port = await freePort();
  const env = { ...process.env, DISPLAY: `:${display - 1}`, HOME: downloads,
    XDG_CONFIG_HOME: path.join(profile, 'config'), XDG_CACHE_HOME: path.join(profile, 'cache'),
    XDG_DATA_HOME: path.join(profile, 'data'), GTK_THEME: dark ? 'Adwaita:dark' : 'Adwaita' };
  delete env.WAYLAND_DISPLAY;
  const driverProcess = spawn(found.program, [`--port=${port}`], { stdio: 'ignore', env });
  const stopAll = () => {
    driverProcess.kill();
    xvfb.kill();
  };
  let driver;
  try {
    for (let tries = 0; ; tries++) {
      try {
        await new Promise((resolve, reject) => {
          const s = net.connect(port, '127.0.0.1', () => {
            s.end();
            resolve();
          });
          s.on('error', reject);
        });
        break;
      } catch (e) {
        if (tries > 50) throw e;
        await sleep(100);
      }
    }
    const args = ['--automation', ...(script ? [] : ['--enable-javascript=false'])];
    driver = await new Builder().usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities(new Capabilities({ browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: found.browser, args } }))
      .build();
  } catch (e) {
    stopAll();
    throw e;
  }
  const engine = {
    name: 'webkit', downloads, profile, preload: false,
    // Its window is at least 447 px wide.
    minimumWidth: 447,
    // A window of its own for each page, as puppeteer gives a new page:
    // MiniBrowser adds a bar to its window for each download, which takes
    // its height from the page, and a page with none left gets no answer to
    // a screenshot.
    async newPage({ width = 1000, height = 900 } = {}) {
      const old = await driver.getWindowHandle();
      await driver.switchTo().newWindow('window');
      const fresh = await driver.getWindowHandle();
      await driver.switchTo().window(old);
      await driver.close();
      await driver.switchTo().window(fresh);
      await driver.manage().window().setRect({ width, height });
      return new WebDriverPage(engine, driver);
    },
    async close() {
      try {
        await driver.quit();
      } finally {
        stopAll();
      }
    },
  };
  return engine;
}

// Starts the job (by a click on start, unless told) and waits for the
// status that ends it.
export async function finish(page, clicked = () => page.click('#start')) {
  await clicked();
  await page.waitFor(() => {
    const s = document.getElementById('status').textContent;
    return s !== '' && !s.endsWith('\u2026');
  }, undefined, 120000);
  return page.$eval('#status', (e) => e.textContent);
}

// The seconds that the page's own timer gives in a status, or null.
export function secondsOf(status) {
  const m = status.match(/ in ([\d.]+) s[,.]/);
  return m ? Number(m[1]) : null;
}
