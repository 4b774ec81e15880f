// Library part: the keymap reader.
//
// The key mapping table: one record for each scan code and modifier
// combination stored, always in its final order (by scan code, then by
// combination), so a later record for the same pair replaces the earlier one
// where it stands and nothing is ever sorted.
//
// The records of a scan code are kept in groups of 16 combinations, made when
// the first record of the group is stored: a keymap of ordinary size uses the
// combinations 0 to 15 of about a hundred scan codes, and so costs a few
// pages, while the largest table there can be (every scan code with every
// combination) costs 2.3 MiB.
#pragma once

#include "keyboardmap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class KeyTable {
public:
    static constexpr std::size_t GroupSize = 16;
    static constexpr std::size_t Groups = 256 / GroupSize;
    // A group's slots; a slot holds a record when its keycode is not 0 (no
    // record has scan code 0).
    using Group = std::array<ZefKeyboardMap::Mapping, GroupSize>;

    // The records of one scan code.
    class Row {
    public:
        // The slot of `modifiers`, made when it is not there yet.
        ZefKeyboardMap::Mapping &slot(std::uint8_t modifiers)
        {
            Group *&group = m_groups[modifiers / GroupSize];
            if (!group) [[unlikely]]
                group = m_table->newGroup();
            return (*group)[modifiers % GroupSize];
        }

    private:
        friend class KeyTable;
        KeyTable *m_table = nullptr;
        std::array<Group *, Groups> m_groups{};
    };

    KeyTable();
    KeyTable(const KeyTable &) = delete;
    KeyTable &operator=(const KeyTable &) = delete;

    // The row of scan code `keycode`, 1 to MaxScanCode.
    Row &row(std::uint16_t keycode)
    {
        std::uint16_t &index = m_row_of[keycode];
        if (index == 0) [[unlikely]]
            index = newRow();
        return rowAt(index - 1u);
    }

    // Stores `mapping` in `row`, replacing the record of its combination.
    // `row` is the row of the mapping's scan code.
    static void store(Row &row, const ZefKeyboardMap::Mapping &mapping)
    {
        row.slot(mapping.modifiers) = mapping;
    }
    void store(const ZefKeyboardMap::Mapping &mapping) { store(row(mapping.keycode), mapping); }
    // The same with the scan code (the row's) and the combination given
    // apart: a copy of `record`, whose own two are not read, with them set.
    static void store(Row &row, const ZefKeyboardMap::Mapping &record, std::uint16_t keycode,
                      std::uint8_t modifiers)
    {
        ZefKeyboardMap::Mapping &slot = row.slot(modifiers);
        slot = record;
        slot.keycode = keycode;
        slot.modifiers = modifiers;
    }

    // The number of records, counted.
    std::size_t size() const;
    // Every group holds a record: it is made to store one.
    bool empty() const { return m_group_blocks.empty(); }

    // Calls `f` with every record in order.
    template <typename F> void forEach(F f) const
    {
        for (std::size_t keycode = 1; keycode <= ZefKeyboardMap::MaxScanCode; ++keycode) {
            if (m_row_of[keycode] == 0)
                continue;
            for (const Group *group : rowAt(m_row_of[keycode] - 1u).m_groups) {
                if (!group)
                    continue;
                for (const ZefKeyboardMap::Mapping &m : *group)
                    if (m.keycode != 0)
                        f(m);
            }
        }
    }

    // Whether `f` is true for a record, tried in any order until one is found.
    template <typename F> bool anyOf(F f) const
    {
        for (std::size_t i = 0; i < m_row_count; ++i)
            for (const Group *group : rowAt(i).m_groups)
                if (group)
                    for (const ZefKeyboardMap::Mapping &m : *group)
                        if (m.keycode != 0 && f(m))
                            return true;
        return false;
    }

    // The records in order.
    std::vector<ZefKeyboardMap::Mapping> records() const;

private:
    static constexpr std::size_t BlockRows = 64;
    Row &rowAt(std::size_t i) const { return m_row_blocks[i / BlockRows][i % BlockRows]; }
    std::uint16_t newRow();
    Group *newGroup();

    // Index + 1 of each scan code's row among those made, 0 for none.
    std::array<std::uint16_t, std::size_t{ZefKeyboardMap::MaxScanCode} + 1> m_row_of{};
    // Rows and groups are made in blocks that never move.
    std::vector<std::unique_ptr<Row[]>> m_row_blocks;
    std::size_t m_row_count = 0;
    struct FreeBlock {
        void operator()(void *block) const { std::free(block); }
    };
    std::vector<std::unique_ptr<Group[], FreeBlock>> m_group_blocks;
    std::size_t m_block_groups = 0; // the groups of the last block
    std::size_t m_groups_left = 0;  // and how many of them are not in use
};
