// Library part: the vocabulary.
//
// Keys by the kernel's names ("a", "leftshift", "KEY_F2"), and sequences of key
// presses written with them: "leftshift+a e apostrophe e".
#pragma once

#include "keyboardmodel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZefKeyboardMap {

// The kernel's name of a scan code in lower case without its KEY_ prefix
// ("leftshift"), the first of its names; nullptr for a code without one.
const char *kernelKeyName(std::uint16_t scancode);

// The scan code of a key name, with or without the KEY_ prefix, in any case
// ("a", "LeftShift", "KEY_A"); false for a name the kernel does not have.
bool findKernelKey(std::string_view name, std::uint16_t &scancode);

// A sequence of chords separated by white space; a key is a scan code (decimal,
// or hexadecimal after 0x: 1 to 0x2ff) or a key name, so that "1" is scan code
// 1 (Esc) and the key 1 is written "KEY_1". False, with `error` saying which
// key and why, for anything else.
bool parseKeySequence(std::string_view text, std::vector<KeyChord> &chords, std::string &error);

} // namespace ZefKeyboardMap
