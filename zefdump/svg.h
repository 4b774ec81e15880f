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

// The keys of the keyboard, each placed by its scan code; Enter has the ISO
// shape over two rows, drawn in the place given here (its upper part).
const std::vector<KeyPlace> &keyboardLayout();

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

// The SVG document. Each key cap shows its plain, shift, altgr and
// shift+altgr characters in the corners, as printed caps do: shift top left,
// plain bottom left, shift+altgr top right, altgr bottom right. A letter key
// whose shift character is its plain one in capitals shows the capital only; a
// character that shift does not change, or that altgr gives as well as the
// combination without altgr, stands once. Dead characters are red and their
// keys have a red rim, modifier keys are tinted, keys without any mapping grey,
// and a key without a character to show has its name in the middle.
std::string svg(const LoadedMap &map);

} // namespace ZefDump
