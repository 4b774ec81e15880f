/*
 * Checks how a keymap token becomes four values (a character, a key code, flags and a special
 * code) and how such a result is spelled as a token again. Fixed tables run through checkSymbols,
 * which compares the outputs with numbers written out by hand. Broader tests build thousands of
 * tokens and hold the resolver, the name lookups and the modifier parser against plain scans or a
 * reference resolver. The tests share the constant symbol, synonym and modifier tables and keep no
 * state between them, so they can run in any order.
 */
#include "charnames.h"
#include "keymapgen.h"
#include "keysyms.h"
#include "parserpeer.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using namespace ZefKeyboardMap;
using namespace std::string_view_literals;

namespace {

// One token and what it must resolve to. A refused token needs just the first two fields, because
// checkSymbols compares no outputs for it; the zero defaults are then fillers, not expectations.
struct SymbolCase {
    std::string_view token;
    bool ok;
    std::uint16_t unicode = 0;
    // Plain letters have the upper-case code here whatever their own case, while unicode keeps the
    // case: a gives 0x61 and 0x41, A gives 0x41 and 0x41. Modifier prefixes are added as high
    // bits.
    std::uint32_t zefcode = 0;
    std::uint8_t flags = 0;
    // Holds the modifier bit for a modifier key and the action code for a system key, so it has to
    // be read together with flags: 0x01 beside IsModifier is Shift, 0x100 beside IsSystem is
    // Console_1.
    std::uint16_t special = 0;
};

// The key code expected where a token has a character but no key code of its own, as U+20ac, and
// also for the void symbols, which have neither.
constexpr std::uint32_t Unknown = 0x01ffffff;
// The unicode value of a key that types no character. The token U+ffff gives the same number, so
// with the unknown key code it cannot be told from VoidSymbol.
constexpr std::uint16_t None = 0xffff;

// Runs each case through the parser's own entry point. The ASSERT inside returns from this
// function at the first token wrongly accepted or refused, so later cases of that table are not
// run; a wrong output value is reported and the loop goes on.
void checkSymbols(const std::vector<SymbolCase> &cases)
{
    for (const SymbolCase &c : cases) {
        // Adds the token to any failure message below, which would otherwise show two numbers and
        // no hint of the row they came from.
        SCOPED_TRACE(std::string(c.token));
        // Garbage in every output: a call must set all four.
        std::uint16_t unicode = 0x1234;
        std::uint32_t zefcode = 0x12345678;
        std::uint8_t flags = 0xff;
        std::uint16_t special = 0x5678;
        const bool ok =
            KeymapParserTestPeer::parseSymbol(c.token, unicode, zefcode, flags, special);
        // Comes before the output checks because a refused token has no expected outputs, and
        // garbage would be compared with the defaults.
        ASSERT_EQ(ok, c.ok);
        if (!ok)
            continue;
        EXPECT_EQ(unicode, c.unicode);
        EXPECT_EQ(zefcode, c.zefcode);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(special, c.special);
    }
}

} // namespace

TEST(KeysymsTest, ResolvesSymbols)
{
    // Prefixes add their bits to the base key code and leave the character alone: Meta_Control_b
    // is 0x42 + 0x08000000 + 0x04000000 = 0x0C000042 with the character still b. A whole-name
    // synonym wins over splitting, so Control_h becomes the BackSpace key 0x01000003 with no
    // control bit, while Shift_Control_h is no synonym and is split into 0x06000048.
    checkSymbols({
        // Letters, modifier prefixes and synonyms.
        {"+a", true, 0x0061, 0x00000041, IsLetter, 0},
        {"a", true, 0x0061, 0x00000041, 0, 0},
        {"A", true, 0x0041, 0x00000041, 0, 0},
        {"Control_a", true, 0x0061, 0x04000041, 0, 0},
        {"CONTROL_a", true, 0x0061, 0x04000041, 0, 0},
        {"+Control_a", true, 0x0061, 0x04000041, IsLetter, 0},
        {"Meta_Control_b", true, 0x0062, 0x0C000042, 0, 0},
        {"Shift_Control_h", true, 0x0068, 0x06000048, 0, 0},
        {"AltGr_a", true, 0x0061, 0x08000041, 0, 0},
        {"plain_a", true, 0x0061, 0x00000041, 0, 0},
        {"Alt_a", true, 0x0061, 0x08000041, 0, 0},
        {"Control_one", true, 0x0031, 0x04000031, 0, 0},
        {"Control_h", true, None, 0x01000003, 0, 0},
        {"Control_i", true, None, 0x01000001, 0, 0},
        {"Control_L", true, None, 0x01000021, IsModifier, 0x40},
        {"Control_j", false}, // its synonym Linefeed has no name row
        {"Control_", false},
        {"Control_+a", false}, // the letter mark counts only as the first byte
        {"_a", false},
        // Modifier locks: Shift_Lock as Caps Lock, the others as their
        // modifier held.
        {"Shift_Lock", true, None, 0x01000024, 0, 0},
        {"AltGr_Lock", true, None, 0x01001103, IsModifier, ModAltGr},
        {"+CtrlR_Lock", true, None, 0x01000021, IsModifier | IsLetter, ModCtrlR},
        {"Shift_Lockx", false},
        // One synonym pass over the whole name: a prefix in front of a
        // synonym leaves the synonym unreplaced, and the rest of Alt_L after
        // a prefix is split again.
        {"Control_Home", false},
        {"Shift_pound", false},
        {"Control_Alt_L", true, 0x004C, 0x0C00004C, 0, 0},
        {"Home", true, None, 0x01000010, 0, 0},
        {"End", true, None, 0x01000011, 0, 0},
        {"PageUp", true, None, 0x01000016, 0, 0},
        {"PageDown", true, None, 0x01000017, 0, 0},
        {"pound", true, 0x00A3, 0x000000A3, 0, 0},
        {"Oslash", true, 0x00D8, 0x000000D8, 0, 0},
        {"rightanglequote", true, 0x00BB, 0x000000BB, 0, 0},

        // Latin-1 names, duplicate key codes and editing keys.
        {"space", true, 0x0020, 0x00000020, 0, 0},
        {"eacute", true, 0x00E9, 0x000000E9, 0, 0},
        {"+eacute", true, 0x00E9, 0x000000E9, IsLetter, 0},
        {"Eacute", true, 0x00C9, 0x000000C9, 0, 0},
        {"ydiaeresis", true, 0x00FF, 0x000000FF, 0, 0},
        {"micro", true, 0x00B5, 0x000000B5, 0, 0},
        {"mu", true, 0x00B5, 0x000000B5, 0, 0},
        {"BackSpace", true, None, 0x01000003, 0, 0},
        {"Delete", true, None, 0x01000003, 0, 0},
        {"Remove", true, None, 0x01000007, 0, 0},
        {"Caps_On", true, None, 0x01000024, 0, 0},
        {"Bare_Num_Lock", true, None, 0x01000025, 0, 0},
        {"Break", false}, // its row holds the unknown key code
        {"F1", true, None, 0x01000030, 0, 0},
        {"F12", true, None, 0x0100003B, 0, 0},
        {"F35", true, None, 0x01000052, 0, 0},
        {"F36", false},
        {"LastNumberRedial", true, None, 0x01100009, 0, 0},
        {"space ", false},
        {"Space", false},

        // Keypad keys.
        {"KP_0", true, 0x0030, 0x20000030, 0, 0},
        {"KP_5", true, 0x0035, 0x20000035, 0, 0},
        {"KP_Divide", true, 0x002F, 0x2000002F, 0, 0},
        {"KP_Enter", true, None, 0x21000005, 0, 0},
        {"KP_MinPlus", true, 0x00B1, 0x200000B1, 0, 0},
        {"Control_KP_5", true, 0x0035, 0x24000035, 0, 0},

        // Modifier keys: the special code comes from the modifier name.
        {"Shift", true, None, 0x01000020, IsModifier, 0x01},
        {"ShiftL", true, None, 0x01000020, IsModifier, 0x10},
        {"Shift_R", true, None, 0x01000020, IsModifier, 0x20},
        {"Alt", true, None, 0x01000023, IsModifier, 0x08},
        {"Alt_L", true, None, 0x01000023, IsModifier, 0x08},
        {"AltL", true, None, 0x01000023, IsModifier, 0x08},
        {"Alt_R", true, None, 0x01001103, IsModifier, 0x02},
        {"AltR", true, None, 0x01001103, IsModifier, 0x02},
        {"AltGr_L", true, None, 0x01000023, IsModifier, 0x08},
        {"AltGr_R", true, None, 0x01001103, IsModifier, 0x02},
        {"+Shift", true, None, 0x01000020, IsLetter | IsModifier, 0x01},
        {"Meta", false},
        {"plain", false},
        {"shift", false}, // a modifier name, but names are looked up case-sensitively

        // Console and system keys.
        {"Console_1", true, None, 0x01000000, IsSystem, 0x100},
        {"Console_128", true, None, 0x01000000, IsSystem, 0x17F},
        {"Console_0", false},
        {"Console_129", false},
        {"Console_", false},
        {"Decr_Console", true, None, 0x01000000, IsSystem, 0x180},
        {"Incr_Console", true, None, 0x01000000, IsSystem, 0x181},
        {"Boot", true, None, 0x01000000, IsSystem, 0x200},
        {"+Boot", true, None, 0x01000000, IsLetter | IsSystem, 0x200},
        {"ZefZap", true, None, 0x01000000, IsSystem, 0x300},
        {"Shift_Console_2", true, None, 0x03000000, IsSystem, 0x101},

        // Dead keys.
        {"dead_grave", true, 0x0060, 0x01001250, IsDead, 0},
        {"dead_acute", true, 0x0027, 0x01001251, IsDead, 0},
        {"dead_diaeresis", true, 0x0022, 0x01001257, IsDead, 0},
        {"dead_ogonek", true, 0x002C, 0x0100125B, IsDead, 0},
        {"dead_caron", true, 0x005E, 0x01001252, IsDead, 0},
        {"dead_breve", true, 0x007E, 0x01001253, IsDead, 0},
        {"dead_doubleacute", true, 0x007E, 0x01001253, IsDead, 0},
        {"+dead_acute", true, 0x0027, 0x01001251, IsDead, 0},
        {"Control_dead_grave", true, 0x0060, 0x05001250, IsDead, 0},

        // Code points.
        {"U+20ac", true, 0x20AC, Unknown, 0, 0},
        {"U+00e9", true, 0x00E9, 0x000000E9, 0, 0},
        {"u+00E9", true, 0x00E9, 0x000000E9, 0, 0},
        {"U+0061", true, 0x0061, 0x00000061, 0, 0},
        {"U+001f", true, 0x001F, Unknown, 0, 0},
        {"U+ffff", true, 0xFFFF, Unknown, 0, 0},
        {"+U+00e9", true, 0x00E9, 0x000000E9, IsLetter, 0},
        {"U+zzzz", false},
        {"U+12345", false},
        {"U+0x41", false},
        {"U+-041", false},
        {"U+ 041", false},
        {"U+041", false},

        // Void symbols and empty names.
        {"VoidSymbol", true, None, Unknown, 0, 0},
        {"+VoidSymbol", true, None, Unknown, IsLetter, 0},
        {"nul", true, None, Unknown, 0, 0},
        {"+", false},
        {"", false},
        {"a\0"sv, false}, // the NUL byte belongs to the name
    });
}

// Numbers as kbd reads them. A byte of the character set is read as Latin-1
// by the resolver alone (the reader decodes it in the file's set); other
// values are the kernel's action codes, resolved by their names.
TEST(KeysymsTest, ResolvesNumbers)
{
    // The value decides the reading, not the number of digits: 0x0001 and 1 are both Control_a.
    // From 0x0100 on, the high byte is the type and the low byte the value within it: 0x080d is
    // type 8, value 0x0d, which gives m with the alt and control bits, 0x4D + 0x0C000000. Type
    // 0x0b sets IsLetter by itself, so 0x0b41 is marked without a plus.
    checkSymbols({
        {"0x41", true, 0x0041, 0x00000041, 0, 0}, // as U+0041, not as A
        {"65", true, 0x0041, 0x00000041, 0, 0},   // decimal
        {"0101", true, 0x0041, 0x00000041, 0, 0}, // octal
        {"0XE9", true, 0x00E9, 0x000000E9, 0, 0}, // hexadecimal, upper-case X
        {"+202", true, 0x00CA, 0x000000CA, IsLetter, 0},
        {"0x0b41", true, 0x0041, 0x00000041, IsLetter, 0}, // the letter type
        {"+0x0bea", true, 0x00EA, 0x000000EA, IsLetter, 0},
        {"0x0100", true, None, 0x01000030, 0, 0}, // F1
        {"256", true, None, 0x01000030, 0, 0},
        {"0x0201", true, None, 0x01000004, 0, 0},   // Return
        {"0x080d", true, 0x006D, 0x0C00004D, 0, 0}, // Meta_Control_m
        {"0x0861", true, 0x0061, 0x08000041, 0, 0}, // Meta_a
        {"0x0001", true, 0x0061, 0x04000041, 0, 0}, // Control_a
        {"1", true, 0x0061, 0x04000041, 0, 0},
        {"0x0301", true, 0x0031, 0x20000031, 0, 0},           // KP_1
        {"0x0200", true, None, Unknown, 0, 0},                // VoidSymbol: stores nothing
        {"0", true, None, Unknown, 0, 0},                     // nul
        {"0x0700", true, None, 0x01000020, IsModifier, 0x01}, // Shift
        {"0x0400", true, 0x0060, 0x01001250, IsDead, 0},      // dead_grave
        {"0x7f", true, None, 0x01000003, 0, 0},               // Delete
        {"0x000a", false},                                    // Linefeed: no name row
        {"0x0b1f", false},                                    // the letter type from 0x20 on
        {"0x0b7f", false},
        {"0x0d41", false},  // no name for the value
        {"0x10000", false}, // above 16 bits
        {"08", false},      // not octal
        {"0x", false},
        {"0x4g", false},
        {"5a", false},
        {"-5", false},
        {"+5", true, 0x0065, 0x04000045, IsLetter, 0}, // Control_e, marked
    });
}

// Names beyond the vocabulary that stand for a character: as its code point
// form, the letter mark kept. kbd's own names and the X11 names.
TEST(KeysymsTest, ResolvesCharacterNames)
{
    // A character above U+00FF has no key code and is expected with the unknown one. One inside
    // Latin-1 has its own code as key code, so ooblique gives 0xF8 twice.
    checkSymbols({
        {"eogonek", true, 0x0119, Unknown, 0, 0},
        {"+eogonek", true, 0x0119, Unknown, IsLetter, 0},
        {"scaron", true, 0x0161, Unknown, 0, 0},
        {"Lstroke", true, 0x0141, Unknown, 0, 0},
        {"Cyrillic_shorti", true, 0x0439, Unknown, 0, 0},
        {"EuroSign", true, 0x20AC, Unknown, 0, 0},
        {"qof", true, 0x05E7, Unknown, 0, 0},
        {"alef", true, 0x05D0, Unknown, 0, 0},
        {"terminalsigma", true, 0x03C2, Unknown, 0, 0},
        {"dotlessi", true, 0x0131, Unknown, 0, 0},
        {"doubleunderscore", true, 0x2017, Unknown, 0, 0},
        {"euro", true, 0x20AC, Unknown, 0, 0},
        {"Greek_alpha", true, 0x03B1, Unknown, 0, 0},
        {"ooblique", true, 0x00F8, 0x000000F8, 0, 0}, // a Latin-1 character: its key code
        // The vocabulary keeps its rows: mu is the micro sign, not Greek mu.
        {"mu", true, 0x00B5, 0x000000B5, 0, 0},
        // Prefixes are not stripped before a character name, and a name
        // without a character (an X11 function key) stays refused.
        {"Control_eogonek", false},
        {"Eogonek_", false},
        {"Hyper_L", false},
        {"eogonek ", false},
    });
}

TEST(KeysymsTest, ConsoleNumberIsPlainDecimal)
{
    // The special code is 0x100 plus the number less one: Console_12 gives 0x100 + 11 = 0x10B.
    // Leading zeros are accepted, but a sign, a space or a trailing letter is not, and the
    // twenty-digit number must be refused rather than wrap round into the valid range.
    checkSymbols({
        {"Console_12", true, None, 0x01000000, IsSystem, 0x10B},
        {"Console_007", true, None, 0x01000000, IsSystem, 0x106},
        {"Console_+1", false},
        {"Console_-1", false},
        {"Console_ 1", false},
        {"Console_1x", false},
        {"Console_0x1", false},
        {"Console_99999999999999999999", false},
    });
}

TEST(KeysymsTest, ParsesModifierNamesIgnoringAsciiCase)
{
    // The split literal with \xC4 is needed: a hex escape takes every hex digit that follows, so
    // an f directly after it would become part of the escape. The sv suffix keeps the NUL byte in
    // the length of the last shift entry; as a plain C string it would end before the NUL and
    // match.
    const struct {
        std::string_view word;
        bool ok;
        std::uint8_t modifier;
    } cases[] = {
        {"plain", true, 0x00},
        {"SHIFT", true, 0x01},
        {"Shift", true, 0x01},
        {"shift", true, 0x01},
        {"AltGr", true, 0x02},
        {"control", true, 0x04},
        {"alt", true, 0x08},
        {"Meta", true, 0x08},
        {"ShiftL", true, 0x10},
        {"shiftr", true, 0x20},
        {"CtrlL", true, 0x40},
        {"ctrlR", true, 0x80},
        {"Shift_L", false, 0},
        {"shift ", false, 0},
        {"shif", false, 0},
        {"shiftll", false, 0},
        {"", false, 0},
        {"sh\xC4"
         "ft",
         false, 0},
        {"shift\0"sv, false, 0},
        {"Control_", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.word));
        // A value that no row of the table expects, not even the 0 of plain, so a word that was
        // accepted without storing anything shows up as well as a refused word that did store
        // something.
        std::uint8_t modifier = 0x5a;
        ASSERT_EQ(KeymapParserTestPeer::parseModifier(c.word, modifier), c.ok);
        // A refused word leaves the output alone.
        EXPECT_EQ(modifier, c.ok ? c.modifier : 0x5a);
    }
}

TEST(KeysymsTest, ConvertsModifierBitsToKeyCodeBits)
{
    // Left, right and general forms of a modifier fold into one key code bit, and AltGr shares the
    // bit of Alt. Bits are joined, not added, so ModShift with ModShiftL still gives one
    // ShiftModifier, and all eight bits together give 0x02000000 | 0x04000000 | 0x08000000 =
    // 0x0E000000.
    const struct {
        std::uint8_t modifiers;
        std::uint32_t zefmodifiers;
    } cases[] = {
        {0x00, 0},
        {ModShift, ShiftModifier},
        {ModShiftL, ShiftModifier},
        {ModShiftR, ShiftModifier},
        {ModControl, ControlModifier},
        {ModCtrlL, ControlModifier},
        {ModCtrlR, ControlModifier},
        {ModAlt, AltModifier},
        {ModAltGr, AltModifier},
        {ModShift | ModShiftL, ShiftModifier},
        {ModAltGr | ModControl, AltModifier | ControlModifier},
        {0xFF, 0x0E000000},
    };
    // The cast to int makes the message show a number; a std::uint8_t would be streamed as a
    // character.
    for (const auto &c : cases)
        EXPECT_EQ(KeymapParserTestPeer::toZefModifiers(c.modifiers), c.zefmodifiers)
            << "modifiers " << int(c.modifiers);
}

TEST(KeysymsTest, TablesKeepTheirInvariants)
{
    // The sizes are pinned, so adding or removing a row means changing the number here as well. A
    // mismatch ends the test before the loops below look at any row.
    ASSERT_EQ(symbol_map_size, 248u);
    ASSERT_EQ(symbol_synonyms_size, 31u);
    ASSERT_EQ(symbol_dead_unicode_size, 6u);

    // A name may stand in one row only; with two, the result of a lookup would depend on which row
    // the search reaches first.
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < symbol_map_size; ++i)
        EXPECT_TRUE(names.insert(symbol_map[i].symbol).second)
            << "twice in symbol_map: " << symbol_map[i].symbol;

    // A synonym replaces the whole name before the name lookup, so one spelled like a row of
    // symbol_map would make that row unreachable. Its target must be a row, because there is just
    // one synonym pass and a second synonym would not be followed.
    std::set<std::string_view> froms;
    for (std::size_t i = 0; i < symbol_synonyms_size; ++i) {
        const symbol_synonyms_t &row = symbol_synonyms[i];
        EXPECT_TRUE(froms.insert(row.from).second) << "twice as a synonym: " << row.from;
        EXPECT_FALSE(names.count(row.from)) << "synonym hides a name: " << row.from;
        // The one allowed exception: Linefeed has no row, and so its synonym Control_j is refused
        // in ResolvesSymbols.
        if (std::string_view(row.to) != "Linefeed") {
            EXPECT_TRUE(names.count(row.to)) << "synonym leads nowhere: " << row.from;
        }
    }
    // Keeps the exception above honest: once Linefeed gets a row, this fails and the special case
    // has to go, together with the cases that expect Control_j and 0x000a to be refused.
    EXPECT_FALSE(names.count("Linefeed"));

    // The dead keys: exactly the dead_ rows lie in the dead-key range, and
    // each character row belongs to one of them.
    for (std::size_t i = 0; i < symbol_map_size; ++i) {
        const bool in_range =
            symbol_map[i].zefcode >= KeyDeadFirst && symbol_map[i].zefcode <= KeyDeadLast;
        // Compares two truth values, so it fails both for a dead_ name outside the range and for
        // another name inside it.
        EXPECT_EQ(in_range, std::string_view(symbol_map[i].symbol).starts_with("dead_"))
            << symbol_map[i].symbol;
    }
    for (std::size_t i = 0; i < symbol_dead_unicode_size; ++i) {
        const std::uint32_t dead = symbol_dead_unicode[i].dead;
        const symbol_map_t *row = nullptr;
        // Runs on after a match, so the last row with this code is the one kept. Which one does
        // not matter for the name check, since the loop above holds every row in the dead-key
        // range to a dead_ name.
        for (std::size_t j = 0; j < symbol_map_size; ++j)
            if (symbol_map[j].zefcode == dead)
                row = &symbol_map[j];
        // Has to be an ASSERT: the next line reads through row, which would be null.
        ASSERT_NE(row, nullptr) << "dead key code without a name: " << std::hex << dead;
        EXPECT_TRUE(std::string_view(row->symbol).starts_with("dead_")) << row->symbol;
    }

    // Rows 0 to 139 are the Latin-1 characters by code.
    for (std::size_t i = 0; i < 140; ++i) {
        // The bounds are those of printable Latin-1. A row inserted among the first 140 shifts the
        // others and is caught here if it breaks the order or pushes a key beyond 0xFF into this
        // part.
        EXPECT_GE(symbol_map[i].zefcode, 0x20u) << symbol_map[i].symbol;
        EXPECT_LE(symbol_map[i].zefcode, 0xFFu) << symbol_map[i].symbol;
        if (i > 0) {
            // Equal neighbours are allowed because two names can share a code, as micro and mu
            // both do with 0xB5.
            EXPECT_GE(symbol_map[i].zefcode, symbol_map[i - 1].zefcode) << symbol_map[i].symbol;
        }
    }
}

TEST(KeysymsTest, FastLookupAgreesWithScanInRowOrder)
{
    // The slow but obvious search: the first row with this name, or null. It returns the row's
    // address, so the comparison below demands the very same row and not just an equal name.
    const auto scanSymbols = [](std::string_view name) -> const symbol_map_t * {
        for (std::size_t i = 0; i < symbol_map_size; ++i)
            if (name == symbol_map[i].symbol)
                return &symbol_map[i];
        return nullptr;
    };
    const auto scanSynonyms = [](std::string_view name) -> const symbol_synonyms_t * {
        for (std::size_t i = 0; i < symbol_synonyms_size; ++i)
            if (name == symbol_synonyms[i].from)
                return &symbol_synonyms[i];
        return nullptr;
    };

    // Near misses around a real name: one byte short, one byte long, a space on either side and a
    // NUL behind it. The sv suffix is what keeps that NUL in the view.
    std::vector<std::string_view> names = {
        "",       "a",      "Z",    "F36",     "Linefeed",  "Space",
        "space ", " space", "spac", "spacex",  "space\0"sv, "shift",
        "Meta",   "dead_",  "KP_",  "Console", "Console_1", "Control_a",
        "~",      "\xff",   "zzzz", "AAAA",    "U+00e9",    "VoidSymbol"};
    // Names of both tables go to both lookups, so a symbol must also be missed by findSynonym and
    // a synonym by findSymbol.
    for (std::size_t i = 0; i < symbol_map_size; ++i)
        names.push_back(symbol_map[i].symbol);
    for (std::size_t i = 0; i < symbol_synonyms_size; ++i) {
        names.push_back(symbol_synonyms[i].from);
        names.push_back(symbol_synonyms[i].to);
    }
    for (std::string_view name : names) {
        EXPECT_EQ(findSymbol(name), scanSymbols(name)) << std::string(name);
        EXPECT_EQ(findSynonym(name), scanSynonyms(name)) << std::string(name);
    }
}

namespace {

// What one resolver call gives: the result and, when true, the four outputs.
struct Resolution {
    // The defaulted comparison below includes every field, so two refusals are equal only if their
    // outputs are equal too; the two functions that fill this type reset them for that reason.
    bool ok;
    std::uint16_t unicode = 0, special = 0;
    std::uint32_t zefcode = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const Resolution &, const Resolution &) = default;
    friend std::ostream &operator<<(std::ostream &os, const Resolution &r)
    {
        // Used by the test library to print both sides of a failed comparison. A refusal prints no
        // outputs, as they mean nothing then; flags are widened to int so that they appear as a
        // number.
        if (!r.ok)
            return os << "false";
        return os << std::hex << "true " << r.unicode << ' ' << r.zefcode << ' ' << int{r.flags}
                  << ' ' << r.special;
    }
};

// On refusal it returns a fresh value instead of r, dropping whatever the call had already
// written. The outputs start at zero here, so an output left unset would look like a real 0; the
// garbage values in checkSymbols are there to catch that.
Resolution resolveProgram(std::string_view token)
{
    Resolution r{};
    r.ok = KeymapParserTestPeer::parseSymbol(token, r.unicode, r.zefcode, r.flags, r.special);
    return r.ok ? r : Resolution{false};
}

// Must reset a refusal in the same way as resolveProgram, or a difference in leftover outputs
// would be reported as a difference in results.
Resolution resolveReference(std::string_view token)
{
    Resolution r{};
    r.ok = reference::referenceResolve(token, r.unicode, r.zefcode, r.flags, r.special);
    return r.ok ? r : Resolution{false};
}

// The length runs from 0 to max_size, the end included, so the empty token turns up too. The
// alphabet must hold at least one byte, because each byte of the text is picked by an index into
// it.
std::string randomText(keymapgen::Random &random, std::string_view alphabet, std::size_t max_size)
{
    std::string text(random.below(max_size + 1), '\0');
    for (char &c : text)
        c = alphabet[random.below(alphabet.size())];
    return text;
}

// All bytes of a literal, NUL bytes inside it too.
template <std::size_t N> std::string_view bytes(const char (&text)[N])
{
    // N counts the terminating NUL, which is left off. Building the view from a pointer would
    // instead stop at the first NUL inside the literal.
    return {text, N - 1};
}

// Every name the tables know, the system keys and some near misses.
std::vector<std::string> knownNames()
{
    std::vector<std::string> names = {"VoidSymbol",
                                      "nul",
                                      "Decr_Console",
                                      "Incr_Console",
                                      "Boot",
                                      "ZefZap",
                                      "Linefeed",
                                      "Console_",
                                      "Console_01",
                                      "Console_001",
                                      "Console_+1",
                                      "Console_-1",
                                      "Console_1x",
                                      "",
                                      "+",
                                      "_",
                                      "__",
                                      "a_",
                                      "0",
                                      "9z"};
    // The numbers sit on both sides of the limits: 0 and 129 are refused, 1 and 128 are the first
    // and last consoles.
    for (int n : {0, 1, 2, 9, 10, 63, 64, 99, 100, 127, 128, 129, 1000, 99999999})
        names.push_back("Console_" + std::to_string(n));
    for (std::size_t i = 0; i < symbol_map_size; ++i)
        names.push_back(symbol_map[i].symbol);
    for (std::size_t i = 0; i < symbol_synonyms_size; ++i) {
        names.push_back(symbol_synonyms[i].from);
        names.push_back(symbol_synonyms[i].to);
    }
    for (const auto &row : modifier_map)
        names.push_back(row.symbol);
    // Every single byte as a name, NUL and the bytes above 0x7F included. The count and character
    // constructor is used because a C string could not carry the NUL.
    for (int c = 0; c < 256; ++c)
        names.push_back(std::string(1, static_cast<char>(c)));
    return names;
}

// Turns the whole text to one case, chosen by upper, rather than swapping each letter. Only ASCII
// letters change, whatever the locale: Shift_a becomes SHIFT_A or shift_a, and digits, underscores
// and high bytes stay.
std::string flipCase(std::string s, bool upper)
{
    for (char &c : s) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 0x20);
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 0x20);
    }
    return s;
}

} // namespace

TEST(KeysymsTest, ResolverAgreesWithTheStepsInTableOrder)
{
    std::vector<std::string> tokens;
    // Real prefixes in mixed case, pairs of them, and three that are none: an unknown word, a lone
    // underscore and a doubled underscore. These test where the splitting stops.
    const std::vector<std::string> prefixes = {
        "",     "Control_", "control_",      "META_",          "Shift_", "AltGr_", "plain_",
        "Alt_", "ctrll_",   "Meta_Control_", "Shift_Control_", "foo_",   "_",      "Meta__"};
    for (const std::string &name : knownNames()) {
        // Each name goes in as it is, in both cases, with a byte too many and, below, with one too
        // few. With six forms, 14 prefixes and two marks, a name that is not empty gives 168
        // tokens.
        std::vector<std::string> forms = {name, flipCase(name, true), flipCase(name, false),
                                          name + "x", name + "_"};
        // The empty name has no last byte to cut off.
        if (!name.empty())
            forms.push_back(name.substr(0, name.size() - 1));
        for (const std::string &form : forms)
            for (const std::string &prefix : prefixes)
                for (const char *mark : {"", "+"})
                    tokens.push_back(mark + prefix + form);
    }
    // Numbers in each of kbd's forms over the whole 16-bit range's edges and
    // every kernel action code, and the character names.
    for (std::uint32_t v = 0; v < 0x1000; ++v) {
        // Large enough for each form: the longest text is six characters, as 0x0fff, and the NUL.
        // The value 8 is written as 0x0008, +8 and 010, and 0 in the octal form comes out as 00.
        char text[16];
        std::snprintf(text, sizeof text, "0x%04x", v);
        tokens.push_back(text);
        std::snprintf(text, sizeof text, "+%u", v);
        tokens.push_back(text);
        std::snprintf(text, sizeof text, "0%o", v);
        tokens.push_back(text);
    }
    for (const char *number :
         {"0xffff", "65535", "65536", "0x10000", "0", "00", "08", "0x", "0X41"})
        tokens.push_back(number);
    for (std::size_t i = 0; i < char_names_size; ++i)
        for (const char *mark : {"", "+", "Control_"})
            tokens.push_back(mark + std::string(char_names[i].name));
    for (const char *code :
         {"U+0000", "U+001f", "U+0020", "U+0061", "U+00e9",  "u+00E9",        "U+00ff",
          "U+0100", "U+20ac", "U+ffff", "U+FFFF", "U+zzzz",  "U+12345",       "U+00e",
          "U+00g9", "U-00e9", "V+00e9", "U+ 0e9", "+U+00e9", "Control_U+00e9"})
        tokens.push_back(code);
    const std::vector<std::string> generated =
        reference::referenceTokenize(keymapgen::makeKeymap(20, 1));
    tokens.insert(tokens.end(), generated.begin(), generated.end());
    // The seed is a constant, not taken from the clock. The alphabet holds the letters of Console,
    // Control, Meta and shift with the underscore, plus, U and some digits, so that random texts
    // come near real tokens, and also the bytes 0xff and NUL.
    keymapgen::Random random{7};
    const std::string_view alphabet = bytes("aAzZ_+Uu019CconsleMetrlhifF\xff\x00");
    for (int i = 0; i < 20000; ++i)
        tokens.push_back(randomText(random, alphabet, 16));

    for (const std::string &token : tokens) {
        // PrintToString escapes unprintable bytes, so a token with a NUL or a high byte can be
        // read in the message. The test stops at the first difference.
        ASSERT_EQ(resolveProgram(token), resolveReference(token)) << testing::PrintToString(token);
        // Which tokens stand for a byte of the character set, and which byte.
        std::uint8_t b1 = 0, b2 = 0, f1 = 0, f2 = 0;
        bool n1 = false, n2 = false;
        const bool byte = charsetKeysym(token, b1, f1, n1);
        ASSERT_EQ(byte, reference::referenceCharsetByte(token, b2, f2, n2))
            << testing::PrintToString(token);
        // The outputs are compared only for tokens that both sides accept; for the others just the
        // refusal has to agree.
        if (byte) {
            ASSERT_TRUE(b1 == b2 && f1 == f2 && n1 == n2) << testing::PrintToString(token);
        }
    }
}

TEST(KeysymsTest, ModifierNamesAgreeWithTheScan)
{
    std::vector<std::string> words = {"", "a", "shif", "shiftx", "controll", "contro", "metal"};
    for (const auto &row : modifier_map) {
        const std::string name = row.symbol;
        // Every mix of letter cases, and every byte in every place.
        for (unsigned bits = 0; bits < (1u << name.size()); ++bits) {
            // Bit i of the counter decides whether letter i is upper-case, so a name of n letters
            // gives 2^n words, 32 for shift. Subtracting 0x20 upper-cases a lower-case ASCII
            // letter and nothing else, so this relies on the table's names being lower-case
            // letters throughout.
            std::string word = name;
            for (std::size_t i = 0; i < word.size(); ++i)
                if (bits & (1u << i))
                    word[i] = static_cast<char>(word[i] - 0x20);
            words.push_back(word);
        }
        for (std::size_t i = 0; i < name.size(); ++i) {
            // Puts all 256 byte values in each place, which would expose a case fold that is too
            // loose and lets a byte that is no letter pass for one.
            for (int c = 0; c < 256; ++c) {
                std::string word = name;
                word[i] = static_cast<char>(c);
                words.push_back(word);
            }
        }
        words.push_back(name + " ");
        words.push_back(name.substr(1));
    }
    for (const std::string &word : words) {
        // Both outputs start from the same value, which is no single modifier's bit. The
        // comparison at the end therefore holds for refused words too, and fails if one side
        // writes to its output and then refuses.
        std::uint8_t fast = 0xee, plain = 0xee;
        const bool fast_ok = KeymapParserTestPeer::parseModifier(word, fast);
        const bool plain_ok = reference::referenceModifier(word, plain);
        ASSERT_EQ(fast_ok, plain_ok) << testing::PrintToString(word);
        ASSERT_EQ(fast, plain) << testing::PrintToString(word);
    }
}

// The way back from a resolution to a token, made when the program is
// compiled, against every name of the vocabulary resolved here in the same
// order (the single letters, the names of symbol_map with a key code, the
// consoles and system keys, the synonyms, then each of the 63 modifier
// prefixes before each of the first group), the first name of each
// resolution kept.
TEST(KeysymsTest, SpellingIsThePlainestTokenOfEachResolution)
{
    std::vector<std::string> bases;
    for (char c = 'a'; c <= 'z'; ++c)
        bases.emplace_back(1, c);
    for (char c = 'A'; c <= 'Z'; ++c)
        bases.emplace_back(1, c);
    // Rows with the unknown key code are left out, as the resolver refuses such a name; Break is
    // one.
    for (std::size_t i = 0; i < symbol_map_size; ++i)
        if (symbol_map[i].zefcode != 0x01ffffff)
            bases.emplace_back(symbol_map[i].symbol);
    for (int n = 1; n <= 128; ++n)
        bases.push_back("Console_" + std::to_string(n));
    for (const char *name : {"Decr_Console", "Incr_Console", "Boot", "ZefZap"})
        bases.emplace_back(name);
    // Copied before the synonyms are added, so that the prefixes further down go before the bases
    // alone. A prefix before a synonym is not replaced, as Control_Home shows.
    std::vector<std::string> tokens = bases;
    for (std::size_t i = 0; i < symbol_synonyms_size; ++i)
        tokens.emplace_back(symbol_synonyms[i].from);
    // The order within each array counts: Alt_a, Meta_a and AltGr_a all resolve to 0x08000041, and
    // Alt_a is the expected spelling because Alt_ comes first. The empty entries give the
    // combinations without that modifier, 4 * 4 * 4 - 1 = 63 prefixes in all.
    const char *const shifts[] = {"", "Shift_", "ShiftL_", "ShiftR_"};
    const char *const controls[] = {"", "Control_", "CtrlL_", "CtrlR_"};
    const char *const alts[] = {"", "Alt_", "Meta_", "AltGr_"};
    for (const char *shift : shifts)
        for (const char *alt : alts)
            for (const char *control : controls) {
                // The text puts control before alt, but the loops change control fastest. So
                // Control_a is tried before Alt_a, and both before Control_Alt_a; swapping the
                // loops would change the order in which tokens are met.
                const std::string prefix = std::string(shift) + control + alt;
                // The empty prefix would add the bases a second time; they already stand at the
                // front of the list.
                if (!prefix.empty())
                    for (const std::string &base : bases)
                        tokens.push_back(prefix + base);
            }

    // Keyed by all four outputs, so tokens that differ in a single flag count as different
    // resolutions.
    std::set<std::tuple<std::uint16_t, std::uint32_t, std::uint8_t, std::uint16_t>> seen;
    std::size_t checked = 0;
    for (const std::string &token : tokens) {
        // Left uninitialised, since they are read only after resolveKeysym has returned true.
        std::uint16_t unicode, special;
        std::uint32_t zefcode;
        std::uint8_t flags;
        // The order of the two tests matters: the outputs go into the set only after a success. A
        // failed insert means an earlier token gave the same resolution, as Control_a does for
        // CtrlL_a, and that earlier one is the spelling to expect.
        if (!resolveKeysym(token, unicode, zefcode, flags, special) ||
            !seen.insert({unicode, zefcode, flags, special}).second)
            continue;
        std::string_view prefix, name;
        // The spelling comes back in two parts, with an empty prefix for a plain name, and the
        // parts joined must equal the token byte for byte.
        ASSERT_TRUE(spellKeysym(unicode, zefcode, flags, special, prefix, name)) << token;
        EXPECT_EQ(std::string(prefix) + std::string(name), token);
        ++checked;
    }
    // Guards against a test that passes by checking nothing, which is what would happen if the
    // resolver refused every token.
    EXPECT_GT(checked, 3000u);

    // A resolution no name gives has no spelling.
    std::string_view prefix, name;
    // This is what U+20ac and EuroSign resolve to. Code point forms and character names are not
    // among the spellings, so a caller has to write such a character in another way.
    EXPECT_FALSE(spellKeysym(0x20ac, 0x01ffffff, 0, 0, prefix, name));
}
