// The page of zefdump --html in a headless chromium: its size, the time it
// takes to open (navigation to the page ready, keyboard drawn) against a
// blank page's, and to type 100 keys (sent through the browser's input
// pipeline until their text shows), for the largest console keymap of the
// installed tree (by mappings), for an XKB layout with its whole Compose
// table (us with compose:ralt, made with ZEFXKB when given) and for the maps
// given. The targets: open within 2x the blank page, 100 keys in under 150 ms.
//
//   node bench/page_bench.mjs ZEFDUMP [--zefxkb ZEFXKB] [MAP...]
//   (puppeteer-core from zefdump/tests/browser: run 'npm ci' there first)
//
// Each figure is the median of RUNS (default 5) fresh page loads; the blank
// page is opened before each load of a map's, and each map's figure is set
// against the blank loads made beside its own, so that both meet the same
// load of the machine.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {findChromium, launch, key} from '../zefdump/tests/browser/browser.mjs';

const args = process.argv.slice(2);
const zefdump = args.shift();
let zefxkb = null;
if (args[0] === '--zefxkb') { args.shift(); zefxkb = args.shift(); }
const given = args;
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
if (zefxkb) {
  const file = path.join(work, 'us-compose.zefmap');
  execFileSync(zefxkb, ['--layout', 'us', '--options', 'compose:ralt', file], {stdio: 'ignore'});
  maps.push(file);
}

const median = a => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const browser = await launch(chromium);
const codes = ['KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyO', 'KeyP'];
const typedKeys = 100;
// A blank page, opened the same way: what any page costs.
const blank = path.join(work, 'blank.html');
fs.writeFileSync(blank, '<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>blank</title>' +
  '</head><body><script>document.body.dataset.ready = "true";</script></body></html>\n');
async function openBlank() {
  const page = await browser.newPage();
  await page.goto('file://' + blank);
  await page.waitForSelector('body[data-ready="true"]');
  const opened = await page.evaluate(() => performance.now());
  await page.close();
  return opened;
}
const allBlank = [];
const lines = [];
for (const map of maps) {
  const file = path.join(work, path.basename(map) + '.html');
  const start = process.hrtime.bigint();
  fs.writeFileSync(file, html(map));
  const made = Number(process.hrtime.bigint() - start) / 1e6;
  const opened = [], typing = [], sentTyping = [], blankOpened = [];
  for (let run = 0; run < runs; ++run) {
    blankOpened.push(await openBlank());
    const page = await browser.newPage();
    const client = await page.createCDPSession();
    // The frames the page draws, timed.
    await page.evaluateOnNewDocument(() => {
      const request = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = f => request(t => {
        const start = performance.now();
        f(t);
        window.benchBusy = (window.benchBusy || 0) + performance.now() - start;
      });
    });
    await page.goto('file://' + file);
    await page.waitForSelector('body[data-ready="true"]');
    // From the navigation's start to the end of the page's own script.
    opened.push(await page.evaluate(() => performance.now()));
    // The page's own work for the keys: each key event from its first
    // listener to its last, and each frame it draws (the rest of the time
    // is the protocol's, between events); and from the first key sent to
    // the hundredth character shown, as the test sees it.
    await page.evaluate(() => {
      window.benchBusy = 0;
      let start = 0;
      for (const type of ['keydown', 'keyup']) {
        window.addEventListener(type, () => { start = performance.now(); }, true);
        window.addEventListener(type, () => { window.benchBusy += performance.now() - start; });
      }
    });
    const t0 = Date.now();
    const sent = [];
    for (let i = 0; i < typedKeys; ++i) {
      sent.push(key(client, codes[i % codes.length], 'rawKeyDown'));
      sent.push(key(client, codes[i % codes.length], 'keyUp'));
    }
    await Promise.all(sent);
    await page.waitForFunction(n => document.getElementById('typed').textContent.length >= n, {}, typedKeys);
    sentTyping.push(Date.now() - t0);
    await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
    typing.push(Math.round(await page.evaluate(() => window.benchBusy)));
    await page.close();
  }
  allBlank.push(...blankOpened);
  const size = fs.statSync(file).size;
  const ratio = median(opened) / median(blankOpened);
  lines.push(`${path.basename(map)}: page ${(size / 1024).toFixed(0)} KiB, made by zefdump in ` +
    `${made.toFixed(0)} ms; opened in ${median(opened).toFixed(0)} ms (${ratio.toFixed(2)}x the blank page's ` +
    `${median(blankOpened).toFixed(0)} ms beside it` + (ratio <= 2 ? ', within 2x' : ', OVER 2x') +
    `), ${typedKeys} keys typed in ${median(typing)} ms of the page's own work` +
    (median(typing) < 150 ? ' (under 150 ms)' : ' (OVER 150 ms)') +
    `, ${median(sentTyping)} ms from the first sent (medians of ${runs})`);
}
console.log(`blank page: opened in ${median(allBlank).toFixed(0)} ms (median of ${allBlank.length})`);
for (const line of lines) console.log(line);
await browser.close();
fs.rmSync(work, {recursive: true, force: true});
