// The key table against the reference list: the same records in the same
// order after any mix of new records and replacements, read back between
// batches as the reader does between files.
#include "keymapgen.h"
#include "keytable.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace ZefKeyboardMap;

TEST(KeyTable, KeepsWhatTheReferenceListKeeps)
{
    KeyTable table;
    reference::ReferenceTable list;
    EXPECT_TRUE(table.empty());
    keymapgen::Random random{11};
    // Rounds that touch a few scan codes with few combinations, then many
    // with any combination, the first and the last scan code among them.
    for (int round = 0; round < 6; ++round) {
        const std::size_t keys = round < 3 ? 8 : MaxScanCode;
        const std::size_t combinations = round < 3 ? 16 : 256;
        for (int i = 0; i < 3000; ++i) {
            const auto keycode = static_cast<std::uint16_t>(1 + random.below(keys));
            const Mapping m{keycode,
                            static_cast<std::uint16_t>(random.below(0x10000)),
                            static_cast<std::uint32_t>(random.next()),
                            static_cast<std::uint8_t>(random.below(combinations)),
                            static_cast<std::uint8_t>(random.below(16)),
                            static_cast<std::uint16_t>(random.below(0x400))};
            table.store(m);
            list.update(m);
        }
        // Every combination of a few scan codes, in an order of their own.
        for (const std::uint16_t keycode : {std::uint16_t{1}, std::uint16_t{2}, MaxScanCode})
            for (unsigned i = 0; i < 256; ++i) {
                const auto m = static_cast<std::uint8_t>(i * 167 + round);
                table.store({keycode, static_cast<std::uint16_t>(round), i, m, 0, 0});
                list.update({keycode, static_cast<std::uint16_t>(round), i, m, 0, 0});
            }
        list.sort();
        SCOPED_TRACE(round);
        ASSERT_TRUE(table.records() == list.records());
        EXPECT_EQ(table.size(), list.records().size());
        EXPECT_FALSE(table.empty());
    }
}

TEST(KeyTable, RowStoresReplaceInPlace)
{
    KeyTable table;
    KeyTable::Row &row = table.row(30);
    KeyTable::store(row, {30, 'a', 0x41, 17, 0, 0});
    KeyTable::store(row, {30, 'b', 0x42, 3, 0, 0});
    KeyTable::store(row, {30, 'c', 0x43, 17, 0, 0});
    table.store({2, '1', 0x31, 0, 0, 0});
    const std::vector<Mapping> expected = {
        {2, '1', 0x31, 0, 0, 0}, {30, 'b', 0x42, 3, 0, 0}, {30, 'c', 0x43, 17, 0, 0}};
    EXPECT_TRUE(table.records() == expected);
    EXPECT_EQ(table.size(), 3u);
}
