#include "names.h"

#include <gtest/gtest.h>

using namespace ZefDump;
using namespace ZefKeyboardMap;

TEST(Names, ScanCodesCarryTheirPcKeyName)
{
    EXPECT_EQ(scanCodeText(30), " 30 (A)");
    EXPECT_EQ(scanCodeText(1), "  1 (Esc)");
    EXPECT_EQ(scanCodeText(86), " 86 (102nd)");
    EXPECT_EQ(scanCodeText(127), "127 (Compose)");
    EXPECT_EQ(scanCodeText(194), "194 (F24)");
    EXPECT_EQ(scanCodeText(84), " 84");  // no key there
    EXPECT_EQ(scanCodeText(700), "700"); // beyond the PC keys
}

TEST(Names, CombinationsInBitOrder)
{
    EXPECT_EQ(combinationName(ModPlain), "plain");
    EXPECT_EQ(combinationName(ModShift), "shift");
    EXPECT_EQ(combinationName(ModAltGr | ModControl), "altgr+control");
    EXPECT_EQ(combinationName(ModShiftL), "shiftl");
    EXPECT_EQ(combinationName(0xff), "shift+altgr+control+alt+shiftl+shiftr+ctrll+ctrlr");
}

TEST(Names, FlagsAndSpecialCodes)
{
    EXPECT_EQ(flagsText(0), "-");
    EXPECT_EQ(flagsText(IsDead), "dead");
    EXPECT_EQ(flagsText(IsLetter | 0x40), "letter+0x40");

    struct Case {
        std::uint8_t flags;
        std::uint16_t special;
        const char *text;
    };
    const Case cases[] = {
        {0, 0, "-"},
        {IsModifier, ModShift, "shift"},
        {IsModifier, ModAltGr, "altgr"},
        {IsSystem, 0x100, "Console_1"},
        {IsSystem, 0x17f, "Console_128"},
        {IsSystem, SystemConsolePrevious, "Decr_Console"},
        {IsSystem, SystemConsoleNext, "Incr_Console"},
        {IsSystem, SystemReboot, "Boot"},
        {IsSystem, SystemZap, "ZefZap"},
        // Values that do not fit the flags are shown as they are.
        {IsSystem, 0x0042, "0x0042"},
        {IsModifier, 0x0100, "0x0100"},
        {0, 0x0002, "0x0002"},
        {IsModifier | IsSystem, 0x0100, "0x0100"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(specialText(c.flags, c.special), c.text) << int(c.flags) << " " << c.special;
}

TEST(Names, KeyCodesByKeysymName)
{
    struct Case {
        std::uint32_t zefcode;
        const char *text;
    };
    const Case cases[] = {
        {0x01000000, "Escape"},
        {0x01000003, "BackSpace"}, // the first of the names sharing the code
        {0x000000b5, "micro"},
        {0x01001251, "dead_acute"},
        {0x01001254, "dead_macron"}, // the dead keys beyond the name tables' six
        {0x0100125a, "dead_caron"},
        {0x01001262, "dead_horn"},
        {0x05001260, "control+dead_belowdot"},
        {0x20000035, "KP_5"},
        {0x21000005, "KP_Enter"},
        {0x00000041, "A"}, // single letters have no row; the code is the capital's
        {0x04000041, "control+A"},
        {0x0c000061, "control+alt+0x00000061"},
        {0x24000035, "control+KP_5"},
        {0x20000099, "keypad+0x00000099"},
        {0x01ffffff, "unknown"}, // not Break, whose row holds the same value
        {0x0100ffff, "0x0100ffff"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keyCodeText(c.zefcode), c.text) << std::hex << c.zefcode;
}

TEST(Names, CharactersShowTheirGlyphWhenTheyHaveOne)
{
    EXPECT_EQ(characterText(0x00e9), "U+00E9 \u00e9");
    EXPECT_EQ(characterText(0x20ac), "U+20AC \u20ac");
    EXPECT_EQ(characterText(0xffff), "-");
    EXPECT_EQ(characterText(0x0009), "U+0009");
    EXPECT_EQ(characterText(0x0020), "U+0020");
    EXPECT_EQ(characterText(0xd800), "U+D800");
    EXPECT_EQ(characterText(0x0301), "U+0301 \u25cc\u0301");
}

TEST(Names, DisplayWidthCountsColumns)
{
    EXPECT_EQ(displayWidth("abc"), 3u);
    EXPECT_EQ(displayWidth("U+00E9 \u00e9"), 8u);
    EXPECT_EQ(displayWidth("\u25cc\u0301"), 1u);
    EXPECT_EQ(displayWidth("\u4e00"), 2u);
    // Each byte that starts no valid sequence (a stray continuation byte,
    // the bytes of a cut sequence) counts as one replacement character, as
    // the JSON and SVG forms replace it.
    EXPECT_EQ(displayWidth("a\x80"
                           "b"),
              3u);
    EXPECT_EQ(displayWidth("a\xe2\x82"), 3u);
}

TEST(Names, UpperCaseOfLetters)
{
    EXPECT_EQ(upperCase('a'), std::uint32_t{'A'});
    EXPECT_EQ(upperCase(0xe9), 0xc9u);
    EXPECT_EQ(upperCase(0xf7), 0xf7u); // division sign
    EXPECT_EQ(upperCase(0xff), 0x178u);
    EXPECT_EQ(upperCase(0x107), 0x106u); // c acute
    EXPECT_EQ(upperCase(0x13e), 0x13du); // l caron, in a run with the capital first at odd codes
    EXPECT_EQ(upperCase(0x3c9), 0x3a9u); // omega
    EXPECT_EQ(upperCase(0x451), 0x401u); // io
    EXPECT_EQ(upperCase('A'), std::uint32_t{'A'});
}
