/*
 * Builds one self-contained HTML page in which a map can be looked at and typed with. The C++ side
 * writes the fixed parts: a keyboard as SVG, the compose table, the headings, and the map's
 * records and rules as one JSON object. The script at the end of the page parses that object,
 * fills in the caps for the layer shown, and follows key presses and searches without asking the
 * program again. The two sides meet only through element ids, class names, data attributes and the
 * positions of numbers in the JSON arrays, so a change to one of these has to be made on both
 * sides. Text goes through markupText where it stands in markup and through jsonString where it
 * stands in the JSON.
 */
#include "html.h"

#include "markup.h"
#include "names.h"

#include <map>
#include <set>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

// SVG user units per key unit: the layout gives places and sizes in key widths, and everything
// drawn is multiplied by this. A key at x 2 with width 1.5 spans 112 to 196.
constexpr double Unit = 56;
// In user units, not key units. It is handed to capOutline and also taken off both sides of the
// width left for a cap's text, so that the text fits the outline.
constexpr double Gap = 2;

// A JSON string that can stand inside a script element: no '<' (so no
// "</script>"), no line separators, invalid UTF-8 as U+FFFD.
std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        // The first byte of the sequence. The tests against quotes, backslash, control characters
        // and markup signs can use it alone, because every byte of a multi-byte UTF-8 sequence is
        // 0x80 or more; only the two line separators need the decoded value.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0;
        const std::size_t length = decodeUtf8(text, i, code);
        // A length of zero means that no valid sequence starts here. One byte is skipped, so the
        // loop moves on and decoding starts afresh at the next byte; a run of bad bytes may give
        // several replacement characters.
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        // Room for a backslash, the letter u, four digits and the final zero, seven bytes in all.
        // Four digits are enough because the largest code that reaches the escape is 0x2029.
        char hex[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || code == 0x2028 ||
                   code == 0x2029) {
            // The escape hides the sign from the HTML parser, while JSON.parse gives it back
            // unchanged: a less-than sign, 0x3c, is written with the digits 003c.
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(code));
            out += hex;
        } else {
            // Other characters stay as raw UTF-8, which the page can carry because its head
            // declares that encoding.
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out + "\"";
}

std::string number(double value)
{
    // The %g format gives at most six significant digits and drops trailing zeros, which keeps the
    // SVG short: 1.5 * 56 comes out as 84, and 0.25 stays 0.25. The longest such text, with sign
    // and exponent, is far below 32 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string baseName(const std::string &name)
{
    // This name stands for the input stream and is no path, so it is replaced by words before any
    // slash is looked for.
    if (name == StandardInputName)
        return "standard input";
    const std::size_t slash = name.find_last_of('/');
    // The part after the last slash, so "maps/a.map" gives "a.map". A name without a slash, or one
    // that ends in a slash, is kept whole; cutting the latter would leave an empty title.
    return slash == std::string::npos || slash + 1 == name.size() ? name : name.substr(slash + 1);
}

// What a key shows for one of its records: the character, or else the name
// printed on such keys.
std::string capText(const Mapping &m)
{
    // The text is computed here and stored with each record, so the script needs no naming rules
    // of its own. The record is passed to capLabel along with the key, unlike in keyboardSvg,
    // where the label has to serve for a key without a record.
    std::string text = capGlyph(m);
    return text.empty() ? capLabel(m.keycode, &m) : text;
}

// The map's tables as one JSON object, for the page's script.
std::string tablesJson(const LoadedMap &map, Geometry geometry, const std::string &title,
                       const std::vector<std::string> &warnings)
{
    // The member names are the ones the script reads from its parsed object. Records and rules are
    // arrays without names, which keeps a large map compact but makes the order of their items
    // part of the contract.
    std::string out = "{\"title\":" + jsonString(title) +
                      ",\"geometry\":" + jsonString(geometryName(geometry)) + ",\"records\":[";
    // Each distinct key code and each distinct flags and special pair is named once and looked up
    // by number in the script, instead of repeating the name in every record. The ordered maps
    // also make the output the same on every run.
    std::map<std::uint32_t, std::string> codeNames;
    std::map<std::uint32_t, std::string> specials;
    // True until the first item of the current list is written, and set again before each new
    // list. The comma goes in front of every later item, since JSON allows none after the last
    // one.
    bool first = true;
    // Records keep their table order and repeats are written too. The script relies on this: it
    // uses the first record for a key and combination and ignores later ones when typing.
    for (const Mapping &m : map.tables.keymap) {
        out += first ? "[" : ",[";
        first = false;
        // The script reads these by position: r[0] scan code, r[1] combination, r[2] character,
        // r[3] key code, r[4] flags, r[5] special value, r[6] the text for the cap. A new field
        // belongs at the end, or every index in the script shifts.
        out += std::to_string(m.keycode) + "," + std::to_string(m.modifiers) + "," +
               std::to_string(m.unicode) + "," + std::to_string(m.zefcode) + "," +
               std::to_string(m.flags) + "," + std::to_string(m.special) + "," +
               jsonString(capText(m)) + "]";
        if (!codeNames.count(m.zefcode))
            codeNames[m.zefcode] = keyCodeText(m.zefcode);
        // Flags and special value packed into one number, because the name depends on both. The
        // script forms the same number to find it: flags 4 with special value 2 give 4 * 65536 + 2
        // = 262146.
        const std::uint32_t special = (std::uint32_t{m.flags} << 16) | m.special;
        if (!specials.count(special))
            specials[special] = specialText(m.flags, m.special);
    }
    out += "],\"compose\":[";
    first = true;
    // The order matters here as well: of two rules for the same pair of characters the script
    // types with the first, and its search skips a later one that gives another result.
    for (const Composing &c : map.tables.keycompose) {
        out += (first ? "[" : ",[") + std::to_string(c.first) + "," + std::to_string(c.second) +
               "," + std::to_string(c.result) + "]";
        first = false;
    }
    out += "],\"codeNames\":{";
    first = true;
    for (const auto &[code, name] : codeNames) {
        // The quotes around the number are needed because JSON object keys are strings. The script
        // can still index with a plain number, which JavaScript turns into the same decimal text.
        out += (first ? "\"" : ",\"") + std::to_string(code) + "\":" + jsonString(name);
        first = false;
    }
    out += "},\"specials\":{";
    first = true;
    for (const auto &[code, name] : specials) {
        out += (first ? "\"" : ",\"") + std::to_string(code) + "\":" + jsonString(name);
        first = false;
    }
    out += "},\"keyNames\":{";
    first = true;
    // Keys from both sides are wanted: the map may have records for keys that this shape does not
    // draw, and the shape may draw keys for which the map has no record. The set names a key found
    // in both just once.
    std::set<std::uint16_t> scancodes;
    for (const Mapping &m : map.tables.keymap)
        scancodes.insert(m.keycode);
    for (const KeyPlace &p : keyboardLayout(geometry))
        scancodes.insert(p.scancode);
    for (std::uint16_t s : scancodes) {
        // A key without a name is left out of the object, and the script then shows its bare scan
        // code.
        if (const char *name = pcKeyName(s)) {
            out += (first ? "\"" : ",\"") + std::to_string(s) + "\":" + jsonString(name);
            first = false;
        }
    }
    out += "},\"warned\":[";
    first = true;
    for (std::uint16_t s : map.warnedScanCodes) {
        out += (first ? "" : ",") + std::to_string(s);
        first = false;
    }
    out += "],\"warnings\":[";
    first = true;
    for (const std::string &line : warnings) {
        // A copy, since the caller's lines are const. Line ends at the back are cut off because
        // each warning becomes one list item; breaks inside the text are kept, escaped by
        // jsonString.
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        out += (first ? "" : ",") + jsonString(text);
        first = false;
    }
    return out + "]}";
}

// The keyboard: a cap for every key of the shape, its texts filled in by the
// script for the layer shown.
std::string keyboardSvg(Geometry geometry, const std::vector<std::uint16_t> &warned)
{
    const std::set<std::uint16_t> warnedSet(warned.begin(), warned.end());
    const std::vector<KeyPlace> &layout = keyboardLayout(geometry);
    // The far edges of the whole keyboard in key units, taken as the maximum over all keys so that
    // neither row lengths nor the order of the layout matter. The view box starts at 0, so key
    // places are expected not to be negative. A layout 15 wide gives a view box 840 wide.
    double width = 0;
    double height = 0;
    for (const KeyPlace &p : layout) {
        width = std::max(width, p.x + p.width);
        height = std::max(height, p.y + p.height);
    }
    std::string out = "<svg id=\"keyboard\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      number(width * Unit) + " " + number(height * Unit) +
                      "\" role=\"img\" aria-label=\"keyboard\">\n";
    for (const KeyPlace &p : layout) {
        // Where the cap's text goes: the middle of the key, or of the lower,
        // narrower part of a two-row Enter.
        double cx = (p.x + p.width / 2) * Unit;
        // This is the centre of the cap, not yet the baseline of the text; the baseline is put 7
        // units lower when the text element is written, because SVG places text by its baseline.
        double cy = (p.y + p.height / 2) * Unit;
        // The width the text may take, in user units: a key one unit wide leaves 56 - 4 - 8 = 44.
        // The script divides this by the estimated width of the longest line to choose the font
        // size, so 44 allows four characters at about 17.7 pixels, and one character stops at the
        // upper limit of 20.
        double room = p.width * Unit - 2 * Gap - 8;
        // Scan code 28 is Enter, and a height over 1 marks the two-row form. Its lower part begins
        // a quarter unit further right, so centre and room are worked out from the remaining
        // width: at x 13.5 and width 1.5 the centre is 14.375 * 56 = 805 instead of 798, and the
        // room 58 instead of 72.
        if (p.scancode == 28 && p.height > 1) {
            cx = (p.x + 0.25 + (p.width - 0.25) / 2) * Unit;
            cy = (p.y + 1) * Unit;
            room = (p.width - 0.25) * Unit - 2 * Gap - 8;
        }
        // The script finds each cap by its class, ties it to the records by data-scancode, and
        // falls back on data-label when no record applies. The title element is written empty but
        // must be present, since the script fills it for each layer. The warned class can be set
        // here for good, because redrawing a layer never removes it.
        out += "<g class=\"key" + std::string(warnedSet.count(p.scancode) ? " warned" : "") +
               "\" data-scancode=\"" + std::to_string(p.scancode) + "\" data-label=\"" +
               markupText(capLabel(p.scancode, nullptr)) + "\" data-room=\"" + number(room) +
               "\"><title></title><path class=\"cap\" d=\"" + capOutline(p, Unit, 0, 0, Gap) +
               "\"/><text class=\"main\" x=\"" + number(cx) + "\" y=\"" + number(cy + 7) +
               "\" text-anchor=\"middle\"></text><text class=\"alt\" x=\"" +
               number((p.x + p.width) * Unit - Gap - 5) + "\" y=\"" +
               number(p.y * Unit + Gap + 13) + "\" text-anchor=\"end\"></text></g>\n";
    }
    return out + "</svg>";
}

std::string composeTable(const std::vector<Composing> &rules)
{
    // Without rules there is only a sentence, not a table with a bare heading row.
    if (rules.empty())
        return "<p>The map has no compose rules.</p>";
    std::string out = "<table id=\"compose\"><thead><tr><th>first</th><th>second</th><th>"
                      "result</th></tr></thead><tbody>\n";
    // The code point is written in every cell, and the character itself only when glyph has
    // something to show for it. Both are escaped, as a rule may well use an ampersand or a
    // less-than sign.
    const auto cell = [](std::uint16_t c) {
        const std::string g = glyph(c);
        return "<td>" + markupText(codePointText(c)) +
               (g.empty() ? "" : " <b>" + markupText(g) + "</b>") + "</td>";
    };
    // Every rule is listed in map order, even a later one for a pair that already has a rule, so
    // the table shows what the map holds and not only what typing uses.
    for (const Composing &c : rules)
        out += "<tr>" + cell(c.first) + cell(c.second) + cell(c.result) + "</tr>\n";
    return out + "</tbody></table>";
}

// The state classes have equal specificity, so the order of the rules decides which colour wins:
// held and locked come after modifier and dead, then pressed, then the search results. A warned
// key that is also found keeps its dashes but takes the rim colour of the find. The classes are
// set by keyboardSvg and by the script.
const char style[] = R"css(
body { font-family: 'DejaVu Sans', 'Liberation Sans', Arial, sans-serif; margin: 16px 20px;
       color: #141414; background: #fff; max-width: 1300px; }
h1 { font-size: 20px; margin: 0 0 4px; }
h2 { font-size: 15px; margin: 18px 0 6px; }
.sub { color: #555; font-size: 13px; }
#keyboard { width: 100%; max-width: 1260px; display: block; margin: 10px 0; user-select: none; }
.key .cap { fill: #fbfbf8; stroke: #505050; stroke-width: 1; }
.key.modifier .cap { fill: #d6e0ee; }
.key.undefined .cap { fill: #c8c8c8; stroke: #a0a0a0; }
.key.dead .cap { fill: #fbe0e0; stroke: #c4121e; stroke-width: 1.5; }
.key.dead text.main { fill: #c4121e; font-weight: bold; }
.key.shortcut text.main { fill: #8a8a8a; }
.key.warned .cap { stroke: #d97a00; stroke-width: 2.5; stroke-dasharray: 6 3; }
.key.held .cap, .key.locked .cap { fill: #9fc0ef; }
.key.pressed .cap { fill: #ffd54a; }
.key.found .cap { fill: #b6e7b0; stroke: #1f7a1f; stroke-width: 2.5; }
.key.found-dead .cap { fill: #e4d2f5; stroke: #6a2ca0; stroke-width: 2.5; }
.key text { font-size: 20px; fill: #141414; pointer-events: none; }
.key text.alt { font-size: 11px; fill: #1d4fa3; }
.key { cursor: pointer; }
#layer { font-size: 14px; margin: 4px 0; }
#layer button { font: inherit; margin-right: 4px; padding: 2px 10px; border: 1px solid #888;
                border-radius: 4px; background: #f4f4f4; }
#layer button.on { background: #9fc0ef; border-color: #1d4fa3; }
.row { display: flex; gap: 20px; flex-wrap: wrap; }
.box { border: 1px solid #bbb; border-radius: 6px; padding: 8px 10px; }
#typed { min-height: 3.2em; width: 560px; font-size: 20px; white-space: pre-wrap;
         word-break: break-all; outline: none; }
#typed:focus { border-color: #1d4fa3; box-shadow: 0 0 0 2px #cddcf3; }
#typed::after { content: '\2502'; color: #1d4fa3; }
#event { font-size: 13px; border-collapse: collapse; min-width: 420px; }
#event th { text-align: left; padding-right: 12px; color: #555; font-weight: normal; }
#ways { font-size: 13px; margin: 6px 0 0; padding-left: 18px; max-height: 14em; overflow: auto; }
#warnings { font-size: 12px; font-family: 'DejaVu Sans Mono', monospace; max-height: 16em;
            overflow: auto; margin: 0; }
#compose { font-size: 13px; border-collapse: collapse; }
#compose td, #compose th { border: 1px solid #ccc; padding: 1px 8px; text-align: left; }
.legend span { display: inline-block; width: 14px; height: 14px; border: 1px solid #505050;
               border-radius: 3px; vertical-align: -2px; margin: 0 4px 0 12px; }
)css";

// The page's script: the typing model, the drawing of a layer, the search.
const char script[] = R"js(
'use strict';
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
)js";

} // namespace

// Writes the page from top to bottom into one string. The warnings are passed in separately
// because the map itself carries only their count and the scan codes concerned; an empty list
// makes the page say "none".
std::string html(const LoadedMap &map, const DrawingOptions &options,
                 const std::vector<std::string> &warnings)
{
    // Decided once and used for the subtitle, the drawing and the JSON, so that all three speak of
    // the same keyboard. A geometry given in the options counts only when the automatic choice is
    // off.
    const Geometry geometry = options.automatic ? geometryFor(map.tables) : options.geometry;
    const std::string title = options.title.empty() ? baseName(map.name) : options.title;
    // The encoding is declared ahead of the title, because the title and the rest of the page may
    // hold raw UTF-8. The style text goes in as it is: inside a style element character references
    // are not decoded, so escaping would spoil it.
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>" +
                      markupText(title) + "</title>\n<style>" + style +
                      "</style>\n</head>\n<body>\n";
    out += "<h1 id=\"title\">" + markupText(title) + "</h1>\n<div class=\"sub\">" +
           std::string(geometryName(geometry)) + " keyboard, " +
           std::to_string(keyboardLayout(geometry).size()) + " keys; " +
           std::to_string(map.tables.keymap.size()) + " mappings, " +
           std::to_string(map.tables.keycompose.size()) + " compose rules" +
           (map.kind == SourceKind::Keymap ? ", read from a keymap source" : ", a zefmap") +
           ". Type on your keyboard: keys count by their place, as on the device.</div>\n";
    // Each data-bits value is a mask that the script toggles in the held combination, so several
    // buttons can be on together: Shift and AltGr give 1 | 2 = 3. Caps Lock has an id instead of
    // bits because it is a lock, kept apart from the combination and applied only to letter
    // records.
    out += "<div id=\"layer\">Layer: <b id=\"layer-name\"></b> &#160; "
           "<button data-bits=\"1\">Shift</button><button data-bits=\"2\">AltGr</button>"
           "<button data-bits=\"4\">Control</button><button data-bits=\"8\">Alt</button>"
           "<button id=\"caps\">Caps Lock</button></div>\n";
    out += keyboardSvg(geometry, map.warnedScanCodes) + "\n";
    // The colours repeat those of the style sheet, so a change there has to be made here too.
    out += "<div class=\"legend sub\"><span style=\"background:#fbe0e0;border-color:#c4121e\">"
           "</span>dead key<span style=\"background:#d6e0ee\"></span>modifier"
           "<span style=\"background:#c8c8c8\"></span>no mapping"
           "<span style=\"background:#fff;border:2px dashed #d97a00\"></span>a warning on its "
           "keymap line<span style=\"background:#ffd54a\"></span>pressed"
           "<span style=\"background:#b6e7b0\"></span>types the character searched for</div>\n";
    // A plain div takes no keyboard focus by itself; the tabindex lets the script focus it when
    // the page opens. Its text is added by the script from the map's records, never by the
    // browser. Keys pressed in the search field are left to the browser, and the search uses only
    // the first UTF-16 unit of what is entered there.
    out += "<div class=\"row\">\n<div><h2>Typing</h2><div id=\"typed\" class=\"box\" "
           "tabindex=\"0\"></div><button id=\"clear\">Clear</button></div>\n"
           "<div><h2>Last key</h2><table id=\"event\" class=\"box\"></table></div>\n"
           "<div><h2>Search</h2><input id=\"search\" size=\"6\" maxlength=\"2\" "
           "placeholder=\"\u00e9\" aria-label=\"a character to find\"> every way to type it"
           "<ul id=\"ways\"></ul></div>\n</div>\n";
    // The two counts measure different things, warnings and distinct entries in the list of keys,
    // so they need not be equal. The list below them starts empty and is filled by the script from
    // the lines passed to this function.
    out += "<h2>Warnings</h2><p class=\"sub\">" +
           (map.kind == SourceKind::Keymap
                ? std::to_string(map.warnings) + " warnings while reading the keymap; " +
                      std::to_string(map.warnedScanCodes.size()) +
                      " keys whose lines had one have a dashed orange rim."
                : std::string("A zefmap has no source lines to warn about.")) +
           "</p><ul id=\"warnings\"></ul>\n";
    out += "<h2>Compose rules</h2>\n" + composeTable(map.tables.keycompose) + "\n";
    // The type keeps the browser from running this element, so it serves only as storage that the
    // script reads by its id. It must stand before the script, which parses it as soon as it
    // starts. The text is not passed through markupText, since references are not decoded inside a
    // script element and would end up in the names.
    out += "<script type=\"application/json\" id=\"zefmap\">" +
           tablesJson(map, geometry, title, warnings) + "</script>\n";
    // The script comes last because it looks up the caps, buttons and tables at once, without
    // waiting for the page to load; placed earlier, it would find none of them. The explicit
    // std::string is needed since two character arrays cannot be joined with a plus sign.
    out += std::string("<script>") + script + "</script>\n</body>\n</html>\n";
    return out;
}

} // namespace ZefDump
