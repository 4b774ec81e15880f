// The layout drawn as a PC keyboard (ANSI, ISO, JIS or ABNT) in SVG.
#pragma once

#include "loadmap.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZefDump {

// One key of the drawing, in key units (1 is the width of a letter key).
struct KeyPlace {
    std::uint16_t scancode;
    double x;
    double y;
    double width;
    double height;
};

// The shapes of a PC keyboard: ISO has 105 keys, a key beside the left Shift
// (scan code 86) and an Enter over two rows; ANSI has 104 keys, a wide left
// Shift, the backslash key (43) above a one-row Enter; JIS has 109: ISO's
// Enter without key 86, a Yen key (124) beside Backspace, a Ro key (89)
// beside the right Shift and three conversion keys (94, 92, 93) around a
// short space bar; ABNT has 107: ISO's keys, a key (89) beside the right
// Shift and a keypad with a separator key (121) under a one-row plus.
enum class Geometry { Iso, Ansi, Jis, Abnt };

// The outline of a key's cap as SVG path data, in pixels: the key's place at
// `unit` pixels a key unit from (left, top), less `gap` on each side, its
// corners rounded; the two-row Enter in its L shape.
std::string capOutline(const KeyPlace &place, double unit, double left, double top, double gap);

// "ISO", "ANSI", "JIS", "ABNT".
const char *geometryName(Geometry geometry);
// "iso", "ansi", "jis", "abnt" as --geometry takes them; false for another word.
bool parseGeometry(std::string_view word, Geometry &geometry);

// The keys of the keyboard, each placed by its scan code. A two-row Enter is
// drawn in the place given here, its upper part; its lower part is a quarter
// unit narrower on the left.
const std::vector<KeyPlace> &keyboardLayout(Geometry geometry = Geometry::Iso);

// The shape a map calls for, from the scan codes it gives characters to: JIS
// when the Yen key (124) types one; ABNT when the key beside the right Shift
// (89) does; ISO when the key beside the left Shift types a character (plain
// or shifted) that no other key types plain or shifted, or types one at all
// while key 43 is not a backslash key, as on European layouts; ANSI
// otherwise, as on US layouts, whose maps give that key a copy of characters
// found elsewhere (< and > of comma and period) or nothing.
Geometry geometryFor(const KeyboardTables &tables);

// What a key cap shows for a character of the map: the glyph, except for a
// dead key, which shows its accent as a spacing character (dead_acute as ´,
// dead_diaeresis as ¨) where the map gives it the ASCII stand-in, or its
// combining mark in a spacing form (on a no-break space where Unicode has no
// spacing character for it: hook, horn, dot below).
std::string capGlyph(const ZefKeyboardMap::Mapping &mapping);

// The legends of a key's four corners (plain, shift, altgr, shift+altgr, from
// the records stored for exactly those combinations) as a printed cap shows
// them: a letter key shows its capital only; a character that shift does not
// change, or that altgr gives as well as the combination without altgr,
// stands once. `shownAt` gives, for each combination, the corner whose legend
// shows it (-1 for none).
struct CapLegends {
    std::array<std::string, 4> text;
    std::array<int, 4> shownAt{};
    bool capital = false; // the shift corner shows a letter's capital for plain too
};
CapLegends capLegends(const std::array<const ZefKeyboardMap::Mapping *, 4> &layer);

// The name printed on a key without a character to show, as keyboards print
// it: "Home", "PgUp", "Delete", "Caps Lock", "Enter", "Esc", an arrow; for a
// key the map leaves out, the name of its place ("Space", "Scroll Lock").
std::string capLabel(std::uint16_t scancode, const ZefKeyboardMap::Mapping *main);

struct DrawingOptions {
    std::string title;     // empty: the file's name
    bool automatic = true; // the shape by geometryFor, else `geometry`
    Geometry geometry = Geometry::Iso;
};

// Pixel size of the drawing (with a footer of one line; each more line adds
// FooterLineHeight) and of one key unit, so that callers (and tests) can find
// a key on the picture.
struct SvgGeometry {
    int width;
    int height;
    double unit;
    double left;
    double top;
};
SvgGeometry svgGeometry();
constexpr int FooterLineHeight = 16;

// The SVG document, headed by the title (or the file's name without its
// directories; "standard input" for "-"). Each key cap shows its plain, shift, altgr and
// shift+altgr characters in the corners, as printed caps do: shift top left,
// plain bottom left, shift+altgr top right, altgr bottom right. A letter key
// whose shift character is its plain one in capitals shows the capital only; a
// character that shift does not change, or that altgr gives as well as the
// combination without altgr, stands once. Dead characters are red on a pink
// patch with a red rim, in the corner of the combination that is dead;
// modifier keys are tinted, keys without any mapping grey, and a key without a
// character to show has its name in the middle. Keys whose key definition
// lines had a warning (a keymap source only) have a dashed orange rim, and the
// legend explains it. The tooltip of a key lists its combinations, one a line.
std::string svg(const LoadedMap &map, const DrawingOptions &options = {});

} // namespace ZefDump
