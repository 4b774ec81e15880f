'use strict';
// The page's whole script, in a scope of its own.
(() => {
const D = JSON.parse(document.getElementById('zefmap').textContent);
const Shift = 1, IsDead = 1, IsLetter = 2, IsModifier = 4, IsSystem = 8;
const NoChar = 0xffff, Unknown = 0x01ffffff, Shortcut = 0x1c000000; // control, alt, meta bits
const Locks = {0x01000024: 'caps', 0x01000025: 'num', 0x01000026: 'scroll'}, Compose = 0x01001120;
const Words = ['shift', 'altgr', 'control', 'alt', 'shiftl', 'shiftr', 'ctrll', 'ctrlr'];
// KeyboardEvent.code to the evdev scan code of the key in that place.
const Scan = {Escape: 1, Minus: 12, Equal: 13, Backspace: 14, Tab: 15, BracketLeft: 26,
  BracketRight: 27, Enter: 28, ControlLeft: 29, Semicolon: 39, Quote: 40, Backquote: 41,
  ShiftLeft: 42, Backslash: 43, Comma: 51, Period: 52, Slash: 53, ShiftRight: 54,
  NumpadMultiply: 55, AltLeft: 56, Space: 57, CapsLock: 58, NumLock: 69, ScrollLock: 70,
  Numpad7: 71, Numpad8: 72, Numpad9: 73, NumpadSubtract: 74, Numpad4: 75, Numpad5: 76,
  Numpad6: 77, NumpadAdd: 78, Numpad1: 79, Numpad2: 80, Numpad3: 81, Numpad0: 82,
  NumpadDecimal: 83, Lang5: 85, IntlBackslash: 86, F11: 87, F12: 88, IntlRo: 89, Lang3: 90,
  Lang4: 91, Convert: 92, KanaMode: 93, NonConvert: 94, NumpadEnter: 96, ControlRight: 97,
  NumpadDivide: 98, PrintScreen: 99, AltRight: 100, Home: 102, ArrowUp: 103, PageUp: 104,
  ArrowLeft: 105, ArrowRight: 106, End: 107, ArrowDown: 108, PageDown: 109, Insert: 110,
  Delete: 111, AudioVolumeMute: 113, AudioVolumeDown: 114, AudioVolumeUp: 115, Power: 116,
  NumpadEqual: 117, Pause: 119, NumpadComma: 121, Lang1: 122, Lang2: 123, IntlYen: 124,
  MetaLeft: 125, MetaRight: 126, ContextMenu: 127};
'1234567890'.split('').forEach((d, i) => { Scan['Digit' + d] = 2 + i; });
[['QWERTYUIOP', 16], ['ASDFGHJKL', 30], ['ZXCVBNM', 44]].forEach(([row, first]) =>
  row.split('').forEach((l, i) => { Scan['Key' + l] = first + i; }));
for (let i = 1; i <= 24; ++i) Scan['F' + i] = i <= 10 ? 58 + i : i <= 12 ? 76 + i : 170 + i;

// The records by scan code and combination, the first of two for the same.
const records = new Map();
for (const r of D.records) if (!records.has(r[0] * 256 + r[1])) records.set(r[0] * 256 + r[1], r);
const defined = new Set(D.records.map(r => r[0]));
const rules = new Map();
for (const c of D.compose) if (!rules.has(c[0] * 65536 + c[1])) rules.set(c[0] * 65536 + c[1], c[2]);
const bare = r => (r[3] & 0xc1ffffff) >>> 0; // the key code without its modifier bits
// What a press of a key with this record does.
function effect(r) {
  if (r[4] & IsSystem) return 'system';
  if (r[4] & IsModifier) return 'modifier';
  if (Locks[bare(r)]) return 'lock';
  if ((r[4] & IsDead) || bare(r) === Compose) return 'dead';
  if (r[3] !== Unknown && (r[3] & Shortcut)) return 'shortcut';
  return r[2] !== NoChar ? 'character' : 'key';
}

// The keyboard handler, as zefdump --type has it: held modifiers, the locks,
// a dead key waiting (or the character after Compose, which waits as one);
// `latched` holds the modifiers clicked on the page.
class Typist {
  constructor() {
    this.held = new Map(); this.latched = 0; this.locks = {}; this.dead = null; this.composeNext = false;
  }
  combination() { let c = this.latched; for (const b of this.held.values()) c |= b; return c & 255; }
  // The record a press uses: the combination's, else the plain one; with Caps
  // Lock on, a letter's record with Shift toggled where the map has it.
  lookup(scan) {
    let comb = this.combination(), r = records.get(scan * 256 + comb);
    if (!r) { comb = 0; r = records.get(scan * 256); }
    if (r && this.locks.caps && (r[4] & IsLetter)) {
      const t = records.get(scan * 256 + (this.combination() ^ Shift));
      if (t) { r = t; comb = t[1]; }
    }
    return [r, comb];
  }
  press(scan) {
    const state = this.combination(), caps = !!this.locks.caps, [r, comb] = this.lookup(scan);
    const ev = {scan, state, caps, comb, record: r, effect: r ? effect(r) : 'none', text: ''};
    if (!r) return ev;
    if (ev.effect === 'modifier') this.held.set(scan, r[5] & 255);
    else if (ev.effect === 'lock') this.locks[Locks[bare(r)]] = !this.locks[Locks[bare(r)]];
    else if (ev.effect === 'dead') {
      this.composeNext = false;
      if (bare(r) === Compose) this.composeNext = this.dead === null;
      else if (this.dead === null) this.dead = r[2];
      else if (rules.has(this.dead * 65536 + r[2])) { ev.text = String.fromCharCode(rules.get(this.dead * 65536 + r[2])); this.dead = null; }
      else if (r[2] === this.dead) { ev.text = String.fromCharCode(r[2]); this.dead = null; }
      else { ev.text = String.fromCharCode(this.dead); this.dead = r[2]; }
    } else if (ev.effect === 'character' && this.composeNext) {
      // After Compose: the first of the two characters waits.
      this.composeNext = false;
      this.dead = r[2];
      ev.effect = 'dead';
    } else if (ev.effect === 'character') {
      const d = this.dead, c = r[2], k = d * 65536 + c;
      ev.text = d === null ? String.fromCharCode(c) : rules.has(k) ? String.fromCharCode(rules.get(k)) :
        c === 0x20 || c === d ? String.fromCharCode(d) : String.fromCharCode(d, c);
      this.dead = null;
    }
    return ev;
  }
  release(scan) { this.held.delete(scan); }
}

const typist = new Typist();
const $ = id => document.getElementById(id);
const keys = new Map();
document.querySelectorAll('#keyboard .key').forEach(g => keys.set(+g.dataset.scancode, g));
const lockText = l => ['caps', 'num', 'scroll'].filter(k => l[k]).map(k =>
  ', ' + k[0].toUpperCase() + k.slice(1) + ' Lock on').join('');
const comboName = c => c ? Words.filter((w, i) => c & (1 << i)).join('+') : 'plain';
const hex = (v, n) => '0x' + v.toString(16).padStart(n, '0');
const u = c => 'U+' + c.toString(16).toUpperCase().padStart(4, '0');
const keyName = s => s + (D.keyNames[s] ? ' (' + D.keyNames[s] + ')' : '');
const flagWords = f => ['dead', 'letter', 'modifier', 'system'].filter((w, i) => f & (1 << i));
const visible = c => c !== NoChar && !/[\p{C}\p{Z}]/u.test(String.fromCharCode(c));
for (const s of D.warned) if (keys.has(s)) keys.get(s).classList.add('warned');

// Every key with what it types at the layer shown; drawn again only when
// the layer or a lock changes.
let drawn = '';
function draw() {
  const comb = typist.combination();
  const layer = [comb, typist.latched, typist.locks.caps, typist.locks.num, typist.locks.scroll,
                 typist.dead, typist.composeNext, [...typist.held.keys()]].join();
  if (layer === drawn) return;
  drawn = layer;
  for (const [scan, g] of keys) {
    const [r] = typist.lookup(scan);
    const main = g.querySelector('.main');
    g.classList.toggle('undefined', !defined.has(scan));
    g.classList.toggle('modifier', !!r && !!(r[4] & IsModifier));
    g.classList.toggle('dead', !!r && effect(r) === 'dead');
    g.classList.toggle('shortcut', !!r && effect(r) === 'shortcut');
    // Held down, or clicked and held by the page.
    g.classList.toggle('held', typist.held.has(scan) || (!!r && effect(r) === 'modifier' &&
      (r[5] & 255) !== 0 && (typist.latched & r[5]) === (r[5] & 255)));
    g.classList.toggle('locked', !!r && !!typist.locks[Locks[bare(r)]]);
    const text = r ? r[6] : g.dataset.label;
    // A long name goes on two lines, split at its middle space.
    const room = +g.dataset.room, words = text === 'Backspace' ? ['Back', 'space'] : text.split(' ');
    let lines = [text];
    if (words.length > 1 && text.length * 0.62 * 12 > room) {
      const half = Math.ceil(words.length / 2);
      lines = [words.slice(0, half).join(' '), words.slice(half).join(' ')];
    }
    const longest = Math.max(1, ...lines.map(l => [...l].length));
    const size = Math.max(8, Math.min(20, room / (0.62 * longest)));
    main.style.fontSize = size + 'px';
    if (lines.length === 1) main.textContent = text;
    else {
      main.textContent = '';
      lines.forEach((l, i) => {
        const t = main.appendChild(document.createElementNS('http://www.w3.org/2000/svg', 'tspan'));
        t.setAttribute('x', main.getAttribute('x'));
        t.setAttribute('dy', i ? 1.1 * size : -0.5 * size);
        t.textContent = l;
      });
    }
    g.querySelector('title').textContent = keyName(scan) + ': ' +
      (r ? comboName(r[1]) + ' record, ' + (r[2] === NoChar ? 'no character' : u(r[2])) + ', ' +
       D.codeNames[r[3]] : 'no record');
  }
  $('layer-name').textContent = comboName(comb) + lockText(typist.locks) +
    (typist.dead !== null ? ', dead key ' + String.fromCharCode(typist.dead) + ' waiting' : '') +
    (typist.composeNext ? ', Compose waiting for two characters' : '');
  document.querySelectorAll('#layer button[data-bits]').forEach(b =>
    b.classList.toggle('on', (comb & +b.dataset.bits) !== 0));
  $('caps').classList.toggle('on', !!typist.locks.caps);
}

function show(ev) {
  const r = ev.record;
  const rows = [
    ['scan code', keyName(ev.scan)],
    ['state', comboName(ev.state) + (ev.caps ? ', Caps Lock on' : '')],
    ['record', r ? r[0] + ' ' + comboName(r[1]) + ' (' + ev.effect + ')' + (r[4] ? ', ' + flagWords(r[4]).join('+') : '') +
      (r[4] & (IsModifier | IsSystem) ? ', ' + D.specials[(r[4] << 16) | r[5]] : '') : 'none'],
    ['key code', r ? hex(r[3], 8) + ' ' + D.codeNames[r[3]] : '-'],
    ['character', r && r[2] !== NoChar ? u(r[2]) + (visible(r[2]) ? ' ' + String.fromCharCode(r[2]) : '') : '-'],
    ['typed', ev.text ? [...ev.text].map(c => u(c.charCodeAt(0)) + ' ' + c).join(', ') :
      typist.dead !== null ? 'nothing: a dead key waits' : 'nothing']];
  const table = $('event');
  table.textContent = '';
  for (const [k, v] of rows) {
    const tr = table.insertRow();
    tr.insertCell().outerHTML = '<th>' + k + '</th>';
    tr.insertCell().textContent = v;
    tr.lastChild.dataset.field = k.replace(' ', '-');
  }
}

function press(scan) {
  const ev = typist.press(scan);
  $('typed').textContent += ev.text;
  show(ev);
  draw();
}
function release(scan) { typist.release(scan); draw(); }

document.addEventListener('keydown', e => {
  if (e.target === $('search')) return;
  const scan = Scan[e.code];
  if (scan === undefined) return;
  e.preventDefault();
  const g = keys.get(scan);
  if (g) g.classList.add('pressed');
  // Holding a key down repeats what types; the other keys act once.
  const [r] = typist.lookup(scan);
  if (!e.repeat || (r && ['character', 'key', 'shortcut'].includes(effect(r)))) press(scan);
});
document.addEventListener('keyup', e => {
  if (e.target === $('search')) return;
  const scan = Scan[e.code];
  if (scan === undefined) return;
  e.preventDefault();
  const g = keys.get(scan);
  if (g) g.classList.remove('pressed');
  release(scan);
});
window.addEventListener('blur', () => {
  typist.held.clear();
  keys.forEach(g => g.classList.remove('pressed'));
  draw();
});
// A click on a drawn modifier key holds it until the next click; on another key, presses it.
$('keyboard').addEventListener('click', e => {
  const g = e.target.closest('.key');
  if (!g) return;
  const scan = +g.dataset.scancode, [r] = typist.lookup(scan);
  if (r && (r[4] & IsModifier)) { typist.latched ^= r[5]; draw(); }
  else { press(scan); release(scan); }
});
document.querySelectorAll('#layer button[data-bits]').forEach(b => b.addEventListener('click',
  () => { typist.latched ^= +b.dataset.bits; draw(); }));
$('caps').addEventListener('click', () => { typist.locks.caps = !typist.locks.caps; draw(); });
$('clear').addEventListener('click', () => {
  $('typed').textContent = '';
  typist.dead = null;
  typist.composeNext = false;
  draw();
});

// Every way to type a character: keys, and dead keys followed by keys.
function search() {
  keys.forEach(g => g.classList.remove('found', 'found-dead'));
  const list = $('ways');
  list.textContent = '';
  const text = $('search').value;
  if (!text) return;
  const c = text.charCodeAt(0), ways = [];
  const typing = r => r[2] !== NoChar && !(r[3] & Shortcut) && !(r[4] & IsSystem);
  const mark = (s, cls) => { if (keys.has(s)) keys.get(s).classList.add(cls); };
  for (const r of D.records)
    if (typing(r) && !(r[4] & IsDead) && r[2] === c) {
      mark(r[0], 'found');
      ways.push(keyName(r[0]) + ' ' + comboName(r[1]));
    }
  // A rule counts when it is the first for its two characters, as in typing.
  for (const rule of D.compose) {
    if (rule[2] !== c || rules.get(rule[0] * 65536 + rule[1]) !== c) continue;
    const dead = D.records.filter(r => typing(r) && (r[4] & IsDead) && r[2] === rule[0]);
    const next = D.records.filter(r => typing(r) && r[2] === rule[1]);
    for (const d of dead)
      for (const n of next.slice(0, 2)) {
        mark(d[0], 'found-dead');
        mark(n[0], 'found');
        ways.push('dead ' + keyName(d[0]) + ' ' + comboName(d[1]) + ', then ' + keyName(n[0]) +
                  ' ' + comboName(n[1]));
      }
  }
  if (!ways.length) ways.push('no way to type ' + u(c) + ' on this map');
  for (const w of ways.slice(0, 200)) list.appendChild(document.createElement('li')).textContent = w;
  if (ways.length > 200) list.appendChild(document.createElement('li')).textContent =
    'and ' + (ways.length - 200) + ' more ways';
}
$('search').addEventListener('input', search);

const warnings = $('warnings');
if (D.warnings.length) for (const w of D.warnings) warnings.appendChild(document.createElement('li')).textContent = w;
else warnings.appendChild(document.createElement('li')).textContent = 'none';
draw();
$('typed').focus();
document.body.dataset.ready = 'true';
})();
