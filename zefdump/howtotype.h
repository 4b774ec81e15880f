// Every way a map offers to type one character: a key with a modifier
// combination, or a dead key and then a key through a compose rule.
#pragma once

#include "listing.h"
#include "loadmap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZefDump {

// The character an argument names: one character in UTF-8, or U+ (or u+)
// and one to six hexadecimal digits. False for anything else.
bool parseCharacterArgument(std::string_view text, std::uint32_t &code);

// A heading line for the character, then one line per way:
//   "  key 18 (E) with altgr"
//   "  dead key 13 (Equal) with plain (dead_acute), then key 18 (E) with plain"
// Combinations of one key that give the same thing are listed together, and
// each way once. Dead keys do not type their own character directly, and
// combinations whose key code carries the control, alt or meta bit are
// shortcuts; neither counts. A compose rule counts only when it is the first
// for its two characters, the one typing uses. At most MaxWaysListed ways are
// listed, then a line that says so: a map of many dead keys and rules can
// offer more ways than anyone reads.
constexpr std::size_t MaxWaysListed = 1000;
void writeHowToType(const KeyboardTables &tables, std::uint32_t code, const Text::Out &out);
std::string howToType(const KeyboardTables &tables, std::uint32_t code);

} // namespace ZefDump
