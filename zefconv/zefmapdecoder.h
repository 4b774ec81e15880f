// Library part: the zefmap format.
//
// A zefmap read back: its header checked and its records decoded.
#pragma once

#include "keyboardmap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZefKeyboardMap {

// The two tables of a map, as a zefmap holds them.
struct KeyboardTables {
    std::vector<Mapping> keymap;
    std::vector<Composing> keycompose;
};

// The largest zefmap that is loaded (zefdump reads no larger file), and so
// the most records a conversion run stores.
constexpr std::uint64_t MaxZefmapBytes = std::uint64_t{64} << 20;

// Whether a zefmap of `mappings` and `rules` records fits in MaxZefmapBytes.
constexpr bool fitsInZefmap(std::uint64_t mappings, std::uint64_t rules)
{
    return 16 + 12 * mappings + 6 * rules <= MaxZefmapBytes;
}

// True when the bytes begin with the zefmap magic.
bool hasZefmapMagic(const std::vector<unsigned char> &bytes);

// What is wrong with the layout of a zefmap.
enum class ZefmapFault { None, NotZefmap, Version, Truncated, Trailing };

// Decodes a zefmap whose layout is sound: magic, version 1, and a length that
// matches its two counts exactly. The records are taken as they are; judging
// them is the check's business. On failure `error` says what is wrong.
ZefmapFault decodeZefmap(const unsigned char *data, std::size_t size, KeyboardTables &tables,
                         std::string &error);
inline bool decodeZefmap(const std::vector<unsigned char> &bytes, KeyboardTables &tables,
                         std::string &error)
{
    return decodeZefmap(bytes.data(), bytes.size(), tables, error) == ZefmapFault::None;
}

} // namespace ZefKeyboardMap
