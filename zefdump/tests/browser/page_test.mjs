// zefdump's page in a real browser: keys sent through chromium's input
// pipeline (the DevTools protocol's Input.dispatchKeyEvent, as a keyboard
// would) type on the page what `zefdump --type` types, for a table of cases,
// for every character of real maps and for random key sequences (seeded)
// over the installed console tree and XKB layouts; the search lists what
// `zefdump --how-to-type` lists for every character of a table of maps; the
// Windows form of AltGr; a walk through every control by the keyboard alone;
// axe-core finds no accessibility fault, light and dark; at 390x844,
// 1366x768 and 200 % zoom nothing runs off the page and no label off its key
// (measured from the page's own layout); the SVG's footer stays inside it.
//
//   node page_test.mjs ZEFDUMP [ZEFXKB]
//   ZEFDUMP_PAGE_ALL=1: the random sequences over every map, not a sample
//   ZEFDUMP_PAGE_SHOTS=DIR: the screenshots are kept in DIR
//
// Exits 77 (skipped) when there is no chromium; 1 when a check fails.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {createRequire} from 'node:module';
import {findChromium, launch, key} from './browser.mjs';

const [zefdump, zefxkb] = process.argv.slice(2);
const started = Date.now();
const phase = what => console.log(`${what} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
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
// The page's data: the map's, and what the search and the compose table read.
const pageData = () => page.evaluate(() => Object.assign({},
  ...['zefmap', 'zefmap-search'].map(id => JSON.parse(document.getElementById(id).textContent))));
// The page whole: the list of notes and the compose table, each made when
// it comes near the window, made too.
async function openWhole(name) {
  await open(name);
  const notes = (await pageData()).notes.length;
  await page.$eval('#notes-section', e => e.scrollIntoView());
  await page.waitForFunction(n => document.querySelectorAll('#notes li').length === n, {}, notes);
  await page.$eval('#rules', e => e.scrollIntoView());
  await page.waitForFunction(() => document.getElementById('rule-count').textContent !== '');
  await page.evaluate(() => window.scrollTo(0, 0));
}
// Each chord's keys pressed in turn and released in the reverse order.
// The events go out one after the other without waiting for each answer:
// the browser handles them in the order sent.
// Each event is a tenth of a second after the one before: the page reads a
// left Control followed at once (within 50 ms) by the right Alt as AltGr,
// the Windows form, which these key sequences are not.
let clock = Date.now() / 1000;
async function send(chords) {
  const sent = [];
  for (const chord of chords) {
    for (const s of chord) sent.push(key(client, byScan.get(s).code, 'rawKeyDown', false, clock += 0.1));
    for (const s of [...chord].reverse()) sent.push(key(client, byScan.get(s).code, 'keyUp', false, clock += 0.1));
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
  const D = await pageData();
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

// The Windows form of AltGr: a left Control press and at once the right
// Alt's, both at one time, released in the same order.
async function windowsAltGr(code) {
  const t = clock += 0.1;
  await key(client, 'ControlLeft', 'rawKeyDown', false, t);
  await key(client, 'AltRight', 'rawKeyDown', false, t);
  await key(client, code, 'rawKeyDown', false, clock += 0.1);
  await key(client, code, 'keyUp', false, clock += 0.1);
  await key(client, 'ControlLeft', 'keyUp', false, clock += 0.1);
  await key(client, 'AltRight', 'keyUp', false, clock);
}
for (const [name, code, text] of [['de-latin1', 'KeyQ', '@'], ['xkb-de', 'KeyQ', '@'], ['xkb-de', 'KeyE', '\u20ac']]) {
  if (!maps[name]) continue;
  await open(name);
  await windowsAltGr(code);
  await send(parse('a'));
  check(await pageText() === text + 'a', `${name}: the Windows form of AltGr with ${code} typed ` +
    JSON.stringify(await pageText()) + ', not ' + JSON.stringify(text + 'a'));
}

// Random key sequences, seeded, over the installed console tree and the XKB
// layouts: the page and zefdump --type type the same. A sample of the maps
// unless ZEFDUMP_PAGE_ALL is set.
let seed = 29;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const pick = a => a[Math.floor(random() * a.length)];
const treeMaps = [];
if (fs.existsSync(keymaps))
  for (const dir of fs.readdirSync(keymaps).sort())
    for (const f of fs.readdirSync(path.join(keymaps, dir)).sort())
      if (f.endsWith('.kmap.gz')) treeMaps.push(path.join(keymaps, dir, f));
const layouts = [];
if (zefxkb && fs.existsSync(zefxkb) && fs.existsSync('/usr/share/X11/xkb/symbols'))
  for (const f of fs.readdirSync('/usr/share/X11/xkb/symbols').sort())
    if (/^[a-z]{2,3}$/.test(f)) layouts.push(f);
const all = !!process.env.ZEFDUMP_PAGE_ALL;
const sampled = (list, n) => all ? list : list.filter(() => random() < n / list.length);
let sequences = 0, sequenceMaps = 0;
async function randomSequences(name, file) {
  maps[name] = file;
  try {
    pageOf(name);
  } catch {
    return; // a keymap zefdump refuses (lk201-us includes a file the tree lacks)
  }
  await open(name);
  const D = await pageData();
  const scans = [...new Set(D.records.map(r => r[0]))].filter(s => byScan.has(s) && s !== 15);
  const modifiers = [...new Set(D.records.filter(r => r[6] === 5).map(r => r[0]))].filter(s => byScan.has(s));
  if (!scans.length) return;
  const chords = [];
  for (let i = 0; i < 120; ++i) {
    const chord = [];
    const n = Math.floor(random() * 3);
    for (let m = 0; m < n && modifiers.length; ++m) {
      const s = pick(modifiers);
      if (!chord.includes(s)) chord.push(s);
    }
    const s = pick(scans);
    if (!chord.includes(s)) chord.push(s);
    chords.push(chord);
  }
  await send(chords);
  const onPage = await pageText();
  const byTyping = typed(file, chords);
  ++sequenceMaps;
  sequences += chords.length;
  if (onPage !== byTyping) {
    let at = 0;
    while (at < onPage.length && onPage[at] === byTyping[at]) ++at;
    check(false, `${name}: random keys: the page and zefdump --type part at character ${at}: ` +
      `${JSON.stringify(onPage.slice(at, at + 12))} against ${JSON.stringify(byTyping.slice(at, at + 12))}`);
  }
}
for (const file of sampled(treeMaps, 14))
  await randomSequences('tree-' + path.basename(file), file);
for (const layout of sampled(layouts, 6)) {
  const file = path.join(work, `layout-${layout}.zefmap`);
  try {
    execFileSync(zefxkb, ['--layout', layout, file], {stdio: ['ignore', 'ignore', 'ignore']});
  } catch { continue; }
  await randomSequences('layout-' + layout, file);
}
phase(`random keys: ${sequences} chords on ${sequenceMaps} maps typed alike`);

// The search against zefdump --how-to-type, for every character of a table of
// maps: the same lines, in the same order.
function howToType(file, query) {
  const out = execFileSync(zefdump, ['--how-to-type', query, file], {stdio: ['ignore', 'pipe', 'ignore']}).toString();
  const lines = out.trimEnd().split('\n');
  return lines[0].endsWith(': no way to type it with this map') ? [] : lines.slice(1).map(l => l.slice(2));
}
async function searched(query) {
  return page.evaluate(q => {
    const input = document.getElementById('search');
    input.value = q;
    input.dispatchEvent(new Event('input'));
    return [...document.querySelectorAll('#ways li')].map(e => e.textContent);
  }, query);
}
let searchedCharacters = 0;
for (const name of ['de-latin1', 'fr-latin1', 'fr-latin0', 'compose', 'jp106', 'us', 'xkb-de', 'xkb-jp']) {
  if (name === 'fr-latin0') map('fr-latin0', `${keymaps}/azerty/fr-latin0.kmap.gz`);
  if (!maps[name]) continue;
  await open(name);
  const D = await pageData();
  const characters = new Set([...Object.keys(D.ways).map(Number), ...D.records.map(r => r[2]).filter(c => c !== 0xffff)]);
  let differ = 0;
  for (const c of characters) {
    const query = 'U+' + c.toString(16).toUpperCase().padStart(4, '0');
    const onPage = await searched(query);
    const listed = howToType(maps[name], query);
    ++searchedCharacters;
    if (JSON.stringify(onPage) !== JSON.stringify(listed) && ++differ <= 3)
      check(false, `${name}: ${query}: the search lists ${JSON.stringify(onPage)}, --how-to-type ${JSON.stringify(listed)}`);
  }
  check(differ === 0, `${name}: ${differ} characters searched differ from --how-to-type`);
  // A keysym name and the character itself find the same ways as U+XXXX.
  const named = Object.entries(D.names).slice(0, 5);
  for (const [n, c] of named) {
    const byName = await searched(n), byCharacter = await searched(String.fromCodePoint(c));
    check(JSON.stringify(byName) === JSON.stringify(howToType(maps[name], n)) &&
      JSON.stringify(byCharacter) === JSON.stringify(byName), `${name}: searching ${n} and its character`);
  }
}
phase(`search: ${searchedCharacters} characters listed as --how-to-type lists them`);

phase('the Windows form of AltGr, every character');
// The layer shown follows the keys held; Caps Lock stays on; the last event.
// The page draws the keyboard once a frame: the checks of what it shows wait
// for the next.
const frame = () => page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
const lit = s => frame().then(() => page.$eval(`#keyboard .key[data-scancode="${s}"] .lg.now`, e => e.dataset.t)).catch(() => null);
const mid = s => frame().then(() => page.$eval(`#keyboard .key[data-scancode="${s}"] .mid`, e => e.dataset.t));
if (maps['de-latin1']) {
  await openWhole('de-latin1');
  check(await lit(21) === 'Z' && await lit(13) === '\u00b4', 'de-latin1 plain: Z (the capital stands for z) and the dead acute as \u00b4 are the levels held');
  check(await page.$eval('.key[data-scancode="16"]', e => e.getAttribute('aria-label')) === 'Q: q, Shift Q, AltGr @',
    'Q is named by what it types: ' + await page.$eval('.key[data-scancode="16"]', e => e.getAttribute('aria-label')));
  await key(client, 'ShiftLeft', 'rawKeyDown');
  check(await lit(2) === '!', 'de-latin1 with Shift held: ! lit on key 1');
  check(await page.$eval('#layer-name', e => e.textContent) === 'shift', 'the layer is named shift');
  check(await page.$eval('#layer button[data-bits="1"]', e => e.getAttribute('aria-pressed')) === 'true', 'the Shift button is pressed');
  await key(client, 'ShiftLeft', 'keyUp');
  check(await lit(2) === '1', 'Shift let go: 1 again');
  await key(client, 'AltRight', 'rawKeyDown');
  check(await lit(16) === '@', 'de-latin1 with AltGr held: @ on Q');
  await key(client, 'AltRight', 'keyUp');
  // Under Control, the keys show what they do there, each inside its key.
  await key(client, 'ControlLeft', 'rawKeyDown');
  await new Promise(r => setTimeout(r, 80));
  check(await mid(46) !== '' && await mid(70) !== '', 'under Control, C and Scroll Lock show their Control record: ' +
    await mid(46) + ' / ' + await mid(70));
  await key(client, 'ControlLeft', 'keyUp');
  // The key pressed lights up while it is down.
  await key(client, 'KeyQ', 'rawKeyDown');
  check(await page.$eval('.key[data-scancode="16"]', e => e.classList.contains('pressed')), 'Q lights up while pressed');
  await key(client, 'KeyQ', 'keyUp');
  check(!await page.$eval('.key[data-scancode="16"]', e => e.classList.contains('pressed')), 'Q is dark again');
  const field = f => frame().then(() => page.$eval(`#event td[data-field="${f}"]`, e => e.textContent));
  check(await field('scan-code') === '16 (Q)', 'the last event names scan code 16: ' + await field('scan-code'));
  check((await field('character')).startsWith('U+0071 q'), 'the last event shows its character');
  check((await field('key-code')).includes('0x00000051'), 'the last event shows its key code: ' + await field('key-code'));
  // A click on a drawn Shift holds it, a second lets it go.
  await page.click('.key[data-scancode="42"]');
  check(await lit(2) === '!', 'a click on Shift shows the shift layer');
  await page.click('.key[data-scancode="21"]');
  check((await pageText()).endsWith('Z'), 'a click on a key with Shift held types Z');
  await page.click('.key[data-scancode="42"]');
  check(await lit(2) === '1', 'a second click lets Shift go');
  // Notes: on the page, each on its key.
  check(await page.$$eval('#keyboard .key.warned', l => l.length) > 10, 'de-latin1.kmap.gz marks the keys of its notes');
  check(await page.$$eval('#notes li', l => l.length) > 10, 'the notes are listed');
  check(await page.$eval('#keyboard .key.warned', e => e.getAttribute('aria-label').includes('; note: ')),
    'a key with a note says which note it has');
}

// A zefmap: --check's notes are on its page.
if (maps.compose) {
  const zefmap = path.join(work, 'compose.zefmap');
  execFileSync(path.join(path.dirname(zefdump), '..', 'zefconv', 'zefconv'), [maps.compose, zefmap], {stdio: 'ignore'});
  maps['compose-zefmap'] = zefmap;
  await openWhole('compose-zefmap');
  const notes = await page.$$eval('#notes li', l => l.map(e => e.textContent));
  const checked = execFileSync(zefdump, ['--check', zefmap]).toString().trim().split('\n').filter(Boolean);
  check(notes.length === checked.length && checked.every(l => notes.some(n => l.endsWith(n.replace(/^[^:]*\) ?: /, '')))),
    'the zefmap\'s page has --check\'s notes: ' + JSON.stringify(notes) + ' against ' + JSON.stringify(checked));
}

// The search lights every way to type a character: a key, a dead key and a
// key, Compose and two keys.
if (maps.compose) {
  await open('compose');
  // The table is made when it comes within half a window of the window.
  const [below, rows] = await page.$eval('#rules', e => [e.getBoundingClientRect().top / window.innerHeight,
    document.querySelectorAll('#compose tbody tr').length]);
  check(below > 1.5 ? rows === 0 : rows === 5, `the compose table, ${below.toFixed(2)} windows down, has ${rows} rows`);
  await page.$eval('#rules', e => e.scrollIntoView());
  await page.waitForFunction(() => document.querySelectorAll('#compose tbody tr').length === 5);
  await page.evaluate(() => window.scrollTo(0, 0));
  await send(parse('capslock'));
  check(await lit(18) === 'E' && await page.$eval('.key[data-scancode="58"]', e => e.classList.contains('locked')), 'Caps Lock: E, and Caps Lock lit');
  await send(parse('capslock'));
  // A key held down repeats what it types; Caps Lock held down toggles once.
  await clear();
  await page.focus('#typed');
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
  await page.focus('#search');
  await page.keyboard.type('\u00e9');
  const found = await page.$$eval('#keyboard .key.found, #keyboard .key.found-first',
    l => l.map(e => e.dataset.scancode + ' ' + (e.classList.contains('found') ? 'found' : 'first')));
  check(found.includes('18 found') && found.includes('40 first'), 'searching \u00e9 lights the dead acute and E: ' + found.join(', '));
  check(await pageText() === '', 'typing in the search types nothing on the page');
  const ways = await searched('\u00e6');
  check(ways.length === 1 && ways[0].startsWith('compose key 127 '), 'the Compose way to \u00e6: ' + ways.join('; '));
  const none = await searched('\u00e8');
  check(none.length === 0 && (await page.$eval('#search-status', e => e.textContent)).includes('no way to type'), 'no way to type \u00e8 (its rule is the second for its pair)');
  await page.$eval('#rule-filter', e => { e.value = 'U+00E9'; e.dispatchEvent(new Event('input')); });
  check(await page.$$eval('#compose tbody tr', l => l.length) === 1, 'the filter finds the one rule of \u00e9');
  await page.$eval('#rule-filter', e => { e.value = ''; e.dispatchEvent(new Event('input')); });
  check(await page.$$eval('#compose tbody tr', l => l.length) === 5, 'the compose rules are a table of 5 rows');
  await page.$eval('#notes-section', e => e.scrollIntoView());
  await page.waitForFunction(() => document.querySelectorAll('#notes li').length > 0);
  check((await page.$$eval('#notes li', l => l.map(e => e.textContent))).some(l => l.includes('line 19: ')),
    'the warning of line 19 is listed');
  check(await page.$eval('.key[data-scancode="17"]', e => e.classList.contains('warned')), 'the warned key W is marked');
}

// Keys the map uses that the shape does not draw: drawn below it, lit when
// pressed.
if (maps.us) {
  await open('us');
  const extra = await page.$$eval('#extra .key', l => l.map(e => +e.dataset.scancode));
  check(extra.includes(86), 'us (ANSI) draws key 86 below the keyboard: ' + extra.join(','));
  await key(client, 'IntlBackslash', 'rawKeyDown');
  check(await page.$eval('#extra .key[data-scancode="86"]', e => e.classList.contains('pressed')), 'key 86 lights when pressed');
  await key(client, 'IntlBackslash', 'keyUp');
}

// The keyboard alone: Tab reaches every control in turn, Space and Enter
// press buttons, and keys are taken only in the typing area.
if (maps['de-latin1']) {
  await open('de-latin1');
  await page.evaluate(() => document.activeElement.blur());
  const controls = await page.$$eval('button, input, [tabindex="0"]', l => l.length);
  const reached = new Set();
  for (let i = 0; i < controls + 5; ++i) {
    await page.keyboard.press('Tab');
    const [id, ring] = await page.evaluate(() => {
      const e = document.activeElement;
      if (e === document.body) return ['', true];
      const style = getComputedStyle(e);
      return [e.id || (e.dataset.scancode ? 'key' + e.dataset.scancode : e.textContent),
        style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2 || style.boxShadow !== 'none'];
    });
    if (!id) continue; // past the last control
    reached.add(id);
    check(ring, 'a visible focus ring on ' + id);
  }
  check(reached.size >= controls, `Tab reaches every control: ${reached.size} of ${controls}`);
  await page.focus('#layer button[data-bits="1"]');
  await page.keyboard.press('Space');
  await frame();
  check(await page.$eval('#layer button[data-bits="1"]', e => e.getAttribute('aria-pressed')) === 'true', 'Space presses the Shift button');
  await page.focus('.key[data-scancode="30"]');
  await page.keyboard.press('Enter');
  check(await pageText() === 'A', 'Enter on the drawn key A types A with Shift held: ' + JSON.stringify(await pageText()));
  await page.focus('#clear');
  await page.keyboard.press('Enter');
  check(await pageText() === '', 'Enter on Clear clears');
  await page.focus('#typed');
  await page.keyboard.press('Tab');
  check(await page.evaluate(() => document.activeElement.id) !== 'typed', 'Tab leaves the typing area');
}

phase('layers, notes, search, keys not drawn, the keyboard alone');
// axe-core finds no accessibility fault, light and dark.
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
for (const scheme of ['light', 'dark']) {
  await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
  for (const name of ['de-latin1', 'compose', 'xkb-jp']) {
    if (!maps[name]) continue;
    await openWhole(name);
    await page.evaluate(axeSource);
    const violations = await page.evaluate(async () => (await window.axe.run(document)).violations.map(v =>
      v.id + ': ' + v.nodes.slice(0, 3).map(n => n.target.join(' ')).join(', ')));
    check(violations.length === 0, `axe on ${name}, ${scheme}: ${violations.join('; ')}`);
    if (scheme === 'dark') {
      const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      check(bg === 'rgb(21, 23, 26)', 'the dark scheme follows the system: ' + bg);
    }
  }
}
await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: 'light'}]);

// A phone, a laptop, and the laptop at 200 %: nothing outside the page's
// width but what scrolls sideways inside it, no label outside its key.
const shots = process.env.ZEFDUMP_PAGE_SHOTS || path.join(work, 'shots');
fs.mkdirSync(shots, {recursive: true});
for (const [what, viewport] of [['phone', {width: 390, height: 844, deviceScaleFactor: 1}],
  ['laptop', {width: 1366, height: 768, deviceScaleFactor: 1}],
  ['zoom200', {width: 683, height: 384, deviceScaleFactor: 2}]]) {
  await page.setViewport(viewport);
  for (const scheme of ['light', 'dark']) {
    await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
    for (const name of ['de-latin1', 'xkb-jp', 'compose']) {
      if (!maps[name]) continue;
      await openWhole(name);
      await page.click('.key[data-scancode="13"]');
      const faults = await page.evaluate(() => {
        const width = document.documentElement.clientWidth, out = [];
        if (document.documentElement.scrollWidth > width) out.push('the page is ' + document.documentElement.scrollWidth + ' px wide');
        for (const e of document.body.querySelectorAll('*')) {
          if (e.closest('.scroll') && !e.classList.contains('scroll')) continue;
          const r = e.getBoundingClientRect();
          if (r.width && (r.left < -0.5 || r.right > width + 0.5)) out.push((e.id || e.tagName) + ' from ' + r.left.toFixed(0) + ' to ' + r.right.toFixed(0));
        }
        for (const k of document.querySelectorAll('.key')) {
          const kr = k.getBoundingClientRect();
          for (const l of k.querySelectorAll('.lg, .mid')) {
            if (!l.dataset.t || getComputedStyle(l).visibility === 'hidden') continue;
            const r = l.getBoundingClientRect();
            if (l.scrollWidth > l.clientWidth + 1 || l.scrollHeight > l.clientHeight + 1 || r.left < kr.left - 0.5 ||
                r.right > kr.right + 0.5 || r.top < kr.top - 0.5 || r.bottom > kr.bottom + 0.5)
              out.push('key ' + k.dataset.scancode + ': "' + l.dataset.t + '" overflows');
          }
        }
        return out;
      });
      check(faults.length === 0, `${name} at ${what}, ${scheme}: ${faults.slice(0, 6).join('; ')}`);
      await page.screenshot({path: path.join(shots, `${name}-${what}-${scheme}.png`), fullPage: true});
    }
  }
}
await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: 'light'}]);
phase('axe-core, screenshots at three sizes, light and dark');
await page.setViewport({width: 1340, height: 900, deviceScaleFactor: 1});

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
