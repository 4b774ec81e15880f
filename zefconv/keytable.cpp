// Library part: the keymap reader (declared in keytable.h).

#include "keytable.h"

#include <algorithm>
#include <new>
#include <utility>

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

std::size_t KeyTable::blockGroups(std::size_t block)
{
    return std::size_t{8} << std::min<std::size_t>(block, 8);
}

KeyTable::Group *KeyTable::newGroup()
{
    // Blocks of groups that double in size, from a few groups for a small
    // keymap on, zeroed when they are made: a slot is free until written.
    // From 1024 groups (192 KiB) on, a block is large enough for the C
    // library's allocator to take it straight from the system as zeroed
    // pages, which it need not write over and of which only those written to
    // cost memory.
    if (m_groups_left == 0) {
        const std::size_t groups = blockGroups(m_group_blocks.size());
        std::unique_ptr<Group[], FreeBlock> block(
            static_cast<Group *>(std::calloc(groups, sizeof(Group))));
        if (!block)
            throw std::bad_alloc();
        m_group_blocks.push_back(std::move(block));
        m_groups_left = groups;
        m_block_groups = groups;
    }
    return &m_group_blocks.back()[m_block_groups - m_groups_left--];
}

namespace {

// The records of a group, its slots tested one after the other without a loop
// (a free slot has scan code 0).
template <std::size_t... Slot>
std::size_t recordsIn(const KeyTable::Group &group, std::index_sequence<Slot...>)
{
    return (std::size_t{group[Slot].keycode != 0} + ...);
}

} // namespace

std::size_t KeyTable::size() const
{
    // Every group made, block by block, in any order: a group not in use yet
    // (the end of the last block) holds no record.
    std::size_t count = 0;
    for (std::size_t b = 0; b < m_group_blocks.size(); ++b) {
        const std::size_t groups =
            b + 1 < m_group_blocks.size() ? blockGroups(b) : m_block_groups - m_groups_left;
        const Group *block = m_group_blocks[b].get();
        for (std::size_t g = 0; g < groups; ++g)
            count += recordsIn(block[g], std::make_index_sequence<GroupSize>());
    }
    return count;
}

std::vector<Mapping> KeyTable::records() const
{
    std::vector<Mapping> records;
    records.reserve(size());
    forEach([&](const Mapping &m) { records.push_back(m); });
    return records;
}
