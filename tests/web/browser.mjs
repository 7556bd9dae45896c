// Headless Chromium for the page test and the page's speed bench: Debian's
// chromium (or the one named), driven by puppeteer-core, which never
// downloads a browser of its own.
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export function findChromium(setting) {
  if (setting) return setting;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH: install it (Debian: chromium) or name it');
}

// A browser with a new, empty profile in profile, which must not exist yet.
export function launch(executablePath, profile) {
  fs.mkdirSync(profile, { recursive: true });
  return puppeteer.launch({
    executablePath,
    headless: false,  // given below, with the rest
    args: [
      // Its sandbox cannot start as root.
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`,
    ],
  });
}

// Picks file through the page's file picker, which opens (unless told) by a
// click on it.  The browser is told to hand the chooser to us, and has said
// it will, before the click or key that opens it: the input event takes
// another way into the page than that word, and could overtake it, and the
// chooser would then open where nobody sees it.
export async function pick(page, file, opens = () => page.click('#file')) {
  await page._client().send('Page.setInterceptFileChooserDialog', { enabled: true });
  const [chooser] = await Promise.all([page.waitForFileChooser(), opens()]);
  await chooser.accept([file]);
  await page.waitForFunction((name) => document.getElementById('file-name').textContent
    .startsWith(`${name},`), {}, path.basename(file));
}

// Starts the job (by a click on start, unless told) and waits for the
// status that ends it.
export async function finish(page, clicked = () => page.click('#start')) {
  await clicked();
  await page.waitForFunction(() => {
    const s = document.getElementById('status').textContent;
    return s !== '' && !s.endsWith('\u2026');
  }, { timeout: 120000 });
  return page.$eval('#status', (e) => e.textContent);
}

// The seconds that the page's own timer gives in a status, or null.
export function secondsOf(status) {
  const m = status.match(/ in ([\d.]+) s[,.]/);
  return m ? Number(m[1]) : null;
}
