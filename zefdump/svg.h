// The layout drawn as a 105-key PC keyboard in SVG.
#pragma once

#include "zefmapfile.h"

#include <cstdint>
#include <string>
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

// The two shapes of a PC keyboard: ISO has 105 keys, a key beside the left
// Shift (scan code 86) and an Enter over two rows; ANSI has 104 keys, a wide
// left Shift, the backslash key (43) above a one-row Enter.
enum class Geometry { Iso, Ansi };

// The keys of the keyboard, each placed by its scan code. The ISO Enter is
// drawn in the place given here, its upper part; its lower part is a quarter
// unit narrower on the left.
const std::vector<KeyPlace> &keyboardLayout(Geometry geometry = Geometry::Iso);

// The shape a map calls for: ISO when the key beside the left Shift types a
// character (plain or shifted) that no other key of the keyboard types, as on
// most European layouts; ANSI otherwise, as on US layouts, whose maps give
// that key a copy of characters found elsewhere or nothing.
Geometry geometryFor(const KeyboardTables &tables);

struct DrawingOptions {
    std::string title;     // empty: the file's name
    bool automatic = true; // the shape by geometryFor, else `geometry`
    Geometry geometry = Geometry::Iso;
};

// Pixel size of the drawing and of one key unit, so that callers (and tests)
// can find a key on the picture.
struct SvgGeometry {
    int width;
    int height;
    double unit;
    double left;
    double top;
};
SvgGeometry svgGeometry();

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
