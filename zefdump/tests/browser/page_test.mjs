// zefdump's page in a real browser: keys sent through chromium's input
// pipeline (the DevTools protocol's Input.dispatchKeyEvent, as a keyboard
// would) type on the page what `zefdump --type` types, for a table of cases
// and for every character of real maps; the layers, Caps Lock, the last
// event, the search and the warnings show; the SVG's footer stays inside it.
//
//   node page_test.mjs ZEFDUMP [ZEFXKB]
//
// Exits 77 (skipped) when there is no chromium; 1 when a check fails.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {findChromium, launch, key} from './browser.mjs';

const [zefdump, zefxkb] = process.argv.slice(2);
if (!zefdump) {
  console.error('usage: node page_test.mjs ZEFDUMP [ZEFXKB]');
  process.exit(2);
}
const chromium = findChromium();
if (!chromium) {
  console.log('skipped: no chromium on PATH (Debian package chromium) nor in CHROMIUM');
  process.exit(77);
}

// The keys of a PC keyboard: the kernel's name, the KeyboardEvent.code of
// the key in that place, and its evdev scan code.
const Keys = [
  ['esc', 'Escape', 1], ['minus', 'Minus', 12], ['equal', 'Equal', 13],
  ['backspace', 'Backspace', 14], ['tab', 'Tab', 15], ['leftbrace', 'BracketLeft', 26],
  ['rightbrace', 'BracketRight', 27], ['enter', 'Enter', 28], ['leftctrl', 'ControlLeft', 29],
  ['semicolon', 'Semicolon', 39], ['apostrophe', 'Quote', 40], ['grave', 'Backquote', 41],
  ['leftshift', 'ShiftLeft', 42], ['backslash', 'Backslash', 43], ['comma', 'Comma', 51],
  ['dot', 'Period', 52], ['slash', 'Slash', 53], ['rightshift', 'ShiftRight', 54],
  ['kpasterisk', 'NumpadMultiply', 55], ['leftalt', 'AltLeft', 56], ['space', 'Space', 57],
  ['capslock', 'CapsLock', 58], ['numlock', 'NumLock', 69], ['scrolllock', 'ScrollLock', 70],
  ['kp7', 'Numpad7', 71], ['kp8', 'Numpad8', 72], ['kp9', 'Numpad9', 73],
  ['kpminus', 'NumpadSubtract', 74], ['kp4', 'Numpad4', 75], ['kp5', 'Numpad5', 76],
  ['kp6', 'Numpad6', 77], ['kpplus', 'NumpadAdd', 78], ['kp1', 'Numpad1', 79],
  ['kp2', 'Numpad2', 80], ['kp3', 'Numpad3', 81], ['kp0', 'Numpad0', 82],
  ['kpdot', 'NumpadDecimal', 83], ['102nd', 'IntlBackslash', 86], ['f11', 'F11', 87],
  ['f12', 'F12', 88], ['ro', 'IntlRo', 89], ['henkan', 'Convert', 92],
  ['katakanahiragana', 'KanaMode', 93], ['muhenkan', 'NonConvert', 94],
  ['kpenter', 'NumpadEnter', 96], ['rightctrl', 'ControlRight', 97],
  ['kpslash', 'NumpadDivide', 98], ['sysrq', 'PrintScreen', 99], ['rightalt', 'AltRight', 100],
  ['home', 'Home', 102], ['up', 'ArrowUp', 103], ['pageup', 'PageUp', 104],
  ['left', 'ArrowLeft', 105], ['right', 'ArrowRight', 106], ['end', 'End', 107],
  ['down', 'ArrowDown', 108], ['pagedown', 'PageDown', 109], ['insert', 'Insert', 110],
  ['delete', 'Delete', 111], ['pause', 'Pause', 119], ['kpcomma', 'NumpadComma', 121],
  ['yen', 'IntlYen', 124], ['leftmeta', 'MetaLeft', 125], ['rightmeta', 'MetaRight', 126],
  ['compose', 'ContextMenu', 127],
];
for (let i = 1; i <= 9; ++i) Keys.push([String(i), 'Digit' + i, i + 1]);
Keys.push(['0', 'Digit0', 11]);
for (const [row, first] of [['qwertyuiop', 16], ['asdfghjkl', 30], ['zxcvbnm', 44]])
  [...row].forEach((l, i) => Keys.push([l, 'Key' + l.toUpperCase(), first + i]));
for (let i = 1; i <= 10; ++i) Keys.push(['f' + i, 'F' + i, 58 + i]);
const byName = new Map(Keys.map(([name, code, scan]) => [name, {code, scan}]));
const byScan = new Map(Keys.map(([name, code, scan]) => [scan, {code, name}]));

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zefdump-page-'));
let failures = 0;
function check(ok, what) {
  if (!ok) {
    ++failures;
    console.log('FAIL: ' + what);
  }
}

const keymaps = '/usr/share/keymaps/i386';
const maps = {};
function map(name, file) {
  if (fs.existsSync(file)) maps[name] = file;
}
map('us', `${keymaps}/qwerty/us.kmap.gz`);
map('de-latin1', `${keymaps}/qwertz/de-latin1.kmap.gz`);
map('fr-latin1', `${keymaps}/azerty/fr-latin1.kmap.gz`);
map('jp106', `${keymaps}/qwerty/jp106.kmap.gz`);
// A dead acute with compose rules, a one-symbol line, Caps Lock, a console switch.
fs.writeFileSync(path.join(work, 'compose.kmap'), [
  'keymaps 0-2,4-5,8,12',
  'keycode 18 = +e',
  'keycode 30 = +a',
  'keycode 40 = dead_acute quotedbl',
  'keycode 42 = Shift',
  'keycode 29 = Control',
  'keycode 56 = Alt',
  'keycode 58 = Caps_Lock',
  'keycode 57 = space',
  'keycode 60 = F2',
  'control alt keycode 60 = Console_2',
  'keycode 45 = x',
  'keycode 127 = Compose',
  "compose 'a' 'e' to '\u00e6'",
  "compose '\\'' 'e' to '\u00e9'",
  "compose '\\'' 'E' to '\u00c9'",
  "compose '\\'' 'a' to '\u00e1'",
  "compose '\\'' 'e' to '\u00e8'",
  'keycode 17 = nosuchsymbol',
  ''].join('\n'), 'latin1');
maps.compose = path.join(work, 'compose.kmap');
if (zefxkb && fs.existsSync(zefxkb)) {
  for (const layout of ['ru', 'de', 'jp']) {
    const file = path.join(work, `xkb-${layout}.zefmap`);
    try {
      execFileSync(zefxkb, ['--layout', layout, file], {stdio: ['ignore', 'ignore', 'pipe']});
      maps['xkb-' + layout] = file;
    } catch (e) {
      console.log(`note: zefxkb cannot compile ${layout}: ${e.stderr}`);
    }
  }
}

// What zefdump --type types for a sequence of chords of scan codes.
function typed(file, chords) {
  const keys = chords.map(c => c.join('+')).join(' ');
  const out = execFileSync(zefdump, ['--type', keys, file], {stdio: ['ignore', 'pipe', 'ignore'],
    maxBuffer: 1 << 26}).toString();
  return out.endsWith('\n') ? out.slice(0, -1) : out;
}

const pages = {};
function pageOf(name) {
  if (!pages[name]) {
    const file = path.join(work, name + '.html');
    fs.writeFileSync(file, execFileSync(zefdump, ['--html', maps[name]],
      {stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 26}));
    pages[name] = file;
  }
  return pages[name];
}

const browser = await launch(chromium);
const page = await browser.newPage();
const errors = [];
page.on('pageerror', e => errors.push(e.message));
// No request leaves the page: it is whole in itself.
const requests = [];
page.on('request', r => { if (!r.url().startsWith('file:') && !r.url().startsWith('data:')) requests.push(r.url()); });
const client = await page.createCDPSession();

async function open(name) {
  await page.goto('file://' + pageOf(name));
  await page.waitForSelector('body[data-ready="true"]');
}
// Each chord's keys pressed in turn and released in the reverse order.
// The events go out one after the other without waiting for each answer:
// the browser handles them in the order sent.
async function send(chords) {
  const sent = [];
  for (const chord of chords) {
    for (const s of chord) sent.push(key(client, byScan.get(s).code, 'rawKeyDown'));
    for (const s of [...chord].reverse()) sent.push(key(client, byScan.get(s).code, 'keyUp'));
  }
  await Promise.all(sent);
}
const pageText = () => page.$eval('#typed', e => e.textContent);
const clear = () => page.click('#clear');
const parse = keys => keys.split(' ').map(c => c.split('+').map(k => {
  if (!byName.has(k)) throw new Error('no key ' + k);
  return byName.get(k).scan;
}));

// The table: what a sequence types on a map, on the page and by zefdump --type.
const cases = [
  ['us', 'leftshift+a b', 'Ab'],
  ['us', 'leftctrl+c leftalt+x', ''],
  ['us', 'rightshift+1 space leftshift+apostrophe', '! "'],
  // de-latin1 has dead keys and no compose line: the usual rules apply.
  ['de-latin1', 'equal e', '\u00e9'],
  ['de-latin1', 'equal space equal equal', "''"],
  ['de-latin1', 'leftshift+equal a grave o', '\u00e0\u00f4'],
  ['de-latin1', 'rightalt+q rightalt+8 102nd leftshift+102nd', '@[<>'],
  ['de-latin1', 'y z leftbrace semicolon minus', 'zyüöß'],
  ['fr-latin1', 'q a w z 1 leftshift+1', 'aqzw&1'],
  ['compose', 'apostrophe e apostrophe leftshift+e', '\u00e9\u00c9'],
  ['compose', 'apostrophe x apostrophe space apostrophe apostrophe', "'x''"],
  ['compose', 'capslock apostrophe e capslock apostrophe a', '\u00c9\u00e1'],
  ['compose', 'leftshift+apostrophe leftctrl+leftalt+f2 f2 x', '"x'],
  ['compose', 'compose a e compose x x compose x e compose apostrophe e', '\u00e6xxe\u00e9'],
  ['jp106', 'yen leftshift+yen ro leftshift+ro', '\\|\\_'],
  ['xkb-de', 'equal e leftshift+equal a grave o rightalt+e rightalt+q', '\u00e9\u00e0\u00f4\u20ac@'],
  ['xkb-ru', 'f leftshift+f q grave', '\u0430\u0410\u0439\u0451'],
];
for (const [name, keys, text] of cases) {
  if (!maps[name]) {
    console.log(`note: ${name} is not installed; its case is left out`);
    continue;
  }
  await open(name);
  const chords = parse(keys);
  await send(chords);
  const onPage = await pageText();
  const byTyping = typed(maps[name], chords);
  check(onPage === text, `${name}: "${keys}": the page typed ${JSON.stringify(onPage)}, not ${JSON.stringify(text)}`);
  check(byTyping === text, `${name}: "${keys}": zefdump --type typed ${JSON.stringify(byTyping)}, not ${JSON.stringify(text)}`);
}

// Every character of a map, typed by its key and the modifiers of its
// combination, then every dead key followed by space and by a letter: the
// page and zefdump --type type the same text.
async function everyCharacter(name) {
  const D = await page.evaluate(() => JSON.parse(document.getElementById('zefmap').textContent));
  // The modifier keys of the map, by the bits their plain record holds.
  const modifiers = D.records.filter(r => r[1] === 0 && (r[4] & 4) && byScan.has(r[0]));
  const chords = [];
  for (const r of D.records) {
    if (!byScan.has(r[0]) || r[2] === 0xffff || (r[4] & (4 | 8))) continue;
    if (modifiers.some(m => m[0] === r[0])) continue;
    const used = [];
    let bits = 0;
    for (const m of modifiers)
      if ((m[5] & r[1]) === m[5] && (bits | m[5]) !== bits) { used.push(m[0]); bits |= m[5]; }
    if (bits !== r[1]) continue; // no keys hold this combination
    const isLock = [0x01000024, 0x01000025, 0x01000026].includes((r[3] & 0xc1ffffff) >>> 0);
    if (isLock) continue;
    chords.push([...used, r[0]]);
    if (r[4] & 1) chords.push([byName.get('space').scan], [...used, r[0]], [byName.get('a').scan]);
  }
  await send(chords);
  const onPage = await pageText();
  const byTyping = typed(maps[name], chords);
  let at = 0;
  while (at < onPage.length && onPage[at] === byTyping[at]) ++at;
  check(onPage === byTyping, `${name}: ${chords.length} chords: the page and zefdump --type part at ` +
    `character ${at}: ${JSON.stringify(onPage.slice(at, at + 12))} against ${JSON.stringify(byTyping.slice(at, at + 12))}`);
  check(onPage.length > 5, `${name}: only ${onPage.length} characters typed`);
  console.log(`${name}: ${chords.length} chords, ${[...onPage].length} characters typed alike`);
}
for (const name of ['de-latin1', 'fr-latin1', 'xkb-ru', 'xkb-de', 'compose']) {
  if (!maps[name]) {
    console.log(`note: ${name} is not there; its characters are left out`);
    continue;
  }
  await open(name);
  await everyCharacter(name);
}

// The layer shown follows the keys held; Caps Lock stays on; the last event.
if (maps['de-latin1']) {
  await open('de-latin1');
  const cap = s => page.$eval(`#keyboard .key[data-scancode="${s}"] .main`, e => e.textContent);
  check(await cap(21) === 'z' && await cap(13) === '\u00b4', 'de-latin1 plain: z, and the dead acute as \u00b4');
  await key(client, 'ShiftLeft', 'rawKeyDown');
  check(await cap(21) === 'Z' && await cap(2) === '!', 'de-latin1 with Shift held: Z and !');
  check(await page.$eval('#layer-name', e => e.textContent) === 'shift', 'the layer is named shift');
  await key(client, 'ShiftLeft', 'keyUp');
  check(await cap(2) === '1', 'Shift let go: 1 again');
  await key(client, 'AltRight', 'rawKeyDown');
  check(await cap(16) === '@', 'de-latin1 with AltGr held: @ on Q');
  await key(client, 'AltRight', 'keyUp');
  // The key pressed lights up while it is down.
  await key(client, 'KeyQ', 'rawKeyDown');
  check(await page.$eval('.key[data-scancode="16"]', e => e.classList.contains('pressed')), 'Q lights up while pressed');
  await key(client, 'KeyQ', 'keyUp');
  check(!await page.$eval('.key[data-scancode="16"]', e => e.classList.contains('pressed')), 'Q is dark again');
  const field = f => page.$eval(`#event td[data-field="${f}"]`, e => e.textContent);
  check(await field('scan-code') === '16 (Q)', 'the last event names scan code 16: ' + await field('scan-code'));
  check((await field('character')).startsWith('U+0071 q'), 'the last event shows its character');
  check((await field('key-code')).includes('0x00000051'), 'the last event shows its key code: ' + await field('key-code'));
  // A click on a drawn Shift holds it, a second lets it go.
  await page.click('.key[data-scancode="42"]');
  check(await cap(21) === 'Z', 'a click on Shift shows the shift layer');
  await page.click('.key[data-scancode="21"]');
  check((await pageText()).endsWith('Z'), 'a click on a key with Shift held types Z');
  await page.click('.key[data-scancode="42"]');
  check(await cap(21) === 'z', 'a second click lets Shift go');
  // Warnings: the marked keys and the lines.
  check(await page.$$eval('#keyboard .key.warned', l => l.length) > 10, 'de-latin1.kmap.gz marks its warned keys');
  check(await page.$$eval('#warnings li', l => l.length) > 10, 'the warning lines are listed');
}

// The search lights every way to type a character: a key, a dead key and a key.
if (maps.compose) {
  await open('compose');
  const cap = s => page.$eval(`#keyboard .key[data-scancode="${s}"] .main`, e => e.textContent);
  await send(parse('capslock'));
  check(await cap(18) === 'E' && await cap(40) === '\u00b4', 'Caps Lock: E on a letter key, the dead acute stays');
  check(await page.$eval('.key[data-scancode="58"]', e => e.classList.contains('locked')), 'Caps Lock is lit');
  await send(parse('capslock'));
  check(await cap(18) === 'e', 'Caps Lock off: e');
  // A key held down repeats what it types; Caps Lock held down toggles once.
  await clear();
  await key(client, 'KeyE', 'rawKeyDown');
  await key(client, 'KeyE', 'rawKeyDown', true);
  await key(client, 'KeyE', 'rawKeyDown', true);
  await key(client, 'KeyE', 'keyUp');
  await key(client, 'CapsLock', 'rawKeyDown');
  await key(client, 'CapsLock', 'rawKeyDown', true);
  await key(client, 'CapsLock', 'keyUp');
  await send(parse('e capslock'));
  check(await pageText() === 'eeeE', 'repeats: ' + JSON.stringify(await pageText()));
  await clear();
  await page.type('#search', '\u00e9');
  const lit = await page.$$eval('#keyboard .key.found, #keyboard .key.found-dead',
    l => l.map(e => e.dataset.scancode + ' ' + e.getAttribute('class')));
  check(lit.includes('18 key found') && lit.includes('40 key dead found-dead'),
    'searching \u00e9 lights the dead acute and E: ' + lit.join(', '));
  const ways = await page.$$eval('#ways li', l => l.map(e => e.textContent));
  check(ways.length === 2 && ways.every(w => w.startsWith('dead 40 (Apostrophe) plain, then 18 (E) ')),
    'two ways to type \u00e9, E plain and E altgr after the dead acute: ' + ways.join('; '));
  check(await page.$eval('#typed', e => e.textContent) === '', 'typing in the search types nothing on the page');
  // The second rule for ' and e is never used: typing takes the first.
  await page.$eval('#search', e => { e.value = ''; });
  await page.type('#search', '\u00e8');
  const none = await page.$$eval('#ways li', l => l.map(e => e.textContent));
  check(none.length === 1 && none[0].startsWith('no way to type U+00E8'), 'no way to type \u00e8: ' + none.join('; '));
  check(await page.$$eval('#compose tbody tr', l => l.length) === 5, 'the compose rules are a table of 5 rows');
  check((await page.$$eval('#warnings li', l => l.map(e => e.textContent))).some(l => l.includes("line 19: ")),
    'the warning of line 19 is listed');
  check(await page.$eval('.key[data-scancode="17"]', e => e.classList.contains('warned')), 'the warned key W is marked');
}

// The SVG picture: its footer, wrapped, stays inside the picture's width.
{
  const lines = ['keycode 30 = a'];
  for (let s = 600; s < 660; ++s) lines.push(`keycode ${s} = b`);
  const kmap = path.join(work, 'far.kmap');
  fs.writeFileSync(kmap, lines.join('\n') + '\n');
  const svgFile = path.join(work, 'far.svg');
  fs.writeFileSync(svgFile, execFileSync(zefdump, ['--svg', kmap], {stdio: ['ignore', 'pipe', 'ignore']}));
  await page.goto('file://' + svgFile);
  const [width, outside] = await page.evaluate(() => {
    const svg = document.documentElement;
    const w = +svg.getAttribute('width'), h = +svg.getAttribute('height');
    return [w, [...svg.querySelectorAll('text')].filter(t => {
      const b = t.getBBox();
      return b.x < 0 || b.x + b.width > w || b.y + b.height > h;
    }).map(t => t.textContent)];
  });
  check(width > 0 && outside.length === 0, 'texts outside the SVG: ' + outside.join(' | '));
}

check(errors.length === 0, 'errors on the page: ' + errors.join('; '));
check(requests.length === 0, 'the page asked the network for: ' + requests.join(', '));
await browser.close();
fs.rmSync(work, {recursive: true, force: true});
console.log(failures ? `${failures} checks failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
