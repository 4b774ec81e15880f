// Screenshots of zefdump's page, to look at: for each map, the page with a
// few keys typed (the last one's event shown) and the search for a character.
//
//   node screenshots.mjs ZEFDUMP OUTDIR MAP[=KEYS[=CHAR]]...
//
// KEYS are KeyboardEvent.code values separated by spaces, sent through the
// browser's input pipeline; CHAR is searched for.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {findChromium, launch, key} from './browser.mjs';

const [zefdump, outdir, ...maps] = process.argv.slice(2);
const chromium = findChromium();
if (!chromium) {
  console.log('skipped: no chromium');
  process.exit(77);
}
fs.mkdirSync(outdir, {recursive: true});
const browser = await launch(chromium);
const page = await browser.newPage();
await page.setViewport({width: 1340, height: 900});
const client = await page.createCDPSession();
for (const arg of maps) {
  const [file, keys = 'KeyH KeyI', search = ''] = arg.split('=');
  const name = path.basename(file).replace(/\.(kmap(\.gz)?|zefmap)$/, '');
  const html = path.join(outdir, name + '.html');
  fs.writeFileSync(html, execFileSync(zefdump, ['--html', file], {stdio: ['ignore', 'pipe', 'ignore']}));
  await page.goto('file://' + html);
  await page.waitForSelector('body[data-ready="true"]');
  for (const code of keys.split(' ').filter(Boolean)) {
    await key(client, code, 'rawKeyDown');
    await key(client, code, 'keyUp');
  }
  if (search) await page.type('#search', search);
  await page.screenshot({path: path.join(outdir, name + '.png'), fullPage: true});
  console.log(path.join(outdir, name + '.png'));
}
await browser.close();
