// The ways to type every character of a map at once, as the characters one
// by one give them, on a table of rules large enough to be gathered in
// several passes.
#include "waystotype.h"

#include <gtest/gtest.h>

using namespace ZefKeyboardMap;

namespace {

constexpr std::size_t Limit = 1000;

TEST(WayFinder, EveryCharacterAtOnceAsEachAlone)
{
    // A Shift key, a dead acute, a Compose key and the letters a to j;
    // 300,000 rules, each for a pair of its own: most give one of 7,000
    // results, 100,000 give U+3000 (more than a pass gathers), some start
    // with the acute or a letter; and a few that keys can type.
    std::vector<Mapping> keymap = {
        {40, 0x0027, 0x01001251, ModPlain, IsDead, 0},
        {42, NoUnicode, 0x01000020, ModPlain, IsModifier, ModShift},
        {100, NoUnicode, KeyCompose, ModPlain, 0, 0},
    };
    for (std::uint16_t k = 0; k < 10; ++k)
        keymap.push_back({static_cast<std::uint16_t>(30 + k), static_cast<std::uint16_t>('a' + k),
                          static_cast<std::uint32_t>('A' + k), ModPlain, IsLetter, 0});
    std::vector<Composing> rules;
    for (std::uint32_t p = 0; p < 300000; ++p) {
        const auto first = static_cast<std::uint16_t>(p % 50 == 0   ? 0x0027
                                                      : p % 50 == 1 ? 'a' + p / 50 % 10
                                                                    : 0x0100 + p / 512);
        const auto second =
            static_cast<std::uint16_t>(p % 50 < 2 ? 0x1000 + p / 50 : 0x1000 + p % 512);
        const auto result = static_cast<std::uint16_t>(p % 3 == 0 ? 0x3000 : 0x4000 + p % 7000);
        rules.push_back({first, second, result});
    }
    for (std::uint16_t k = 0; k < 10; ++k) {
        rules.push_back({0x0027, static_cast<std::uint16_t>('a' + k), 0x00e0});
        rules.push_back({static_cast<std::uint16_t>('a' + k), 'b', 0x00e0});
    }
    rules.push_back({'c', 'd', 0x3000});

    const WayFinder finder(keymap, rules);
    const std::vector<std::uint16_t> characters = finder.characters();
    std::vector<std::uint16_t> given;
    std::size_t compared = 0;
    std::size_t withWays = 0;
    finder.forEachCharacter(Limit, [&](std::uint16_t c, const WaysToType &ways) {
        given.push_back(c);
        withWays += ways.ways.empty() ? 0 : 1;
        // Each alone is a pass over the table: a sample of them, and the
        // characters with ways.
        if (given.size() % 101 == 1 || !ways.ways.empty() || c == 0x3000) {
            const WaysToType alone = finder.find(c, Limit);
            EXPECT_EQ(ways.ways, alone.ways) << c;
            EXPECT_EQ(ways.cut, alone.cut) << c;
            ++compared;
        }
    });
    EXPECT_EQ(given, characters);
    EXPECT_EQ(withWays, 12u); // the letters, U+00E0 and U+3000
    EXPECT_GT(compared, 70u);
    // The acute and a letter, then Compose and two letters.
    const WaysToType agrave = finder.find(0x00e0, Limit);
    ASSERT_EQ(agrave.ways.size(), 20u);
    EXPECT_EQ(agrave.ways[0].kind, WayToType::DeadKey);
    EXPECT_EQ(agrave.ways[10].kind, WayToType::ComposeKey);
    EXPECT_FALSE(finder.find(0x3000, 1).ways.empty());
}

} // namespace
