// Starting the machine's chromium, headless, with a fresh profile, for the
// tests and the benchmark of zefdump's page.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// chromium from the CHROMIUM setting, else from PATH; null when there is none.
export function findChromium() {
  if (process.env.CHROMIUM) return fs.existsSync(process.env.CHROMIUM) ? process.env.CHROMIUM : null;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir || '.', name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {}
    }
  }
  return null;
}

export async function launch(executablePath) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zefdump-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`];
  // chromium refuses to run as root in its sandbox.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath, headless: true, args,
    ignoreDefaultArgs: true, protocolTimeout: 60000});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// A key pressed and released through the browser's input pipeline, by its
// KeyboardEvent.code, as a physical key would be.
// `repeat` marks a key press repeated by a key held down; `timestamp` (in
// seconds since the epoch) is the event's time, the browser's now when not
// given.
export async function key(client, code, type, repeat = false, timestamp = undefined) {
  await client.send('Input.dispatchKeyEvent', {type, code, key: '', windowsVirtualKeyCode: 0,
    autoRepeat: repeat, ...(timestamp === undefined ? {} : {timestamp})});
}
