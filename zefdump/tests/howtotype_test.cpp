#include "dumptest.h"
#include "howtotype.h"

#include <gtest/gtest.h>

using namespace ZefDump;
using namespace ZefKeyboardMap;

namespace {

// A small layout with two dead keys, keys that type the same character in
// several combinations, a shortcut, compose rules, and a Shift and an AltGr
// key (but none for ShiftL).
KeyboardTables deadKeyLayout()
{
    KeyboardTables t;
    t.keymap = {
        {13, 0x0027, 0x01001251, ModPlain, IsDead, 0}, // dead_acute
        {13, 0x0060, 0x01001250, ModShift, IsDead, 0}, // dead_grave
        {18, 0x0065, 0x00000045, ModPlain, IsLetter, 0},
        {18, 0x0045, 0x00000045, ModShift, IsLetter, 0},
        {18, 0x0065, 0x00000045, ModAltGr, IsLetter, 0},
        {18, 0x0065, 0x04000045, ModControl, IsLetter, 0},    // a shortcut
        {18, 0x0065, 0x08000045, ModAlt, IsLetter, 0},        // a shortcut
        {26, 0x00e9, 0x000000e9, ModPlain, 0, 0},             // é on a key of its own
        {27, 0x0027, 0x00000027, ModPlain, 0, 0},             // a spacing apostrophe
        {40, 0x0065, 0x00000045, ModShiftL | ModShift, 0, 0}, // no keys hold it
        {40, 0x00ee, 0x000000ce, ModShift, 0, 0},
        {42, NoUnicode, 0x01000020, ModPlain, IsModifier, ModShift},
        {100, NoUnicode, 0x01001103, ModPlain, IsModifier, ModAltGr},
    };
    t.keycompose = {
        {0x0027, 0x0065, 0x00e9}, // ' e -> é
        {0x0060, 0x0065, 0x00e8}, // ` e -> è
        {0x0022, 0x0065, 0x00eb}, // " e -> ë, but no dead key gives "
    };
    return t;
}

} // namespace

TEST(HowToType, KeysAndDeadKeySequences)
{
    EXPECT_EQ(howToType(deadKeyLayout(), 0x00e9),
              "U+00E9 \u00e9:\n"
              "  key 26 (LeftBrace) with plain\n"
              "  dead key 13 (Equal) with plain (dead_acute), then key 18 (E) with plain, altgr\n");
    EXPECT_EQ(howToType(deadKeyLayout(), 0x00e8),
              "U+00E8 \u00e8:\n"
              "  dead key 13 (Equal) with shift (dead_grave), then key 18 (E) with plain, altgr\n");
}

TEST(HowToType, DeadKeysAndShortcutsDoNotTypeTheirCharacter)
{
    // The apostrophe comes from the spacing key only, not from the dead acute.
    EXPECT_EQ(howToType(deadKeyLayout(), 0x0027), "U+0027 ':\n  key 27 (RightBrace) with plain\n");
    EXPECT_EQ(howToType(deadKeyLayout(), 'e'), "U+0065 e:\n  key 18 (E) with plain, altgr\n");
}

// A way counts only where the map's own modifier keys hold its combination,
// the key itself not among them, and its record is the one typing uses.
TEST(HowToType, OnlyCombinationsTheKeysHold)
{
    KeyboardTables t = deadKeyLayout();
    EXPECT_EQ(howToType(t, 0x00ee), "U+00EE \u00ee:\n  key 40 (Apostrophe) with shift\n");
    // A ShiftL key makes shift+shiftl one to hold.
    t.keymap.push_back({54, NoUnicode, 0x01000020, ModPlain, IsModifier, ModShiftL});
    EXPECT_EQ(howToType(t, 'e'), "U+0065 e:\n"
                                 "  key 18 (E) with plain, altgr\n"
                                 "  key 40 (Apostrophe) with shift+shiftl\n");
    // The Shift key's own shift record: it cannot be held and pressed, until
    // a second Shift key holds shift for it.
    t.keymap.push_back({42, 0x00ea, 0x000000ca, ModShift, 0, 0});
    EXPECT_EQ(howToType(t, 0x00ea), "U+00EA \u00ea: no way to type it with this map\n");
    t.keymap.push_back({58, NoUnicode, 0x01000020, ModPlain, IsModifier, ModShift});
    EXPECT_EQ(howToType(t, 0x00ea), "U+00EA \u00ea:\n  key 42 (LeftShift) with shift\n");
    // A second record for a key and combination, and a scan code out of
    // range: typing never uses them.
    t.keymap.push_back({26, 0x00ec, 0x000000ec, ModPlain, 0, 0});
    t.keymap.push_back({MaxScanCode + 1, 0x00ec, 0x000000ec, ModPlain, 0, 0});
    EXPECT_EQ(howToType(t, 0x00ec), "U+00EC \u00ec: no way to type it with this map\n");
}

TEST(HowToType, CharactersWithNoWay)
{
    EXPECT_EQ(howToType(deadKeyLayout(), 0x00eb),
              "U+00EB \u00eb: no way to type it with this map\n");
    EXPECT_EQ(howToType(deadKeyLayout(), 0x1f600),
              "U+1F600 \U0001f600: no way to type it with this map\n");
    EXPECT_EQ(howToType(deadKeyLayout(), 0x0009), "U+0009: no way to type it with this map\n");
}

TEST(HowToType, CharacterArguments)
{
    struct Case {
        const char *text;
        bool ok;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"e", true, 'e'},
        {"\u00e9", true, 0xe9},
        {"\u20ac", true, 0x20ac},
        {"\U0001f600", true, 0x1f600},
        {"U+00E9", true, 0xe9},
        {"u+e9", true, 0xe9},
        {"U+10FFFF", true, 0x10ffff},
        {"U", true, 'U'},
        {"+", true, '+'},
        {"U+", false, 0},
        {"U+110000", false, 0},
        {"U+1234567", false, 0},
        {"U+12G4", false, 0},
        {"ab", false, 0},
        {"", false, 0},
        {"\xe9", false, 0},         // Latin-1, not UTF-8
        {"\xc3\xa9x", false, 0},    // one character and more
        {"\xed\xa0\x80", false, 0}, // a surrogate
        {"\xe0\x80\xaf", false, 0}, // overlong
    };
    for (const Case &c : cases) {
        std::uint32_t code = 0;
        EXPECT_EQ(parseCharacterArgument(c.text, code), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(code, c.code) << c.text;
        }
    }
}

TEST(HowToType, EachWayOnceAndAtMostTheBound)
{
    // 766 dead acute keys, an e on the shift combination of three keys, a
    // Shift key, and one rule written 100 times: 2,298 ways, each listed once
    // until the listing stops at the bound with a line that says so.
    KeyboardTables t;
    t.keymap.push_back({767, NoUnicode, 0x01000020, ModPlain, IsModifier, ModShift});
    for (std::uint16_t s = 1; s <= 766; ++s) {
        t.keymap.push_back({s, 0x0027, 0x01001251, ModPlain, IsDead, 0});
        if (s <= 3)
            t.keymap.push_back({s, 0x0065, 0x00000045, ModShift, IsLetter, 0});
    }
    for (int i = 0; i < 100; ++i)
        t.keycompose.push_back({0x0027, 0x0065, 0x00e9});
    const std::string text = howToType(t, 0x00e9);
    std::size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ(lines, 1 + MaxWaysListed + 1);
    const std::string first =
        "  dead key 1 (Esc) with plain (dead_acute), then key 1 (Esc) with shift\n";
    EXPECT_NE(text.find(first), std::string::npos);
    EXPECT_EQ(text.find(first), text.rfind(first));
    EXPECT_TRUE(text.ends_with("  (more ways not listed: at most 1000 are)\n")) << text;

    // Under the bound nothing is cut: one rule, written 100 times, one way.
    KeyboardTables small;
    small.keymap = {t.keymap[0], t.keymap[1], t.keymap[2]};
    small.keycompose = t.keycompose;
    EXPECT_EQ(howToType(small, 0x00e9), "U+00E9 \u00e9:\n" + first);
}

TEST(HowToType, ARuleAfterTheFirstForItsPairGivesNothing)
{
    KeyboardTables t = deadKeyLayout();
    t.keycompose.push_back({0x0027, 0x0065, 0x011b}); // ' e again: the first rule wins
    EXPECT_EQ(howToType(t, 0x011b), "U+011B \u011b: no way to type it with this map\n");
    EXPECT_EQ(howToType(t, 0x00e9), howToType(deadKeyLayout(), 0x00e9));
}
