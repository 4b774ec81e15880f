// Library part: the vocabulary.
//
// A hash table of names built at compile time: open addressing over 2^Bits
// slots, each holding the index of a row of the caller's table, or Empty.
// The rows stay the caller's; the table keeps only their indices, and finds a
// row's name through the function given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ZefKeyboardMap {

// A row of a generated table of names: a name and its 16-bit value (a scan
// code, a character).
struct NameValue {
    const char *name;
    std::uint16_t value;
};

// FoldCase: names that differ only in the case of ASCII letters are the same.
template <unsigned Bits, bool FoldCase = false> class NameHash {
public:
    static constexpr std::size_t Slots = std::size_t{1} << Bits;
    static constexpr std::uint16_t Empty = 0xffff;

    constexpr NameHash() { m_slots.fill(Empty); }

    // The slot of `name`, or the empty slot where it would go; `nameOf(index)`
    // is the name of the row of that index.
    template <typename NameOf>
    constexpr std::size_t find(std::string_view name, const NameOf &nameOf) const
    {
        std::size_t slot = slotOf(name);
        while (m_slots[slot] != Empty && !same(name, nameOf(m_slots[slot])))
            slot = (slot + 1) & (Slots - 1);
        return slot;
    }
    // The index in a slot, or Empty.
    constexpr std::uint16_t at(std::size_t slot) const { return m_slots[slot]; }
    constexpr void set(std::size_t slot, std::uint16_t index) { m_slots[slot] = index; }

private:
    static constexpr char fold(char c)
    {
        return FoldCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    static constexpr bool same(std::string_view a, std::string_view b)
    {
        if constexpr (!FoldCase) {
            return a == b;
        } else {
            if (a.size() != b.size())
                return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (fold(a[i]) != fold(b[i]))
                    return false;
            return true;
        }
    }
    // FNV-1a, then a multiplication that takes its top bits.
    static constexpr std::size_t slotOf(std::string_view name)
    {
        std::uint64_t h = 0xcbf29ce484222325u;
        for (const char c : name) {
            h ^= static_cast<unsigned char>(fold(c));
            h *= 0x100000001b3u;
        }
        return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15u) >> (64 - Bits));
    }

    std::array<std::uint16_t, Slots> m_slots{};
};

} // namespace ZefKeyboardMap
