// Words for the fields of a zefmap: scan codes with their PC key names,
// modifier combinations, characters, key codes, flags and special codes.
#pragma once

#include "keyboardmap.h"
#include "modifiernames.h"
#include "text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZefDump {

// UTF-8, U+XXXX and hexadecimal are the library's (text.h).
using Text::codePointText;
using Text::decodeUtf8;
using Text::hex;
using Text::utf8;
using Text::utf8SequenceLength;

// The key's name on a PC keyboard ("A", "Esc", "LeftShift"), or nullptr for a
// scan code that has none.
const char *pcKeyName(std::uint16_t scancode);

// "30 (A)" or, without a PC key name, "700"; the number right-aligned in three
// columns so that a column of them lines up.
std::string scanCodeText(std::uint16_t scancode);

// Combinations in words are the library's (modifiernames.h).
using ZefKeyboardMap::combinationName;
using ZefKeyboardMap::modifierWords;

// "dead", "letter", "modifier", "system"; bits without a name as "0x10".
std::vector<std::string> flagWords(std::uint8_t flags);
// The words joined with "+", or "-" for no flag.
std::string flagsText(std::uint8_t flags);

// The special code in words: the modifier bits of a modifier key ("shift"),
// the action of a system key ("Console_3", "Boot"), "-" for 0 on any other
// key. A value that does not fit the flags is shown in hexadecimal.
std::string specialText(std::uint8_t flags, std::uint16_t special);

// The key code by its keysym name where the name tables have one; otherwise in
// hexadecimal. Modifier bits that the name does not include are put in front
// as words ("control+A", "shift+keypad+0x00000099"). "unknown" for the
// unknown key code.
std::string keyCodeText(std::uint32_t zefcode);

// The character itself as UTF-8, for a character that shows something when
// printed; empty for controls, blanks, surrogates and the like. A combining
// mark comes on a dotted circle so that it has something to sit on.
std::string glyph(std::uint32_t code);
// "U+00E9 é", "U+0009" for a character with no glyph, "-" for none (0xffff).
std::string characterText(std::uint16_t unicode);

// The capital of a lower-case letter of the Latin, Greek and Cyrillic blocks
// of the first 0x500 code points; any other character is returned as it is.
std::uint32_t upperCase(std::uint32_t code);

// The number of terminal columns a UTF-8 text takes: combining marks take
// none, East Asian wide characters two, everything else one.
std::size_t displayWidth(std::string_view text);

} // namespace ZefDump
