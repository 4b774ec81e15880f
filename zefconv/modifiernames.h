// Library part: the vocabulary.
//
// Modifier combinations in words, with the names of the keysym vocabulary's
// modifier table: "plain", "shift", "altgr+control", "shiftl", ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZefKeyboardMap {

// The first name modifier_map gives one Modifiers bit ("shift", "altgr",
// "control", "alt", "shiftl", "shiftr", "ctrll", "ctrlr"); nullptr for no bit.
const char *modifierName(std::uint8_t bit);

// The modifier words of a combination, in bit order ("shift", "altgr", ...);
// empty for the plain combination.
std::vector<std::string> modifierWords(std::uint8_t modifiers);

// "plain", or the words joined with "+" ("shift+altgr").
std::string combinationName(std::uint8_t modifiers);

} // namespace ZefKeyboardMap
