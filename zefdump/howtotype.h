// Every way a map offers to type one character, in words: a key with a
// modifier combination, a dead key and then a key through a compose rule, or
// the Compose key and two keys. The ways are the library's (waystotype.h).
#pragma once

#include "listing.h"
#include "loadmap.h"
#include "waystotype.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZefDump {

// The character an argument names: one character in UTF-8, U+ (or u+) and
// one to six hexadecimal digits, or a keysym name that stands for one
// character ("eacute", "EuroSign", "dead_acute"'s accent is no character, so
// not that). False for anything else.
bool parseCharacterArgument(std::string_view text, std::uint32_t &code);

// A heading line for the character, then one line per way:
//   "  key 18 (E) with altgr"
//   "  dead key 13 (Equal) with plain (dead_acute), then key 18 (E) with plain"
//   "  compose key 127 (Compose) with plain, then key 30 (A) with plain, then
//      key 18 (E) with plain" (on one line)
// Combinations of one key that give the same thing are listed together, and
// each way once. Dead keys do not type their own character directly, and
// combinations whose key code carries the control, alt or meta bit are
// shortcuts; neither counts. A compose rule counts only when it is the first
// for its two characters, the one typing uses. At most MaxWaysListed ways are
// listed, then a line that says so: a map of many dead keys and rules can
// offer more ways than anyone reads.
constexpr std::size_t MaxWaysListed = 1000;
void writeHowToType(const KeyboardTables &tables, std::uint32_t code, const Text::Out &out);
void writeHowToType(const ZefKeyboardMap::WayFinder &finder, std::uint32_t code,
                    const Text::Out &out);
// "U+00E9 é", the heading's character.
std::string howToTypeHeading(std::uint32_t code);
// One way in the words of a listed line, without its indent.
std::string wayText(const ZefKeyboardMap::WayToType &way);
std::string howToType(const KeyboardTables &tables, std::uint32_t code);

} // namespace ZefDump
