// What a keysym is in a zefmap: its name, whether it is a character, and the
// record the reader gives the character.
#pragma once

#include "keyboardmap.h"

#include <cstdint>
#include <string>

namespace ZefXkb {

// libxkbcommon's name of the keysym, "unnamed" where it has none.
std::string keysymName(std::uint32_t sym);

// A character that a key types: a code point that is no control.
bool isCharacter(std::uint32_t u);

// The key code and flags the reader gives a character: its name's where the
// keysym's name (after the table of XKB names) is the vocabulary's name of it,
// a single ASCII letter's code for a letter, and the code-point form otherwise;
// a keypad keysym's code carries the keypad bit.
ZefKeyboardMap::Mapping characterMapping(std::uint32_t sym, std::uint16_t u);

// The key bits that a combination's Control and Alt put into a key code.
std::uint32_t keyCodeBits(std::uint8_t combination);

// The keys of the keyboard beyond what a console has, which every layout
// has from the rules' common symbols: launcher and media keys (XF86...), the
// vendor's (Sun...), and the function block's keys without a console name
// (Menu, Super_L, Hyper_L, Undo, Help, KP_Begin, the input method keys), and
// the key that switches to the next layout (a zefmap has no layout switch).
bool isKeyOfNoConsole(std::uint32_t sym, const std::string &name);

} // namespace ZefXkb
