// The single-letter rule of the console keymaps.
#include "letterrule.h"

#include <gtest/gtest.h>

using namespace ZefKeyboardMap;

// What a key line of only "a" (or "+Z") stores for each combination 0 to 15:
// the character, and the key code bits that Control and Alt add.
TEST(LetterRule, SixteenCombinations)
{
    struct Case {
        std::uint16_t plain;
        std::uint8_t combination;
        std::uint16_t unicode;
        std::uint32_t zefcode;
    };
    const Case cases[] = {
        {'a', ModPlain, 'a', 'A'},
        {'a', ModShift, 'A', 'A'},
        {'a', ModAltGr, 'a', 'A'},
        {'a', ModShift | ModAltGr, 'A', 'A'},
        {'a', ModControl, 'a', 'A' | ControlModifier},
        {'a', ModControl | ModShift, 'a', 'A' | ControlModifier},
        {'a', ModAlt, 'a', 'A' | AltModifier},
        {'a', ModAlt | ModShift, 'a', 'A' | AltModifier},
        {'a', ModControl | ModAlt, 'a', 'A' | ControlModifier | AltModifier},
        {'Z', ModPlain, 'Z', 'Z'},
        {'Z', ModShift, 'z', 'Z'},
        {'Z', ModControl, 'z', 'Z' | ControlModifier},
        {'Z', ModAlt | ModShift, 'Z', 'Z' | AltModifier},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << char(c.plain) << " " << int{c.combination});
        // A letter's key code is that of its capital.
        const std::uint32_t capital = c.plain & ~0x20u;
        const Mapping m = letterRule(30, c.plain, capital, IsLetter, c.combination);
        EXPECT_EQ(m, (Mapping{30, c.unicode, c.zefcode, c.combination, IsLetter, 0}));
    }
    EXPECT_TRUE(isAsciiLetter('a') && isAsciiLetter('Z'));
    EXPECT_FALSE(isAsciiLetter('@') || isAsciiLetter('[') || isAsciiLetter(0xe9));
}
