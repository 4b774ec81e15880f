// Library part: the zefmap format (declared in zefmapdecoder.h).

#include "zefmapdecoder.h"

namespace ZefKeyboardMap {

bool hasZefmapMagic(const std::vector<unsigned char> &bytes)
{
    BigEndianReader in(bytes.data(), bytes.size());
    return in.readU32() == FileMagic && in.ok();
}

bool decodeZefmap(const std::vector<unsigned char> &bytes, KeyboardTables &tables,
                  std::string &error)
{
    tables = {};
    BigEndianReader in(bytes.data(), bytes.size());
    const std::uint32_t magic = in.readU32();
    const std::uint32_t version = in.readU32();
    const std::uint32_t mappings = in.readU32();
    const std::uint32_t composings = in.readU32();
    if (!in.ok()) {
        error = "truncated zefmap: the header needs " + std::to_string(HeaderSize) +
                " bytes, the file has " + std::to_string(bytes.size());
        return false;
    }
    if (magic != FileMagic) {
        error = "not a zefmap (no ZEFM magic)";
        return false;
    }
    if (version != FileVersion) {
        error = "unsupported zefmap version " + std::to_string(version);
        return false;
    }
    const std::uint64_t expected = HeaderSize + std::uint64_t{MappingSize} * mappings +
                                   std::uint64_t{ComposingSize} * composings;
    if (bytes.size() < expected) {
        error = "truncated zefmap: " + std::to_string(mappings) + " mappings and " +
                std::to_string(composings) + " compose rules need " + std::to_string(expected) +
                " bytes, the file has " + std::to_string(bytes.size());
        return false;
    }
    if (bytes.size() > expected) {
        error =
            std::to_string(bytes.size() - expected) + " bytes after the last record of the zefmap";
        return false;
    }
    tables.keymap.resize(mappings);
    for (Mapping &m : tables.keymap)
        readMapping(in, m);
    tables.keycompose.resize(composings);
    for (Composing &c : tables.keycompose)
        readComposing(in, c);
    return true;
}

} // namespace ZefKeyboardMap
