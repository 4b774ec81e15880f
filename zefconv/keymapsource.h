// Library part: typing.
//
// A map written back as a keymap source that the converter reads into the
// same records, byte for byte: a keymaps line, a keycode line per scan code
// with its columns (or the one-symbol line of a letter), compose lines with
// the charset lines their characters need.
#pragma once

#include "keyboardmap.h"
#include "text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ZefKeyboardMap {

// A record the source could not give as it stands in the map.
struct SourceProblem {
    enum Kind : std::uint8_t {
        MappingLeftOut, // no line makes it, or it stands twice: `index` is the mapping's
        MappingMoved,   // out of order: written, but the converter puts it in its place
        RuleLeftOut,    // `index` is the compose rule's
        NoMapping,      // nothing the converter reads back as a key definition
    };
    Kind kind;
    std::size_t index;
    std::string text; // "mapping 3 (scan code 30, shift): no symbol gives ..., left out"
};

// Writes the source of the map to `out`, a line at a time. A record that no
// source line can make (a symbol the vocabulary cannot name, a scan code out
// of range, a record out of order or twice, a compose character U+0000 or
// U+FFFF) is left out and named in the list returned; the rest is written.
// Compose characters are written in a single-byte character set that holds
// the rule's three, or as U+XXXX where none does.
std::vector<SourceProblem> writeKeymapSource(const std::vector<Mapping> &keymap,
                                             const std::vector<Composing> &keycompose,
                                             const Text::Out &out);
// The same, each problem given to `problem` as it is found, none kept, so
// that a map of many records left out needs no memory for them; how many
// there were.
using SourceProblemSink = std::function<void(const SourceProblem &)>;
std::size_t writeKeymapSource(const std::vector<Mapping> &keymap,
                              const std::vector<Composing> &keycompose, const Text::Out &out,
                              const SourceProblemSink &problem);

// The symbol token that the reader resolves into exactly this record's
// character, key code, flags and special code ("a", "+a", "Shift",
// "Control_a", "dead_acute", "Console_2", "U+20ac"); empty when there is none.
std::string symbolFor(const Mapping &record);

} // namespace ZefKeyboardMap
