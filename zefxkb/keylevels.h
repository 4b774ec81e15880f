// A set of key-levels of an XKB keymap (key, layout 0 or 1, level) as bits.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZefXkb {

class KeyLevels {
public:
    void reset(xkb_keycode_t min, xkb_keycode_t max)
    {
        m_min = min;
        m_bits.assign(std::size_t{max - min + 1} * 2, 0);
    }
    // `where` is layout << 8 | level. True when the key-level was not there.
    bool insert(xkb_keycode_t key, std::uint16_t where)
    {
        std::uint32_t &word = m_bits[slot(key, where)];
        const std::uint32_t bit = std::uint32_t{1} << (where & 31);
        const bool fresh = !(word & bit);
        word |= bit;
        return fresh;
    }
    bool contains(xkb_keycode_t key, std::uint16_t where) const
    {
        return m_bits[slot(key, where)] & (std::uint32_t{1} << (where & 31));
    }

private:
    std::size_t slot(xkb_keycode_t key, std::uint16_t where) const
    {
        return std::size_t{key - m_min} * 2 + ((where >> 8) & 1);
    }
    xkb_keycode_t m_min = 0;
    std::vector<std::uint32_t> m_bits;
};

} // namespace ZefXkb
