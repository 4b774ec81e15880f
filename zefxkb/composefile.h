// The Compose file of a locale as libxkbcommon finds it, and the part of it
// that the sequences beginning with a layout's dead keys (or its Compose key)
// need: reading those lines alone costs a fraction of the whole table.
#pragma once

#include <xkbcommon/xkbcommon.h>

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

// The whole of a file; false when it cannot be read.
bool readComposeFile(const std::string &path, std::string &text);

// The lines of the Compose file `text` that a table needs to answer as the
// whole file's table does for the sequences that begin with one of `firsts`:
// the rules of those keysyms and of every keysym that is a sequence alone
// (after a sequence that ends or fails, the next keysym starts afresh and may
// compose on its own), each line kept whole and in its place. Such a table
// gives the whole file's state after every keysym but one that starts afresh
// and is none of `firsts`: that one composes what it composes alone, and
// begins nothing. False, with nothing kept, where only the whole file gives
// those answers: a line that is neither a comment nor a rule beginning with a
// keysym (an include, modifiers), a first keysym that libxkbcommon does not
// know, one of `firsts` that begins no longer sequence, a longer sequence of
// a keysym after its sequence alone (libxkbcommon then drops rules of other
// keysyms from its tree), or a file with too many rules for one table.
bool composeLinesFor(std::string_view text, const std::vector<xkb_keysym_t> &firsts,
                     std::string &kept);

} // namespace ZefXkb
