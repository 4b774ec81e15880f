// The nineteen dead keys.
#include "deadkeys.h"
#include "keysyms.h"

#include <gtest/gtest.h>

#include <set>

using namespace ZefKeyboardMap;

// Walks the table by index: entry i must hold the i-th keysym and the i-th key code, and both
// lookups must return the address of that very entry, not of an equal copy.
TEST(DeadKeys, NineteenInKeysymOrderWithDistinctCharacters)
{
    std::set<std::uint16_t> characters;
    for (std::size_t i = 0; i < DeadKeyCount; ++i) {
        const DeadKey &d = dead_keys[i];
        EXPECT_EQ(d.keysym, DeadKeysymFirst + i);
        EXPECT_EQ(d.zefcode, KeyDeadFirst + i);
        EXPECT_EQ(deadKey(d.keysym), &d);
        EXPECT_EQ(deadKeyOfCode(d.zefcode), &d);
        // insert() reports false in second for a character already in the set, so two keys sharing
        // one fail here.
        EXPECT_TRUE(characters.insert(d.unicode).second) << d.name;
    }
    // Ties the count to the code range, as the loop alone would pass with a table that stops
    // short.
    EXPECT_EQ(dead_keys[DeadKeyCount - 1].zefcode, KeyDeadLast);
    EXPECT_EQ(deadKey(DeadKeysymFirst - 1), nullptr);
    EXPECT_EQ(deadKey(DeadKeysymLast + 1), nullptr); // dead_stroke
    EXPECT_EQ(deadKeyOfCode(KeyDeadFirst - 1), nullptr);
    EXPECT_EQ(deadKeyOfCode(KeyDeadLast + 1), nullptr);
}

// The keysym vocabulary names six of them, and resolves each name to its key
// code and character: dead_ogonek, which it takes for dead_cedilla, too.
TEST(DeadKeys, TheVocabularyResolvesItsSix)
{
    struct Case {
        const char *name;
        std::uint32_t zefcode;
        std::uint16_t unicode;
    };
    // Literal codes, so that renumbering the constants fails here even if the table stays
    // consistent with them.
    const Case cases[] = {
        {"dead_grave", 0x01001250, '`'},      {"dead_acute", 0x01001251, '\''},
        {"dead_circumflex", 0x01001252, '^'}, {"dead_tilde", 0x01001253, '~'},
        {"dead_diaeresis", 0x01001257, '"'},  {"dead_cedilla", 0x0100125b, ','},
        {"dead_ogonek", 0x0100125b, ','},
    };
    for (const Case &c : cases) {
        std::uint16_t unicode, special;
        std::uint32_t zefcode;
        std::uint8_t flags;
        // A failed lookup leaves the test here, before the uninitialised results are compared.
        ASSERT_TRUE(resolveKeysym(c.name, unicode, zefcode, flags, special)) << c.name;
        EXPECT_EQ(zefcode, c.zefcode) << c.name;
        EXPECT_EQ(unicode, c.unicode) << c.name;
        EXPECT_EQ(flags, IsDead) << c.name;
    }
}
