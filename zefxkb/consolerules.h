// The Control and Alt combinations of character keys, made as the console
// keymaps of the distributions make them.
#pragma once

#include "keyboardmap.h"

#include <cstdint>
#include <optional>

namespace ZefXkb {

// Combination bits of the Control and Alt modifiers.
constexpr std::uint8_t ControlAltCombinations[3] = {
    ZefKeyboardMap::ModControl, ZefKeyboardMap::ModAlt,
    ZefKeyboardMap::ModControl | ZefKeyboardMap::ModAlt};

// What Control does to the character `unicode` on a key that is no letter
// key, as the console keymaps write it: an ASCII letter gives its control
// character (control+a, as
// the letter rule has it), and so do the characters whose control character
// the keymaps give: [ and 3 Escape, \ and 4 Control_backslash, ] and 5
// Control_bracketright, ^ and 6 Control_asciicircum, - _ and 7
// Control_underscore, / and 8 Delete. Any other character has none (the
// keymaps' nul, or nothing). The result has no scan code or combination yet.
std::optional<ZefKeyboardMap::Mapping> controlOf(std::uint16_t unicode);

// The same mapping with Alt held: the key code gets the Alt bit (the
// keymaps' Meta_ names).
ZefKeyboardMap::Mapping withAlt(ZefKeyboardMap::Mapping m);

} // namespace ZefXkb
