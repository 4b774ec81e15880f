// The Control and Alt combinations of character keys.
#include "consolerules.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <map>

using namespace ZefKeyboardMap;
using ZefXkb::controlOf;
using ZefXkb::letterRule;

// The letter rule is the reader's: a keymap line that holds only the letter
// stores the same sixteen mappings.
TEST(ConsoleRules, LetterRuleIsTheReadersSingleLetterRule)
{
    for (const char *letter : {"a", "A", "+q", "Z"}) {
        SCOPED_TRACE(letter);
        testutil::TempDir dir;
        testutil::RecordingParser reader;
        ASSERT_TRUE(reader.parseFile(dir.write("l.kmap", std::string("keycode 30 = ") + letter)));
        const auto &table = reader.parser.keymap();
        ASSERT_EQ(table.size(), 16u);
        const char c = letter[0] == '+' ? letter[1] : letter[0];
        const std::uint8_t flags = letter[0] == '+' ? IsLetter : 0;
        for (const Mapping &m : table)
            EXPECT_EQ(letterRule(30, static_cast<std::uint16_t>(c), flags, m.modifiers), m)
                << int{m.modifiers};
    }
}

// Control as the console keymaps write it (us: control keycode 26 = Escape,
// keycode 5 = four dollar dollar Control_backslash, ...), resolved as the
// reader resolves those names; nothing for the keymaps' nul and the rest.
TEST(ConsoleRules, ControlGivesTheKeymapsControlCharacters)
{
    struct Case {
        char c;
        std::uint16_t unicode;
        std::uint32_t zefcode;
    };
    const Case cases[] = {
        {'[', NoUnicode, KeyEscape},          {'3', NoUnicode, KeyEscape},
        {'\\', 0x5c, 0x5c | ControlModifier}, {'4', 0x5c, 0x5c | ControlModifier},
        {']', 0x5d, 0x5d | ControlModifier},  {'5', 0x5d, 0x5d | ControlModifier},
        {'^', 0x5e, 0x5e | ControlModifier},  {'6', 0x5e, 0x5e | ControlModifier},
        {'-', 0x5f, 0x5f | ControlModifier},  {'_', 0x5f, 0x5f | ControlModifier},
        {'7', 0x5f, 0x5f | ControlModifier},  {'/', NoUnicode, 0x01000003},
        {'8', NoUnicode, 0x01000003},         {'h', 'h', 'H' | ControlModifier},
        {'J', 'j', 'J' | ControlModifier},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, c.c));
        const auto m = controlOf(static_cast<std::uint16_t>(c.c));
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->unicode, c.unicode);
        EXPECT_EQ(m->zefcode, c.zefcode);
        EXPECT_EQ(m->flags, 0);
    }
    for (const std::uint16_t none : {u' ', u'2', u'@', u'`', u'1', u'=', u'\u00e4', u'\u044f'})
        EXPECT_FALSE(controlOf(none).has_value()) << none;
}

TEST(ConsoleRules, AltAddsTheAltBitAndCombination)
{
    const Mapping m = ZefXkb::withAlt(Mapping{3, '2', '2', ModShift, 0, 0});
    EXPECT_EQ(m.zefcode, '2' | AltModifier);
    EXPECT_EQ(m.modifiers, ModShift | ModAlt);
    EXPECT_EQ(m.unicode, '2');
}
