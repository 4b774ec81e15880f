// The Compose file of a locale as libxkbcommon finds it, and the part of it
// that the sequences beginning with a layout's dead keys (or its Compose key)
// need: reading those lines alone costs a fraction of the whole table.
#pragma once

#include "mappedfile.h"

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ZefXkb {

// The locale's own file, as libxkbcommon finds it: the locale's name through
// the X locale tree's locale.alias (C as en_US.UTF-8), then its file through
// compose.dir. Empty where libxkbcommon would read another file first (one
// named by XCOMPOSEFILE, $XDG_CONFIG_HOME/XCompose or ~/.config/XCompose,
// ~/.XCompose, whichever opens), where XLOCALEDIR moves the tree, or where the
// locale has no file: only libxkbcommon's own reading then says what it reads.
std::string localeComposeFile(const std::string &locale);

// The sequences that a layout's conversion reads: each begins with one of
// `firsts` (its dead keys, Multi_key), and the keysyms after the first are
// among `seconds` (the keysyms it types, its dead keys).
struct ComposeNeeds {
    std::vector<xkb_keysym_t> firsts;
    std::vector<xkb_keysym_t> seconds;
};

// The lines kept for some needs, and the keysyms that follow in them.
struct ComposeLines {
    std::string text;
    // The first two keysyms of the rules kept of the first keysyms needed,
    // and the first three of those with three or more; sorted.
    std::vector<std::array<xkb_keysym_t, 2>> pairs;
    std::vector<std::array<xkb_keysym_t, 3>> triples;

    // The keysyms that follow `first` (or `first` and `second`) in the rules
    // kept, sorted: a table of these lines neither composes nor waits after
    // them with another keysym.
    std::vector<xkb_keysym_t> followers(xkb_keysym_t first) const;
    std::vector<xkb_keysym_t> followers(xkb_keysym_t first, xkb_keysym_t second) const;
};

// The lines of the Compose file `text` that a table needs to answer as the
// whole file's table does for the sequences of `needs`: the rules of the
// first keysyms whose second keysym is one of the seconds (or the first rule
// of a first keysym that has none such), and the rules of every keysym that
// is a sequence alone (after a sequence that ends or fails, the next keysym
// starts afresh and may compose on its own), each line kept whole and in its
// place. Such a table gives the whole file's state after every keysym of
// such a sequence but one that starts afresh and is none of the first
// keysyms: that one composes what it composes alone, and begins nothing.
// False, with nothing kept, where only the whole file gives those answers:
// a line that is neither a comment nor a rule of keysyms (an include,
// modifiers), a first, second or third keysym that libxkbcommon does not
// know, a first keysym of the needs that begins no longer sequence, a longer
// sequence after the same one or two keysyms as a sequence of their own
// (libxkbcommon then drops the rules stored beside them in its tree, of
// other keysyms), or a file with too many rules for one table.
bool composeLinesFor(std::string_view text, const ComposeNeeds &needs, ComposeLines &kept);

} // namespace ZefXkb
