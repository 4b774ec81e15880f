// Comparison of two maps: mappings by scan code and combination, compose
// rules as rules, printed like a diff.
#pragma once

#include "loadmap.h"
#include "text.h"

#include <string>
#include <string_view>

namespace ZefDump {

struct Difference {
    bool different = false;
    // Empty when the maps are the same; otherwise "--- OLD" and "+++ NEW",
    // then a section for the mappings and one for the compose rules, each only
    // when it has a difference: "- " before what only OLD has, "+ " before
    // what only NEW has, and a changed mapping as its old line and its new.
    std::string text;
};

Difference compareMaps(const LoadedMap &before, const LoadedMap &after);
// The same text written to `out` as it is made; true when the maps differ.
// Both sides are sorted once, so that the cost is O(n log n) in the records.
bool writeDifference(const LoadedMap &before, const LoadedMap &after, const Text::Out &out);

} // namespace ZefDump
