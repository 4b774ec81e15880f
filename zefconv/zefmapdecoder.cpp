// Library part: the zefmap format (declared in zefmapdecoder.h).

#include "zefmapdecoder.h"

namespace ZefKeyboardMap {

bool hasZefmapMagic(const std::vector<unsigned char> &bytes)
{
    BigEndianReader in(bytes.data(), bytes.size());
    // ok() is asked as well, because with fewer than four bytes the value read means nothing.
    return in.readU32() == FileMagic && in.ok();
}

ZefmapFault decodeZefmap(const unsigned char *data, std::size_t size, KeyboardTables &tables,
                         std::string &error)
{
    // Emptied first, so that every failure below leaves empty tables and not those of an earlier
    // map.
    tables = {};
    BigEndianReader in(data, size);
    const std::uint32_t magic = in.readU32();
    const std::uint32_t version = in.readU32();
    const std::uint32_t mappings = in.readU32();
    const std::uint32_t composings = in.readU32();
    // One test covers all four reads. It comes before the magic is compared, so a file of two
    // bytes is called truncated and not foreign.
    if (!in.ok()) {
        error = "truncated zefmap: the header needs " + std::to_string(HeaderSize) +
                " bytes, the file has " + std::to_string(size);
        return ZefmapFault::Truncated;
    }
    if (magic != FileMagic) {
        error = "not a zefmap (no ZEFM magic)";
        return ZefmapFault::NotZefmap;
    }
    if (version != FileVersion) {
        error = "unsupported zefmap version " + std::to_string(version);
        return ZefmapFault::Version;
    }
    // Computed in 64 bits, since a 32-bit count times the record size can pass 32 bits. Three
    // mappings and no rules give 16 + 3 * 12 = 52.
    const std::uint64_t expected = HeaderSize + std::uint64_t{MappingSize} * mappings +
                                   std::uint64_t{ComposingSize} * composings;
    if (size < expected) {
        error = "truncated zefmap: " + std::to_string(mappings) + " mappings and " +
                std::to_string(composings) + " compose rules need " + std::to_string(expected) +
                " bytes, the file has " + std::to_string(size);
        return ZefmapFault::Truncated;
    }
    if (size > expected) {
        error = std::to_string(size - expected) + " bytes after the last record of the zefmap";
        return ZefmapFault::Trailing;
    }
    // The tables grow only once the length has matched, so a damaged count cannot ask for memory
    // that the file's size does not bear out.
    tables.keymap.resize(mappings);
    for (Mapping &m : tables.keymap)
        readMapping(in, m);
    tables.keycompose.resize(composings);
    for (Composing &c : tables.keycompose)
        readComposing(in, c);
    return ZefmapFault::None;
}

} // namespace ZefKeyboardMap
