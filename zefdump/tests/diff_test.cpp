/*
 * Compares pairs of maps built in memory and checks both the verdict and the exact text of the
 * difference. Mappings are matched by scan code and combination, wherever they stand. Compose
 * rules are matched with their repeats counted, and their order matters only among rules of the
 * same two characters. Most tests give just compose rules, so the mappings section is absent from
 * their text.
 */
#include "diff.h"
#include "dumptest.h"

#include <gtest/gtest.h>

using namespace ZefDump;

namespace {

// Fills in only the name and the tables, which is all these tests set; the name is what the ---
// and +++ lines show.
LoadedMap named(const char *name, KeyboardTables tables)
{
    LoadedMap map;
    map.name = name;
    map.tables = std::move(tables);
    return map;
}

} // namespace

TEST(Diff, SameMapsHaveNoDifference)
{
    const Difference d =
        compareMaps(named("a", dumptest::sampleTables()), named("b", dumptest::sampleTables()));
    // The names differ, but that is no difference between the maps, and not even the two name
    // lines are written.
    EXPECT_FALSE(d.different);
    EXPECT_EQ(d.text, "");
}

TEST(Diff, AddedRemovedAndChangedMappingsAndRules)
{
    KeyboardTables after = dumptest::sampleTables();
    // Index 2 is changed before index 7 is erased and the new key goes to the end, so the indexes
    // are those of sampleTables.
    after.keymap[2].unicode = 0x00b5;                  // AltGr+Q changed
    after.keymap.erase(after.keymap.begin() + 7);      // Shift removed
    // Key 57 lands behind key 59, so the new keymap is not in scan code order.
    after.keymap.push_back({57, 0x20, 0x20, 0, 0, 0}); // Space added
    after.keycompose[1].result = 0x00c0;               // ` a gives another result
    after.keycompose.push_back({0x60, 0x65, 0xe8});    // a rule added

    const Difference d =
        compareMaps(named("old.zefmap", dumptest::sampleTables()), named("new.kmap", after));
    EXPECT_TRUE(d.different);
    // A changed mapping or rule shows as its old line directly followed by its new one; what is
    // the same on both sides is left out.
    EXPECT_EQ(d.text, "--- old.zefmap\n"
                      "+++ new.kmap\n"
                      "@@ mappings @@\n"
                      "-  16 (Q)          altgr  U+0040 @  at     -         -\n"
                      "+  16 (Q)          altgr  U+00B5 \u00b5  at     -         -\n"
                      "-  42 (LeftShift)  plain  -         Shift  modifier  shift\n"
                      "+  57 (Space)      plain  U+0020    space  -         -\n"
                      "@@ compose rules @@\n"
                      "- U+0060 ` + U+0061 a -> U+00E0 \u00e0\n"
                      "+ U+0060 ` + U+0061 a -> U+00C0 \u00c0\n"
                      "+ U+0060 ` + U+0065 e -> U+00E8 \u00e8\n");
}

TEST(Diff, ComposeRulesCountTheirRepeatsButNotTheirOrder)
{
    KeyboardTables before;
    before.keycompose = {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}};
    KeyboardTables reordered;
    // The rule written twice is still there twice, and its copies are alike, so moving the other
    // rule past one of them changes nothing.
    reordered.keycompose = {{4, 5, 6}, {1, 2, 3}, {1, 2, 3}};
    EXPECT_FALSE(compareMaps(named("a", before), named("b", reordered)).different);

    KeyboardTables once;
    once.keycompose = {{1, 2, 3}, {4, 5, 6}};
    const Difference d = compareMaps(named("a", before), named("b", once));
    EXPECT_TRUE(d.different);
    // Two copies against one leave a single removed line.
    EXPECT_EQ(d.text, "--- a\n+++ b\n@@ compose rules @@\n- U+0001 + U+0002 -> U+0003\n");
}

// The first rule of two characters is the one typed: the same rules of two
// characters in another order type another character, and are shown as the
// old map orders them and as the new one does, after what either side lacks.
TEST(Diff, RulesOfTheSameTwoCharactersInAnotherOrderDiffer)
{
    KeyboardTables before;
    before.keycompose = {{1, 2, 3}, {4, 5, 6}, {1, 2, 7}};
    KeyboardTables swapped;
    // Both maps hold the same three rules, so counting alone finds nothing. The order tells them
    // apart: 1 then 2 types 3 in the first map and 7 in the second.
    swapped.keycompose = {{1, 2, 7}, {4, 5, 6}, {1, 2, 3}};
    const Difference d = compareMaps(named("a", before), named("b", swapped));
    EXPECT_TRUE(d.different);
    EXPECT_EQ(d.text, "--- a\n+++ b\n@@ compose rules @@\n"
                      "- U+0001 + U+0002 -> U+0003\n"
                      "- U+0001 + U+0002 -> U+0007\n"
                      "+ U+0001 + U+0002 -> U+0007\n"
                      "+ U+0001 + U+0002 -> U+0003\n");

    KeyboardTables added = swapped;
    added.keycompose.push_back({1, 2, 9});
    // The rule giving 9 is only in the new map and comes first as an addition. The two orders that
    // follow list only the rules both maps share, 3 and 7 against 7 and 3, without the 9.
    EXPECT_EQ(compareMaps(named("a", before), named("b", added)).text,
              "--- a\n+++ b\n@@ compose rules @@\n"
              "+ U+0001 + U+0002 -> U+0009\n"
              "- U+0001 + U+0002 -> U+0003\n"
              "- U+0001 + U+0002 -> U+0007\n"
              "+ U+0001 + U+0002 -> U+0007\n"
              "+ U+0001 + U+0002 -> U+0003\n");
}

TEST(Diff, MappingsAreMatchedByKeyWhateverTheirOrderInTheFile)
{
    KeyboardTables sorted = dumptest::sampleTables();
    KeyboardTables shuffled = sorted;
    // Puts key 59 first and key 1 last.
    std::swap(shuffled.keymap.front(), shuffled.keymap.back());
    EXPECT_FALSE(compareMaps(named("a", sorted), named("b", shuffled)).different);
}

TEST(Diff, EachRemovedRuleIsFollowedByTheNextAddedRuleOfItsTwoCharacters)
{
    KeyboardTables before;
    before.keycompose = {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}};
    KeyboardTables after;
    after.keycompose = {{1, 2, 7}, {4, 5, 6}, {9, 9, 9}, {1, 2, 8}, {1, 2, 9}};
    const Difference d = compareMaps(named("a", before), named("b", after));
    // The two removed copies giving 3 take the added 7 and 8 in turn. The additions left over
    // follow in the new map's order, so the 9 + 9 rule comes after the 8 although it stands before
    // it in the map.
    EXPECT_EQ(d.text, "--- a\n+++ b\n@@ compose rules @@\n"
                      "- U+0001 + U+0002 -> U+0003\n"
                      "+ U+0001 + U+0002 -> U+0007\n"
                      "- U+0001 + U+0002 -> U+0003\n"
                      "+ U+0001 + U+0002 -> U+0008\n"
                      "+ U+0009 + U+0009 -> U+0009\n"
                      "+ U+0001 + U+0002 -> U+0009\n");
}
