'use strict';
// zefdump's page. It types by lookups in the data zefdump wrote into the page
// from its keyboard model: the record each key uses in each state, what each
// press does to what waits, the ways to type each character. Nothing here
// decides what a key does; this script only keeps the state (keys held,
// locks, what waits), draws it and finds the entries.
(() => {
  const D = JSON.parse(document.getElementById('zefmap').textContent);
  const $ = id => document.getElementById(id);
  // What only the search and the compose table read (the ways to type each
  // character, the keysym names, the rules), read when they first need it.
  // It comes after this script, so what needs it waits until the page is read
  // whole.
  let searchData = null;
  const S = () => searchData || (searchData = JSON.parse($('zefmap-search').textContent));
  const whenRead = f => () => {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', f, {once: true});
    else f();
  };
  const NoChar = 0xffff, ComposeWaiting = 0x20000;
  const Effect = {None: 0, Character: 1, Key: 2, Shortcut: 3, Dead: 4, Modifier: 5, Lock: 6, System: 7};
  const EffectWords = ['none', 'character', 'key', 'shortcut', 'dead key', 'modifier', 'lock', 'system'];
  const LockNames = [null, 'caps', 'num', 'scroll'];
  // A record: scan code, combination, character, key code, flags, special,
  // effect, lock, press, cap text.
  const [COMB, CHAR, CODE, SPECIAL, EFFECT, LOCK, PRESS, CAP] = [1, 2, 3, 5, 6, 7, 8, 9];
  const Bits = [['Shift', 1], ['AltGr', 2], ['Control', 4], ['Alt', 8], ['ShiftL', 16], ['ShiftR', 32],
    ['CtrlL', 64], ['CtrlR', 128]];
  // KeyboardEvent.code, the browser's name of a key's place, to the evdev
  // scan code of the key in that place.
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

  const u = c => 'U+' + c.toString(16).toUpperCase().padStart(4, '0');
  const visible = c => c !== NoChar && !/[\p{C}\p{Z}]/u.test(String.fromCodePoint(c));
  const glyphOf = c => visible(c) ? (/\p{M}/u.test(String.fromCodePoint(c)) ? '\u25cc' : '') +
    String.fromCodePoint(c) : '';
  const charText = c => u(c) + (visible(c) ? ' ' + glyphOf(c) : '');
  const keyText = s => D.keyNames[s] || String(s);

  // The step a press makes from what waits: the entry the model gave for
  // it, else what waits is typed and the press acts as with nothing waiting.
  function step(waiting, id) {
    if (waiting.composeNext || waiting.dead !== NoChar) {
      const entries = D.after[waiting.composeNext ? ComposeWaiting : waiting.dead];
      if (entries && entries[id]) return entries[id];
    }
    const fresh = D.fresh[id];
    if (waiting.dead === NoChar || waiting.composeNext) return fresh;
    return [String.fromCharCode(waiting.dead) + fresh[0], fresh[1], fresh[2], fresh[3]];
  }

  // The state of the keyboard handler: modifier keys held (with the bits
  // each added at its press), the locks, what waits.
  class Typist {
    constructor() { this.reset(); }
    reset() {
      this.held = new Map();
      this.locks = {caps: false, num: false, scroll: false};
      this.waiting = {dead: NoChar, composeNext: false};
    }
    combination() { let c = 0; for (const b of this.held.values()) c |= b; return c & 255; }
    // The record a press of the key uses now, as the model looked it up.
    record(scan, comb = this.combination(), caps = this.locks.caps) {
      const k = D.keys[scan];
      if (!k) return null;
      const other = k[1][comb * 2 + (caps ? 1 : 0)];
      const at = other === undefined ? k[0] : other;
      return at < 0 ? null : D.records[at];
    }
    press(scan, repeat = false) {
      const ev = {scan, state: this.combination(), locks: {...this.locks}, record: this.record(scan),
        effect: Effect.None, text: ''};
      const r = ev.record;
      if (!r || (repeat && !D.repeats.includes(r[EFFECT]))) return ev;
      ev.effect = r[EFFECT];
      if (r[EFFECT] === Effect.Modifier) this.held.set(scan, r[SPECIAL] & 255);
      else if (r[EFFECT] === Effect.Lock) this.locks[LockNames[r[LOCK]]] = !this.locks[LockNames[r[LOCK]]];
      else if (r[PRESS] >= 0) {
        const s = step(this.waiting, r[PRESS]);
        ev.text = s[0];
        this.waiting = {dead: s[1], composeNext: !!s[2]};
        ev.effect = s[3];
      }
      return ev;
    }
    release(scan) { return this.held.delete(scan); }
  }

  const typist = new Typist();
  const typed = $('typed');
  const keys = new Map(); // scan code to its drawn buttons (the shape's, or the row below)
  // Of each button: its legends and their levels, its middle (its text and
  // scale as drawn), where each level shows, the level emphasised.
  const pieces = new Map();
  // (And the classes of its state it has, as bits of Looks: zefdump writes
  // none of them.)
  for (const b of document.querySelectorAll('.key')) {
    const s = +b.getAttribute('data-scancode');
    if (!keys.has(s)) keys.set(s, []);
    keys.get(s).push(b);
    const legends = [], levels = [];
    let mid = null;
    for (let c = b.firstElementChild; c; c = c.nextElementSibling) {
      if (c.className === 'mid') mid = c;
      else {
        legends.push(c);
        levels.push(+c.getAttribute('data-level'));
      }
    }
    pieces.set(b, {legends, levels, mid, text: mid.getAttribute('data-t'), k: 1, two: false,
      at: b.getAttribute('data-at').split(',').map(Number), width: +b.getAttribute('data-width'), level: -1,
      look: 0});
  }
  const eachKey = (s, f) => (keys.get(s) || []).forEach(f);
  const comboName = c => D.comboNames[c];
  const lockText = l => ['caps', 'num', 'scroll'].filter(k => l[k]).map(k =>
    ', ' + k[0].toUpperCase() + k.slice(1) + ' Lock on').join('');

  // Notes: each on the page, and on the key it is about.
  const notesOf = new Map();
  for (const [s, text] of D.notes) {
    if (!s) continue;
    if (!notesOf.has(s)) notesOf.set(s, []);
    notesOf.get(s).push(text);
  }
  for (const [s, texts] of notesOf)
    eachKey(s, b => {
      b.classList.add('warned');
      b.setAttribute('aria-label', b.getAttribute('aria-label') + '; note: ' + texts.join('; '));
      b.title = texts.join('\n');
    });

  // The layer buttons: each holds the map's own keys for its modifier.
  const layerButtons = [];
  for (const [word, bit] of Bits) {
    if (!D.layerKeys[bit]) continue;
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = word;
    b.setAttribute('aria-pressed', 'false');
    b.dataset.bits = bit;
    b.addEventListener('click', () => {
      const chord = D.layerKeys[bit];
      if (chord.every(s => typist.held.has(s))) [...chord].reverse().forEach(s => release(s));
      else chord.forEach(s => { if (!typist.held.has(s)) press(s); });
      typed.focus();
    });
    $('layer').appendChild(b);
    layerButtons.push(b);
  }
  if (D.records.some(r => LockNames[r[LOCK]] === 'caps')) {
    const b = document.createElement('button');
    b.type = 'button';
    b.id = 'caps';
    b.textContent = 'Caps Lock';
    b.setAttribute('aria-pressed', 'false');
    b.addEventListener('click', () => { typist.locks.caps = !typist.locks.caps; later(); typed.focus(); });
    $('layer').appendChild(b);
  }

  // A label that fits its key: one line, or two at a space or '+', smaller
  // for a long one. Every label has the size of the legends, and a long one
  // is scaled down (laid out that much wider, then drawn smaller): each size
  // of a font would cost the browser a look-up when the page opens.
  // (The texts on the keys are the style's content, from data-t: the
  // key's name says what it types in words.)
  // (The page comes with each middle empty, unscaled, on one line.)
  const LabelSize = 0.3;
  function scale(p, k) {
    if (k === p.k) return;
    p.k = k;
    p.mid.style.setProperty('--k', k);
    p.mid.style.scale = k < 1 ? String(k) : '';
  }
  function fit(p, text) {
    p.text = text;
    p.mid.setAttribute('data-t', text);
    const n = [...text].length;
    const parts = text.split(/(?<=[ +])/);
    const lines = n > 6 && parts.length > 1 ? 2 : 1;
    const longest = lines === 2 ? Math.max(...parts.map(q => [...q].length), Math.ceil(n / 2)) : n;
    scale(p, Math.max(0.12, Math.min(LabelSize, (p.width - 0.14) / (0.75 * Math.max(1, longest)))) / LabelSize);
    if (p.two !== (lines === 2)) p.mid.classList.toggle('two', p.two = lines === 2);
  }
  // Then each that is still too wide for its key is made as small as fits:
  // all are measured first, then changed. (An empty one fits.)
  function shrink(fitted) {
    const wide = fitted.filter(p => p.text).map(p => [p, p.mid.scrollWidth > p.mid.clientWidth + 0.5 ?
      p.mid.clientWidth / p.mid.scrollWidth : 1]);
    for (const [p, f] of wide) if (f < 1) scale(p, p.k * f * 0.95);
  }

  // Every key as the state shows it: the level held emphasised among its
  // legends, or in the middle where the legends do not show it.
  let drawn = '';
  const Looks = ['modifier', 'dead', 'shortcut', 'held', 'locked', 'other'];
  function draw() {
    const comb = typist.combination();
    const state = [comb, typist.locks.caps, typist.locks.num, typist.locks.scroll,
      typist.waiting.dead, typist.waiting.composeNext, [...typist.held.keys()]].join();
    if (state === drawn) return;
    drawn = state;
    const fitted = [];
    for (const [s, buttons] of keys) {
      const r = typist.record(s);
      for (const b of buttons) {
        const p = pieces.get(b);
        const level = r && r[COMB] < 4 ? p.at[r[COMB]] : -1;
        const effect = r ? r[EFFECT] : Effect.None;
        let look = (effect === Effect.Modifier ? 1 : 0) | (effect === Effect.Dead ? 2 : 0) |
          (effect === Effect.Shortcut ? 4 : 0) | (typist.held.has(s) ? 8 : 0) |
          (effect === Effect.Lock && typist.locks[LockNames[r[LOCK]]] ? 16 : 0);
        if (level !== p.level) {
          p.legends.forEach((l, i) => {
            if (p.levels[i] === level || p.levels[i] === p.level) l.classList.toggle('now', p.levels[i] === level);
          });
          p.level = level;
        }
        const text = !r ? (p.legends.length ? '' : b.getAttribute('data-label')) : level >= 0 ? '' : r[CAP];
        if (p.legends.length > 0 && text) look |= 32;
        // (Only the classes that change are touched.)
        if (look !== p.look) {
          Looks.forEach((c, i) => { if ((look ^ p.look) & (1 << i)) b.classList.toggle(c, !!(look & (1 << i))); });
          p.look = look;
        }
        if (text !== p.text) {
          fit(p, text);
          fitted.push(p);
        }
      }
    }
    shrink(fitted);
    const w = typist.waiting;
    $('layer-name').textContent = comboName(comb) + lockText(typist.locks) +
      (w.dead !== NoChar ? ', ' + charText(w.dead) + ' waiting' : '') +
      (w.composeNext ? ', Compose waiting for two characters' : '');
    for (const b of layerButtons)
      b.setAttribute('aria-pressed', String(D.layerKeys[b.dataset.bits].every(s => typist.held.has(s))));
    if ($('caps')) $('caps').setAttribute('aria-pressed', String(typist.locks.caps));
  }

  function show(ev) {
    const r = ev.record;
    const rows = [
      ['scan code', keyText(ev.scan)],
      ['state', comboName(ev.state) + lockText(ev.locks)],
      ['record', r ? comboName(r[COMB]) + ' (' + EffectWords[r[EFFECT]] + ')' : 'none'],
      ['key code', r ? '0x' + r[CODE].toString(16).padStart(8, '0') + ' ' + D.codeNames[r[CODE]] : '-'],
      ['character', r && r[CHAR] !== NoChar ? charText(r[CHAR]) : '-'],
      ['typed', ev.text ? [...ev.text].map(c => charText(c.codePointAt(0))).join(', ') :
        typist.waiting.dead !== NoChar || typist.waiting.composeNext ? 'nothing: it waits for the next key' : 'nothing']];
    const body = $('event').tBodies[0];
    body.textContent = '';
    for (const [k, v] of rows) {
      const tr = body.insertRow();
      const th = document.createElement('th');
      th.scope = 'row';
      th.textContent = k;
      tr.appendChild(th);
      const td = tr.insertCell();
      td.textContent = v;
      td.dataset.field = k.replace(' ', '-');
    }
  }

  // The text shows at once; the keyboard and the last event are drawn once
  // a frame, however many keys came in it.
  let frame = 0, last = null;
  function later() {
    if (frame) return;
    frame = window.requestAnimationFrame(() => {
      frame = 0;
      if (last) show(last);
      last = null;
      draw();
    });
  }
  function press(scan, repeat = false) {
    const ev = typist.press(scan, repeat);
    if (ev.text) typed.append(ev.text);
    last = ev;
    later();
  }
  function release(scan) { typist.release(scan); later(); }
  // The keys down on the real keyboard; those clicked on the page stay held.
  const physical = new Set();
  function releaseAll() {
    for (const s of physical) up(s);
  }

  // Keys are taken only while the typing area has the focus; Tab and
  // Shift+Tab leave it as anywhere. AltGr as some systems send it, a left
  // Control press followed at once by the right Alt, is the right Alt alone.
  let pendingControl = null, windowsAltGr = null;
  function down(scan, repeat) {
    physical.add(scan);
    eachKey(scan, b => b.classList.add('pressed'));
    press(scan, repeat);
  }
  function up(scan) {
    physical.delete(scan);
    eachKey(scan, b => b.classList.remove('pressed'));
    release(scan);
  }
  function flushControl() {
    if (!pendingControl) return;
    clearTimeout(pendingControl.timer);
    pendingControl = null;
    down(29, false);
  }
  typed.addEventListener('keydown', e => {
    if (e.code === 'Tab') { flushControl(); return; }
    const scan = Scan[e.code];
    if (scan === undefined) return;
    e.preventDefault();
    if (e.code === 'ControlLeft' && windowsAltGr) return; // its repeats
    if (e.code === 'ControlLeft' && !e.repeat) {
      flushControl();
      pendingControl = {time: e.timeStamp, timer: setTimeout(flushControl, 50)};
      return;
    }
    if (pendingControl && e.code === 'AltRight' && e.timeStamp - pendingControl.time < 50) {
      clearTimeout(pendingControl.timer);
      pendingControl = null;
      windowsAltGr = {controlUp: false, altUp: false};
    } else flushControl();
    down(scan, e.repeat);
  });
  typed.addEventListener('keyup', e => {
    const scan = Scan[e.code];
    if (scan === undefined || e.code === 'Tab') return;
    e.preventDefault();
    if (e.code === 'ControlLeft' && windowsAltGr) {
      windowsAltGr.controlUp = true;
      if (windowsAltGr.altUp) windowsAltGr = null;
      return;
    }
    flushControl();
    if (e.code === 'AltRight' && windowsAltGr) {
      windowsAltGr.altUp = true;
      if (windowsAltGr.controlUp) windowsAltGr = null;
    }
    up(scan);
  });
  typed.addEventListener('blur', () => {
    flushControl();
    windowsAltGr = null;
    releaseAll();
  });

  // A click (or Enter or Space) on a drawn key: a modifier is held until the
  // next one; another key is pressed and let go.
  document.querySelectorAll('.key').forEach(b => b.addEventListener('click', () => {
    const scan = +b.dataset.scancode, r = typist.record(scan);
    if (r && r[EFFECT] === Effect.Modifier && typist.held.has(scan)) release(scan);
    else if (r && r[EFFECT] === Effect.Modifier) press(scan);
    else { press(scan); release(scan); }
  }));
  $('clear').addEventListener('click', () => {
    typed.textContent = '';
    typist.waiting = {dead: NoChar, composeNext: false};
    later();
  });

  // A character as the search and the filter take it: itself, U+XXXX, or a
  // keysym name.
  function characterOf(text) {
    if (/^[Uu]\+[0-9A-Fa-f]{1,6}$/.test(text)) return parseInt(text.slice(2), 16);
    if ([...text].length === 1) return text.codePointAt(0);
    return Object.prototype.hasOwnProperty.call(S().names, text) ? S().names[text] : null;
  }
  // A key of a way: the index of its scan code and combinations.
  const keyWords = i => {
    const k = S().wayKeys[i];
    return 'key ' + keyText(k[0]) + ' with ' + k.slice(1).map(comboName).join(', ');
  };
  function wayText(w) {
    if (w[0] === 0) return keyWords(w[1]);
    if (w[0] === 1) return 'dead ' + keyWords(w[2]) + ' (' + D.codeNames[w[1]] + '), then ' + keyWords(w[3]);
    return 'compose ' + keyWords(w[1]) + ', then ' + keyWords(w[2]) + ', then ' + keyWords(w[3]);
  }
  // Every way to type a character, as zefdump --how-to-type lists them, lit
  // on the keys: the last key of a way, and the keys before it.
  function search() {
    keys.forEach(bs => bs.forEach(b => b.classList.remove('found', 'found-first')));
    const list = $('ways');
    list.textContent = '';
    const text = $('search').value.trim();
    const status = $('search-status');
    if (!text) { status.textContent = 'Every way to type it is listed here and lit on the keyboard.'; return; }
    const c = characterOf(text);
    if (c === null) { status.textContent = '"' + text + '" is neither one character, U+XXXX, nor a keysym name of a character this map types.'; return; }
    const entry = S().ways[c];
    const heading = charText(c);
    if (!entry) { status.textContent = heading + ': no way to type it with this map'; return; }
    const ways = entry.slice(1);
    status.textContent = heading + ': ' + ways.length + (ways.length === 1 ? ' way' : ' ways');
    for (const w of ways) {
      const ks = w[0] === 1 ? w.slice(2) : w.slice(1);
      ks.forEach((k, i) => eachKey(S().wayKeys[k][0], b => b.classList.add(i === ks.length - 1 ? 'found' : 'found-first')));
      list.appendChild(document.createElement('li')).textContent = wayText(w);
    }
    if (entry[0]) list.appendChild(document.createElement('li')).textContent = '(more ways not listed: at most 1000 are)';
  }
  $('search').addEventListener('input', whenRead(search));

  // What is made only when it comes within half a window of the window (or
  // the page is printed): the list of notes, the compose table.
  function whenNear(id, make) {
    let made = false;
    const once = () => {
      if (!made) make();
      made = true;
    };
    const near = new window.IntersectionObserver(entries => {
      if (!entries.some(e => e.isIntersecting)) return;
      near.disconnect();
      once();
    }, {rootMargin: '50% 0px'});
    near.observe($(id));
    window.addEventListener('beforeprint', once);
  }

  // The notes and their counts.
  {
    whenNear('notes-section', () => {
      const list = $('notes');
      for (const [s, text] of D.notes)
        list.appendChild(document.createElement('li')).textContent = (s ? keyText(s) + ': ' : '') + text;
    });
    const checks = D.notes.filter(n => !n[2]).length;
    const rimmed = [...notesOf.keys()].filter(s => keys.has(s)).length;
    $('notes-summary').textContent = (D.notes.length ? D.notes.length + (D.notes.length === 1 ? ' note' : ' notes') +
      ' (' + checks + ' from the checks of zefdump --check' + (D.source ? ', ' + (D.notes.length - checks) +
      ' warnings of the keymap reader' : '') + '); ' + rimmed + (rimmed === 1 ? ' key has' : ' keys have') +
      ' a dashed rim, and its note in its name.' : 'zefdump --check notes nothing on this map.');
  }

  // The compose rules, filtered: a character, U+XXXX or a keysym name
  // matches the rules it is in; a few hundred rows are shown at a time,
  // from when the table comes near the window or is filtered.
  const MaxRows = 200;
  let rulesShown = false;
  function rules() {
    rulesShown = true;
    const compose = S().compose;
    const text = $('rule-filter').value.trim();
    const c = text ? characterOf(text) : null;
    const body = $('compose').tBodies[0];
    body.textContent = '';
    const matching = text ? compose.filter(r => r.includes(c)) : compose;
    for (const r of matching.slice(0, MaxRows)) {
      const tr = body.insertRow();
      for (const v of r) tr.insertCell().textContent = charText(v);
    }
    $('rule-count').textContent = !compose.length ? 'The map has no compose rules.' :
      (text && c === null ? 'No such character. ' : '') + 'Showing ' + Math.min(MaxRows, matching.length) +
      ' of ' + matching.length + (text ? ' matching rules (' + compose.length + ' in all).' : ' rules.');
    $('compose').hidden = !matching.length;
  }
  $('rule-filter').addEventListener('input', whenRead(rules));
  whenNear('rules', whenRead(() => { if (!rulesShown) rules(); }));

  draw();
  typed.focus();
  document.body.dataset.ready = 'true';
})();
