// Library part: the vocabulary.
//
// The character names and the names of the kernel's action codes (the
// generated tables of charnames.h) as built when the program is compiled:
// each table keeps its names in one block of text and its rows give offsets
// into it, so that a table holds no address. A program then starts without
// the loader fixing up an address for each name, and the tables stay in
// read-only memory, read only where a lookup touches them. charnames.cpp
// looks names up here; charnamelist.cpp makes the lists of rows with
// pointers that charnames.h declares, for the programs that use them.
#pragma once

#include "charnames.h"
#include "namehash.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace ZefKeyboardMap::CharNameTables {

inline constexpr char_name_t kbd_names[] = {
#include "kbdnames.inc"
};

// Each name with its character.
inline constexpr NameValue x11_names[] = {
#include "x11names.inc"
};

inline constexpr kernel_keysym_t kernel_keysym_rows[] = {
#include "kernelkeysyms.inc"
};
static_assert([] {
    for (std::size_t i = 1; i < std::size(kernel_keysym_rows); ++i)
        if (kernel_keysym_rows[i - 1].value >= kernel_keysym_rows[i].value)
            return false;
    return true;
}());

// The bytes of the names of `rows`, each with a zero byte after it.
template <typename Row, std::size_t N> constexpr std::size_t textBytes(const Row (&rows)[N])
{
    std::size_t bytes = 0;
    for (const Row &row : rows)
        bytes += std::string_view(row.name).size() + 1;
    return bytes;
}

// Names one after the other, each ended by a zero byte.
template <std::size_t Bytes> struct NameText {
    std::array<char, Bytes> bytes{};
    std::size_t size = 0;

    constexpr std::uint32_t add(std::string_view name)
    {
        const auto offset = static_cast<std::uint32_t>(size);
        for (const char c : name)
            bytes[size++] = c;
        bytes[size++] = '\0';
        return offset;
    }
    constexpr const char *at(std::uint32_t offset) const { return bytes.data() + offset; }
};

inline constexpr std::size_t MaxNames = std::size(kbd_names) + std::size(x11_names);

// The rows of both tables in one hash table: kbd's names, then the X11 names
// that kbd does not know. A name that both know must stand for the same
// character in both (checked below).
struct Names {
    std::array<char_name_row_t, MaxNames> rows{};
    NameText<textBytes(kbd_names) + textBytes(x11_names)> text;
    NameHash<13> hash;
    std::size_t count = 0;
    bool unique = true; // no name twice in kbd's table
    bool agree = true;
    bool short_names = true; // each fits the row's length

    constexpr std::string_view nameOf(const char_name_row_t &row) const
    {
        return {text.at(row.offset), row.size};
    }
    // The slot of `name`, or the empty slot where it would go.
    constexpr std::size_t find(std::string_view name) const
    {
        return hash.find(name, [this](std::uint16_t index) { return nameOf(rows[index]); });
    }
    constexpr void insert(std::size_t slot, std::string_view name, std::uint16_t value,
                          CharNameKind kind)
    {
        short_names = short_names && name.size() <= 0xff;
        rows[count] = {text.add(name), value, kind, static_cast<std::uint8_t>(name.size())};
        hash.set(slot, static_cast<std::uint16_t>(count++));
    }
};
static_assert(MaxNames * 2 < decltype(Names::hash)::Slots);
inline constexpr std::uint16_t Empty = decltype(Names::hash)::Empty;

inline constexpr Names names = [] {
    Names n;
    for (const char_name_t &row : kbd_names) {
        const std::size_t slot = n.find(row.name);
        if (n.hash.at(slot) != Empty)
            n.unique = false;
        else
            n.insert(slot, row.name, row.value, row.kind);
    }
    for (const NameValue &row : x11_names) {
        const std::size_t slot = n.find(row.name);
        if (n.hash.at(slot) == Empty) {
            n.insert(slot, row.name, row.value, CharNameUnicode);
            continue;
        }
        const char_name_row_t &kbd = n.rows[n.hash.at(slot)];
        if (kbd.kind == CharNameUnicode && kbd.value != row.value)
            n.agree = false;
    }
    return n;
}();
static_assert(names.unique, "a character name stands twice");
static_assert(names.agree, "kbd and X11 give a name different characters");
static_assert(names.short_names, "a character name is longer than a row tells");

// The names of the kernel's action codes, in ascending order of value.
struct KernelKeysyms {
    std::array<std::uint16_t, std::size(kernel_keysym_rows)> values{};
    std::array<std::uint32_t, std::size(kernel_keysym_rows)> offsets{};
    NameText<textBytes(kernel_keysym_rows)> text;
};

inline constexpr KernelKeysyms kernel_keysym_names = [] {
    KernelKeysyms k;
    for (std::size_t i = 0; i < std::size(kernel_keysym_rows); ++i) {
        k.values[i] = kernel_keysym_rows[i].value;
        k.offsets[i] = k.text.add(kernel_keysym_rows[i].name);
    }
    return k;
}();

} // namespace ZefKeyboardMap::CharNameTables
