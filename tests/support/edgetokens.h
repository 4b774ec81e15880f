// Symbol tokens at the edges of the cache of resolved tokens: lengths around
// its 16 bytes, tokens that differ from each other in one byte or in their
// length, and each outcome (stored, passed over, refused).
#pragma once

#include <string>
#include <vector>

namespace edgetokens {

inline std::vector<std::string> tokens()
{
    return {
        "a",
        std::string("a\0", 2),    // refused, and no "a"
        "dead_circumflex",        // 15 bytes
        "Meta_Control_Tab",       // 16 bytes, resolved by its parts
        "Meta_Control_Tabs",      // 17 bytes, refused and not kept
        "Meta_Control_backslash", // 22 bytes, not kept
        "U+00e9",
        "u+00E9",
        "U+00e",
        "+a",
        "VoidSymbol",
        "Control_a",
        "Control_",
        "aaaaaaaaaaaaaaaa",
        "aaaaaaaaaaaaaaa",
    };
}

} // namespace edgetokens
