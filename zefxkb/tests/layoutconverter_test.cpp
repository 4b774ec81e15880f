// An XKB layout converted: characters, letters, dead keys, the Control and Alt
// combinations, other keys, compose rules and what is not carried.
#include "layoutconverter.h"
#include "xkblayout.h"
#include "xkbtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace ZefKeyboardMap;
using namespace ZefXkb;

namespace {

struct Converted {
    xkbtest::Layouts layouts;
    XkbLayout layout{{layouts.path()}};
    Conversion c;
    std::map<std::pair<int, int>, Mapping> at;

    explicit Converted(const char *name, const char *locale = "en_US.UTF-8")
    {
        LayoutNames names;
        names.layout = name;
        if (!layout.compile(names))
            throw std::runtime_error(layout.error());
        ComposeTable compose(layout.context(), locale);
        c = convertLayout(layout.keymap(), compose);
        for (const Mapping &m : c.keymap)
            at[{m.keycode, m.modifiers}] = m;
    }
    bool has(int keycode, int combination) const { return at.count({keycode, combination}); }
    const Mapping &operator()(int keycode, int combination) const
    {
        return at.at({keycode, combination});
    }
};

// Scan codes of the test layout's keys.
constexpr int KeyQ = 16, KeyA = 30, KeyEqual = 13, KeyZ = 44, Key1 = 2, Key4 = 5, KeyF1 = 59,
              KeyDelete = 111, KeyRightAlt = 100, KeyKP7 = 71;

} // namespace

TEST(LayoutConverter, CharactersLettersAndCodes)
{
    const Converted t("zt");
    EXPECT_TRUE(std::is_sorted(t.c.keymap.begin(), t.c.keymap.end()));
    // An ASCII case pair: both 0x41-style codes and the letter flag.
    EXPECT_EQ(t(KeyQ, ModPlain), (Mapping{KeyQ, 'q', 'Q', ModPlain, IsLetter, 0}));
    EXPECT_EQ(t(KeyQ, ModShift), (Mapping{KeyQ, 'Q', 'Q', ModShift, IsLetter, 0}));
    EXPECT_EQ(t(KeyQ, ModAltGr), (Mapping{KeyQ, '@', '@', ModAltGr, 0, 0}));
    EXPECT_EQ(t(KeyQ, ModShift | ModAltGr),
              (Mapping{KeyQ, 0x3a9, KeyUnknown, ModShift | ModAltGr, 0, 0}));
    // A named Latin-1 letter keeps its own code; a letter beyond Latin-1 has
    // the code-point form's unknown code.
    EXPECT_EQ(t(KeyA, ModPlain), (Mapping{KeyA, 0xe4, 0xe4, ModPlain, IsLetter, 0}));
    EXPECT_EQ(t(KeyA, ModShift), (Mapping{KeyA, 0xc4, 0xc4, ModShift, IsLetter, 0}));
    EXPECT_EQ(t(KeyZ, ModShift), (Mapping{KeyZ, 0x42f, KeyUnknown, ModShift, IsLetter, 0}));
    EXPECT_EQ(t(Key1, ModAltGr), (Mapping{Key1, 0x20ac, KeyUnknown, ModAltGr, 0, 0}));
    // Keypad: read with Num Lock on, so plain is the digit with the keypad
    // bit; Shift gives the cursor key.
    EXPECT_EQ(t(KeyKP7, ModPlain), (Mapping{KeyKP7, '7', 0x20000037, ModPlain, 0, 0}));
    EXPECT_EQ(t(KeyKP7, ModShift).zefcode, 0x01000010 | KeypadModifier);
    // KP_Decimal is the vocabulary's KP_Period.
    EXPECT_EQ(t(83, ModPlain), (Mapping{83, '.', 0x2000002e, ModPlain, 0, 0}));
}

TEST(LayoutConverter, DeadKeysAndComposeRules)
{
    const Converted t("zt");
    EXPECT_EQ(t(KeyEqual, ModPlain), (Mapping{KeyEqual, 0x2c7, 0x0100125a, ModPlain, IsDead, 0}));
    EXPECT_EQ(t(KeyEqual, ModShift), (Mapping{KeyEqual, 0x2da, 0x01001258, ModShift, IsDead, 0}));
    // dead_stroke, beyond the nineteen: a record that types nothing, not
    // the plain dead caron.
    EXPECT_EQ(t(KeyEqual, ModAltGr), (Mapping{KeyEqual, NoUnicode, KeyUnknown, ModAltGr, 0, 0}));
    // Control and Alt keep the dead key's own code.
    EXPECT_EQ(t(KeyEqual, ModShift | ModControl),
              (Mapping{KeyEqual, 0x2da, 0x01001258, ModShift | ModControl, IsDead, 0}));
    const auto &rules = t.c.keycompose;
    auto has = [&](std::uint16_t a, std::uint16_t b, std::uint16_t r) {
        return std::find(rules.begin(), rules.end(), Composing{a, b, r}) != rules.end();
    };
    EXPECT_TRUE(has(0x2c7, 'c', 0x10d)); // caron c
    EXPECT_TRUE(has(0x2c7, 'S', 0x160));
    EXPECT_TRUE(has(0x2da, 'u', 0x16f)); // ring u
    EXPECT_TRUE(has(0x2c7, ' ', 0x2c7));
    // In order of the dead keys' keysyms (dead_abovering before dead_caron),
    // then of the base character.
    ASSERT_FALSE(rules.empty());
    EXPECT_EQ(rules.front().first, 0x2da);
    EXPECT_EQ(t.c.carried.composeRules, rules.size());
    for (std::size_t i = 1; i < rules.size(); ++i) {
        if (rules[i].first == rules[i - 1].first) {
            EXPECT_LT(rules[i - 1].second, rules[i].second);
        }
    }
}

TEST(LayoutConverter, ControlAndAltTypeTheLevelsCharacterWithTheirBits)
{
    const Converted t("zt");
    // The character of the level, Control and Alt in the key code.
    EXPECT_EQ(t(KeyQ, ModControl),
              (Mapping{KeyQ, 'q', 'Q' | ControlModifier, ModControl, IsLetter, 0}));
    EXPECT_EQ(t(KeyQ, ModShift | ModAlt),
              (Mapping{KeyQ, 'Q', 'Q' | AltModifier, ModShift | ModAlt, IsLetter, 0}));
    EXPECT_EQ(t(KeyQ, ModAltGr | ModControl),
              (Mapping{KeyQ, '@', '@' | ControlModifier, ModAltGr | ModControl, 0, 0}));
    EXPECT_EQ(t(Key4, ModControl), (Mapping{Key4, '4', '4' | ControlModifier, ModControl, 0, 0}));
    EXPECT_EQ(t(Key4, ModAltGr | ModControl | ModAlt),
              (Mapping{Key4, '\\', '\\' | ControlModifier | AltModifier,
                       ModAltGr | ModControl | ModAlt, 0, 0}));
    // A character without a key code of its own takes the us layout's key
    // code of the same key: the euro sign on 1, the Cyrillic letter on Z.
    EXPECT_EQ(t(Key1, ModAltGr), (Mapping{Key1, 0x20ac, KeyUnknown, ModAltGr, 0, 0}));
    EXPECT_EQ(t(Key1, ModAltGr | ModAlt),
              (Mapping{Key1, 0x20ac, '1' | AltModifier, ModAltGr | ModAlt, 0, 0}));
    EXPECT_EQ(t(KeyZ, ModShift | ModControl),
              (Mapping{KeyZ, 0x42f, 'Z' | ControlModifier, ModShift | ModControl, IsLetter, 0}));
    EXPECT_EQ(t(KeyA, ModControl).zefcode, 0xe4 | ControlModifier);
    // Keys without a character carry the bits too; the function keys switch
    // consoles with Alt and Control+Alt.
    EXPECT_EQ(t(KeyF1, ModControl).zefcode, 0x01000030 | ControlModifier);
    EXPECT_EQ(t(1, ModAlt).zefcode, KeyEscape | AltModifier);
    for (const int c : {int{ModAlt}, ModControl | ModAlt})
        EXPECT_EQ(t(KeyF1, c), (Mapping{KeyF1, NoUnicode, KeyEscape, static_cast<std::uint8_t>(c),
                                        IsSystem, SystemConsoleFirst}));
    EXPECT_EQ(t(KeyF1, ModShift | ModAlt).zefcode, 0x01000030 | AltModifier);
    EXPECT_EQ(t(KeyDelete, ModControl | ModAlt).special, SystemReboot);
    EXPECT_EQ(t(105, ModAlt).special, SystemConsolePrevious);
    EXPECT_EQ(t(106, ModAlt).special, SystemConsoleNext);
    // Where the plain mapping serves, none is written.
    EXPECT_FALSE(t.has(KeyF1, ModShift));
}

TEST(LayoutConverter, WhereTheLayoutHasNothingTheFormatHoldsNothingIsTyped)
{
    const Converted t("zt");
    const Mapping nothing{0, NoUnicode, KeyUnknown, 0, 0, 0};
    // Where the plain record would type something else: a record that types
    // nothing, with Control and Alt as well.
    const struct {
        int keycode, combination;
        const char *what;
    } cases[] = {
        {Key4, ModShift | ModAltGr, "VoidSymbol"},
        {Key4, ModShift | ModAltGr | ModControl, "VoidSymbol under Control"},
        {Key1, ModShift | ModAltGr, "a character above U+FFFF"},
        {KeyEqual, ModShift | ModAltGr, "a character above U+FFFF on a dead key"},
        {KeyEqual, ModAltGr | ModAlt, "a dead key beyond the nineteen"},
        {76, ModShift, "KP_Begin, which the format has no key for"},
    };
    for (const auto &c : cases) {
        Mapping expected = nothing;
        expected.keycode = static_cast<std::uint16_t>(c.keycode);
        expected.modifiers = static_cast<std::uint8_t>(c.combination);
        ASSERT_TRUE(t.has(c.keycode, c.combination)) << c.what;
        EXPECT_EQ(t(c.keycode, c.combination), expected) << c.what;
    }
    // Modifier keys and the keys with nothing at plain get none.
    EXPECT_FALSE(t.has(42, ModAltGr));
    EXPECT_FALSE(t.has(KeyRightAlt, ModShift));
}

TEST(LayoutConverter, CapsLockMakesLetters)
{
    const Converted t("zt");
    // Caps Lock gives the Shift level: a letter, at every combination.
    for (const int c : {int{ModPlain}, int{ModShift}, int{ModControl}, ModShift | ModAlt})
        EXPECT_TRUE(t(KeyQ, c).flags & IsLetter) << c;
    EXPECT_TRUE(t(KeyA, ModPlain).flags & IsLetter);
    // Caps Lock leaves the digits and the AltGr symbols alone.
    EXPECT_FALSE(t(Key4, ModPlain).flags & IsLetter);
    EXPECT_FALSE(t(KeyQ, ModAltGr).flags & IsLetter);
}

TEST(LayoutConverter, OtherKeysAndTheThirdLevelKey)
{
    const Converted t("zt");
    EXPECT_EQ(t(KeyDelete, ModPlain).zefcode, 0x01000007u);
    EXPECT_EQ(t(KeyRightAlt, ModPlain),
              (Mapping{KeyRightAlt, NoUnicode, 0x01001103, ModPlain, IsModifier, ModAltGr}));
    // Left and right Shift and Control are Shift and Control, as in XKB.
    EXPECT_EQ(t(42, ModPlain),
              (Mapping{42, NoUnicode, 0x01000020, ModPlain, IsModifier, ModShift}));
    EXPECT_EQ(t(97, ModPlain).special, ModControl);
    EXPECT_FALSE(t.has(97, ModShift)); // the plain mapping serves
}

TEST(LayoutConverter, WhatIsNotCarriedIsSummedUp)
{
    const Converted t("zt");
    const Summary &s = t.c.summary;
    EXPECT_EQ(s.beyondBmp.count, 2u); // U+1D400 and U+1F600
    EXPECT_EQ(s.beyondBmp.examples, (std::vector<std::string>{"U+1F600", "U+1D400"}));
    EXPECT_EQ(s.otherDeadKeys.count, 1u);
    EXPECT_EQ(s.otherDeadKeys.examples, std::vector<std::string>{"dead_stroke"});
    EXPECT_GT(s.launcherKeys.count, 0u); // XF86Mail, Menu, Super_L, ...
    const std::vector<std::string> lines = s.lines();
    EXPECT_GT(s.numLockOff.count, 0u); // KP_Home for KP_7, ... as Num Lock off gives them
    EXPECT_EQ(s.numLockOff.examples.front(), "KP7 plain KP_Home");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Not carried: 2 key-levels with a character above U+FFFF "
                        "(U+1F600, U+1D400).");
    EXPECT_EQ(lines[1], "Not carried: 1 key-level with a dead key beyond dead_horn "
                        "(dead_stroke).");
    EXPECT_EQ(lines[2].rfind("Not carried: " + std::to_string(s.numLockOff.count) +
                                 " keypad key combinations that Num Lock off changes, as the "
                                 "zefmap holds the keypad with Num Lock on (KP7 plain KP_Home, ",
                             0),
              0u);
    // Keys that no console has either: one short line, last.
    EXPECT_EQ(lines[3], "Not carried: " + std::to_string(s.launcherKeys.count) +
                            " key-levels of launcher, media and other keys that no console has.");

    Shortfall many;
    for (const char *name : {"a", "b", "a", "c", "d", "e", "f", "g"})
        many.add(name);
    EXPECT_EQ(many.count, 8u);
    EXPECT_EQ(many.examples, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(LayoutConverter, ComposeTableOnlyForDeadKeys)
{
    // A layout without dead keys never reads the table: a locale that has
    // none does no harm.
    const Converted us("us", "xx_NO.SUCH");
    EXPECT_FALSE(us.c.composeFailed);
    EXPECT_TRUE(us.c.keycompose.empty());
    const Converted zt("zt", "xx_NO.SUCH");
    EXPECT_TRUE(zt.c.composeFailed);
}

// A second layout goes behind AltGr when the first has no AltGr key of its
// own; otherwise, and for a third, the keymap is refused.
TEST(LayoutConverter, SecondLayoutBehindAltGrOrRefused)
{
    struct Case {
        const char *layouts;
        const char *refusal; // nullptr: carried
    };
    const Case cases[] = {
        {"us,zt", nullptr},
        {"zt,us",
         "The first layout of the keymap has AltGr levels of its own; a zefmap holds a second "
         "layout only behind AltGr, which it takes."},
        {"us,zt,de", "The keymap has 3 layouts; a zefmap holds two at most, the second behind "
                     "AltGr."},
    };
    xkbtest::Layouts layouts;
    XkbLayout layout({layouts.path()});
    ComposeTable compose(layout.context(), "en_US.UTF-8");
    for (const Case &t : cases) {
        SCOPED_TRACE(t.layouts);
        LayoutNames names;
        names.layout = t.layouts;
        ASSERT_TRUE(layout.compile(names)) << layout.error();
        const Conversion c = convertLayout(layout.keymap(), compose);
        if (t.refusal) {
            EXPECT_EQ(c.refusal, t.refusal);
            EXPECT_TRUE(c.keymap.empty());
            continue;
        }
        EXPECT_TRUE(c.refusal.empty());
        std::map<std::pair<int, int>, Mapping> mappings;
        for (const Mapping &m : c.keymap)
            mappings[{m.keycode, m.modifiers}] = m;
        const auto at = [&](int keycode, int combination) {
            return mappings[{keycode, combination}];
        };
        // The right Alt key is AltGr; behind it zt's first two levels.
        EXPECT_EQ(at(KeyRightAlt, ModPlain).special, ModAltGr);
        EXPECT_EQ(at(KeyQ, ModAltGr).unicode, 'q');
        EXPECT_EQ(at(KeyA, ModShift | ModAltGr).unicode, 0xc4);
        EXPECT_EQ(at(KeyZ, ModAltGr | ModControl), (Mapping{KeyZ, 0x44f, 'Z' | ControlModifier,
                                                            ModAltGr | ModControl, IsLetter, 0}));
        // zt's own AltGr levels are out of reach, and said so.
        EXPECT_GT(c.summary.beyondLevels.count, 0u);
        const std::vector<std::string> lines = c.summary.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "The second layout is behind AltGr: the right Alt key."),
                  1);
    }
}
