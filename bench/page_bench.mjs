// The page of zefdump --html in a headless chromium: its size, the time it
// takes to open (navigation to the page ready, keyboard drawn) and to type
// (keys sent through the browser's input pipeline until their text shows),
// for the largest console keymap of the installed tree (by mappings) and for
// the largest XKB layout given. The target: open and type within a second.
//
//   node bench/page_bench.mjs ZEFDUMP [MAP...]
//   (puppeteer-core from zefdump/tests/browser: run 'npm ci' there first)
//
// Each figure is the median of RUNS (default 5) fresh page loads.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {findChromium, launch, key} from '../zefdump/tests/browser/browser.mjs';

const [zefdump, ...given] = process.argv.slice(2);
const runs = +(process.env.RUNS || 5);
const chromium = findChromium();
if (!zefdump || !chromium) {
  console.error(!zefdump ? 'usage: node bench/page_bench.mjs ZEFDUMP [MAP...]' : 'no chromium');
  process.exit(!zefdump ? 2 : 77);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zefdump-page-bench-'));
const html = file => execFileSync(zefdump, ['--html', file], {stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 28});

// The console keymap with the most mappings.
const maps = [...given];
const tree = '/usr/share/keymaps/i386';
if (fs.existsSync(tree)) {
  let best = null, most = -1;
  for (const dir of fs.readdirSync(tree))
    for (const f of fs.readdirSync(path.join(tree, dir)).filter(f => f.endsWith('.kmap.gz'))) {
      const file = path.join(tree, dir, f);
      let n;
      try {
        // The listing's first line: "mappings: N".
        n = +execFileSync(zefdump, [file], {stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 28})
          .toString().split('\n')[0].replace(/\D/g, '');
      } catch { continue; }
      if (n > most) { most = n; best = file; }
    }
  if (best) maps.unshift(best);
}

const median = a => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const browser = await launch(chromium);
const codes = ['KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyO', 'KeyP'];
const typedKeys = 100;
for (const map of maps) {
  const file = path.join(work, path.basename(map) + '.html');
  const start = process.hrtime.bigint();
  fs.writeFileSync(file, html(map));
  const made = Number(process.hrtime.bigint() - start) / 1e6;
  const opened = [], typing = [];
  for (let run = 0; run < runs; ++run) {
    const page = await browser.newPage();
    const client = await page.createCDPSession();
    await page.goto('file://' + file);
    await page.waitForSelector('body[data-ready="true"]');
    // From the navigation's start to the end of the page's own script.
    opened.push(await page.evaluate(() => performance.now()));
    const t0 = Date.now();
    const sent = [];
    for (let i = 0; i < typedKeys; ++i) {
      sent.push(key(client, codes[i % codes.length], 'rawKeyDown'));
      sent.push(key(client, codes[i % codes.length], 'keyUp'));
    }
    await Promise.all(sent);
    await page.waitForFunction(n => document.getElementById('typed').textContent.length >= n, {}, typedKeys);
    typing.push(Date.now() - t0);
    await page.close();
  }
  const size = fs.statSync(file).size;
  console.log(`${path.basename(map)}: page ${(size / 1024).toFixed(0)} KiB, made by zefdump in ` +
    `${made.toFixed(0)} ms; opened in ${median(opened).toFixed(0)} ms, ${typedKeys} keys typed in ` +
    `${median(typing)} ms (medians of ${runs})` +
    (median(opened) + median(typing) <= 1000 ? '; within a second' : '; OVER a second'));
}
await browser.close();
fs.rmSync(work, {recursive: true, force: true});
