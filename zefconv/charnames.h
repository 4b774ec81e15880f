// Library part: the vocabulary.
//
// The names of characters beyond the keysym vocabulary, the names of the
// kernel's action codes, kbd's usual compose rules, and kbd's numeric keysyms.
// The tables are generated from other packages' data by the scripts in
// zefconv/generate/ and kept in the source tree.
#pragma once

#include "keyboardmap.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ZefKeyboardMap {

// What a character name gives: its character, or a byte of the keymap's
// character set (CharNameLetterByte: with the letter flag too).
enum CharNameKind : std::uint8_t { CharNameUnicode, CharNameByte, CharNameLetterByte };

struct char_name_t {
    const char *name;
    std::uint16_t value; // the character, or the byte
    CharNameKind kind;
};

// kbd's own names for the characters of its character sets (kbdnames.inc),
// then the X11 keysym names with a character (x11names.inc) that kbd does
// not know; no name stands twice.
extern const char_name_t *const char_names;
extern const std::size_t char_names_size;

// A row of the same list as the lookup below keeps it: its name is an
// offset into the table's text, not a pointer.
struct char_name_row_t {
    std::uint32_t offset;
    std::uint16_t value;
    CharNameKind kind;
    std::uint8_t size; // of the name
};

// The row of `name` (in the order of char_names), through a hash table built
// at compile time; nullptr when no row has that name.
const char_name_row_t *findCharName(std::string_view name);

struct kernel_keysym_t {
    std::uint16_t value;
    const char *name;
};

// The names of the kernel's action codes that are no byte of a character set
// (0x00 to 0x1F, 0x7F, 0x100 and up), in ascending order of value.
extern const kernel_keysym_t kernel_keysyms[];
extern const std::size_t kernel_keysyms_size;

// The name of an action code, nullptr when it has none.
const char *kernelKeysymName(std::uint32_t value);

// kbd's usual compose rules, in kbd's order: what `compose as usual` appends.
extern const Composing usual_compose[];
extern const std::size_t usual_compose_size;

// A numeric keysym as kbd reads it: decimal, octal with a leading 0,
// hexadecimal with 0x or 0X; every byte must belong to the number. False for
// anything else and for a value above 0xFFFF.
bool parseKbdNumber(std::string_view digits, std::uint32_t &value);

} // namespace ZefKeyboardMap
