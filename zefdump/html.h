// The layout as one web page to try it on: the keyboard in the map's shape,
// the layer the viewer holds, a typing area that types as the device would,
// a search for the ways to type a character, the map's warnings and its
// compose rules.
#pragma once

#include "loadmap.h"
#include "svg.h"

#include <string>
#include <vector>

namespace ZefDump {

// The page, whole: its style, its script and the map's tables are inside it,
// so that it opens from a file with no network and no other file. `warnings`
// are the warning lines logged while the map was read (a keymap source).
std::string html(const LoadedMap &map, const DrawingOptions &options,
                 const std::vector<std::string> &warnings = {});

} // namespace ZefDump
