#include "keytable.h"

#include <algorithm>

using namespace ZefKeyboardMap;

KeyTable::KeyTable() = default;

std::uint16_t KeyTable::newRow()
{
    // Rows are handed out by reference, so they are made in blocks that
    // never move.
    if (m_row_count % BlockRows == 0)
        m_row_blocks.push_back(std::make_unique<Row[]>(BlockRows));
    rowAt(m_row_count).m_table = this;
    return static_cast<std::uint16_t>(++m_row_count);
}

KeyTable::Group *KeyTable::newGroup()
{
    // Blocks of groups that double in size, from a few groups for a small
    // keymap on, zeroed when they are made: a slot is free until written.
    if (m_groups_left == 0) {
        const std::size_t blocks = m_group_blocks.size();
        m_groups_left = std::size_t{8} << std::min<std::size_t>(blocks, 5);
        m_group_blocks.push_back(std::make_unique<Group[]>(m_groups_left));
    }
    const std::size_t made =
        (std::size_t{8} << std::min<std::size_t>(m_group_blocks.size() - 1, 5));
    return &m_group_blocks.back()[made - m_groups_left--];
}

std::size_t KeyTable::size() const
{
    std::size_t count = 0;
    forEach([&](const Mapping &) { ++count; });
    return count;
}

std::vector<Mapping> KeyTable::records() const
{
    std::vector<Mapping> records;
    records.reserve(size());
    forEach([&](const Mapping &m) { records.push_back(m); });
    return records;
}
