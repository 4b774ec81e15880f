// Library part: the vocabulary.
//
// The keysym vocabulary: the modifier names and the three name tables the
// resolver (resolveKeysym, in keysyms.cpp, which the reader's parseSymbol calls) searches.
// Every table is searched in row order and the first equal row wins.
#pragma once

#include "keyboardmap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZefKeyboardMap {

struct modifier_map_t {
    const char *symbol;        // lower-case modifier name
    std::uint8_t modifier;     // Modifiers bits the name stands for
    std::uint32_t zefmodifier; // key-code modifier bits it adds to a key code
};

struct symbol_map_t {
    const char *symbol;
    std::uint32_t zefcode;
};

struct symbol_synonyms_t {
    const char *from;
    const char *to;
};

struct symbol_dead_unicode_t {
    std::uint32_t dead;
    std::uint16_t unicode;
};

constexpr std::size_t modifier_map_size = 10;
extern const modifier_map_t modifier_map[modifier_map_size];

// The rows in their order (symbollist.cpp).
extern const symbol_map_t *const symbol_map;
extern const std::size_t symbol_map_size;
extern const symbol_synonyms_t *const symbol_synonyms;
extern const std::size_t symbol_synonyms_size;
extern const symbol_dead_unicode_t symbol_dead_unicode[];
extern const std::size_t symbol_dead_unicode_size;

// Name lookups over symbol_map and symbol_synonyms through hash tables built
// at compile time. Each returns the row whose name equals `name` byte for
// byte, or nullptr. No name stands twice in its table (checked when the hash
// tables are built), so the row found is the one a scan in row order finds.
const symbol_map_t *findSymbol(std::string_view name);
const symbol_synonyms_t *findSynonym(std::string_view name);
// The same as row numbers, -1 for none (keysyms.cpp, which the resolver's
// programs link without the lists).
int symbolRow(std::string_view name);
int synonymRow(std::string_view name);

// The system actions by the names key definition lines give them; console n
// (1 to 128) is ConsolePrefix and n in decimal ("Console_3").
struct system_action_t {
    const char *symbol;
    std::uint16_t special; // the System code
};
inline constexpr system_action_t system_actions[] = {
    {"Decr_Console", SystemConsolePrevious},
    {"Incr_Console", SystemConsoleNext},
    {"Boot", SystemReboot},
    {"ZefZap", SystemZap},
};
inline constexpr std::string_view ConsolePrefix = "Console_";
// The name of a System code ("Console_3", "Decr_Console", "Boot"); empty for
// a value that is no system action.
std::string systemActionName(std::uint16_t special);

// The Modifiers bits of a modifier name (a row of modifier_map), compared
// ignoring ASCII case; false for any other word.
bool resolveModifier(std::string_view name, std::uint8_t &modifier);
// The key-code modifier bits that a combination of Modifiers bits adds.
std::uint32_t zefModifiers(std::uint8_t modifiers);

// One symbol token of a key definition line resolved as the reader resolves
// it: false when the vocabulary does not know it. For programs that build a
// key table from key names.
bool resolveKeysym(std::string_view token, std::uint16_t &unicode, std::uint32_t &zefcode,
                   std::uint8_t &flags, std::uint16_t &special);

// The plainest token that resolveKeysym resolves into exactly these values,
// as a modifier prefix (often empty) and a name of the vocabulary: a single
// letter, a name with a key code, a console or system key, a synonym, or one
// of those after modifier prefixes (Shift_, Control_, Alt_ and their other
// spellings). False when no such token gives them. Made when the program is
// compiled.
bool spellKeysym(std::uint16_t unicode, std::uint32_t zefcode, std::uint8_t flags,
                 std::uint16_t special, std::string_view &prefix, std::string_view &name);

// Whether the token's character is a byte of the keymap's character set: a
// numeric keysym from 0x20 to 0xFF but 0x7F, one of the letter type (0x0B20 to
// 0x0BFF: with IsLetter), or a character name that kbd reads as a byte. Then
// `byte` is that byte, `flags` the letter mark's and the letter type's flags,
// and `number` tells a number. resolveKeysym reads such a byte as Latin-1; the
// reader decodes it in the keymap's character set and resolves the character
// as its code point form (codePointKeyCode).
bool charsetKeysym(std::string_view token, std::uint8_t &byte, std::uint8_t &flags, bool &number);
// Whether charsetKeysym can be true for a token that does not begin with a
// digit after its letter mark: false while every name kbd reads as a byte is
// one the vocabulary knows.
bool charsetKeysymNames();

// A modifier lock of the console keymaps (AltGr_Lock): the keyboard handler
// has no modifier lock, so each is read as the key `readAs` names, Shift_Lock
// as Caps Lock and every other one as its modifier, held while it is pressed,
// so that its layer can be typed. `message` is the warning that says so.
struct modifier_lock_t {
    const char *symbol;
    const char *readAs;
    const char *message;
};
constexpr std::size_t modifier_lock_count = 8;
extern const modifier_lock_t modifier_locks[modifier_lock_count];
// The row of a token (a letter mark allowed) that is a modifier lock, or nullptr.
const modifier_lock_t *findModifierLock(std::string_view token);

// The key code of the code point form of `unicode`: its own code from 0x20 to
// 0xFF, the unknown key code otherwise.
std::uint32_t codePointKeyCode(std::uint16_t unicode);

} // namespace ZefKeyboardMap
