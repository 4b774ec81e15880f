// Library part: the zefmap format.
//
// The two output forms of the tables, a zefmap and a header, for any tables:
// the key mapping records are handed over in order by the caller, or taken
// from a list.
#pragma once

#include "keyboardmap.h"
#include "outputfile.h"

#include <cstddef>
#include <vector>

namespace tablewriter {

// The zefmap of `count` mapping records, which `records(f)` hands to `f` in
// order, and the compose rules. False when writing failed or when `records`
// did not hand over `count` records.
template <typename Records>
bool writeZefmapRecords(std::size_t count, Records records,
                        const std::vector<ZefKeyboardMap::Composing> &keycompose, OutputFile &file)
{
    using namespace ZefKeyboardMap;
    BigEndianWriter out(file);
    out.writeU32(FileMagic)
        .writeU32(FileVersion)
        .writeU32(static_cast<std::uint32_t>(count))
        .writeU32(static_cast<std::uint32_t>(keycompose.size()));
    if (!out.ok())
        return false;
    // The mapping records are laid out by the record writer in a block of
    // memory, which goes to the file whole (each value written to the file on
    // its own took about 80 more instructions a record).
    constexpr std::size_t BlockRecords = 1024;
    char block[BlockRecords * MappingSize];
    BigEndianBytes writer{block};
    std::size_t written = 0;
    records([&](const Mapping &m) {
        // The count in the header must be the number of records that follow.
        if (written++ == count)
            return;
        writeMapping(writer, m);
        if (writer.p == block + sizeof block) {
            file.write(block, sizeof block);
            writer.p = block;
        }
    });
    file.write(block, static_cast<std::size_t>(writer.p - block));
    for (const Composing &c : keycompose)
        writeComposing(out, c);
    // The status must cover every byte, also those still buffered (or, for a
    // replacement that holds them until it is closed, the close).
    out.flush();
    return out.ok() && written == count;
}

// The header of the mapping records that `records(f)` hands to `f` in order,
// and the compose rules. False when writing failed.
template <typename Records>
bool writeHeaderRecords(Records records, const std::vector<ZefKeyboardMap::Composing> &keycompose,
                        OutputFile &file)
{
    using namespace ZefKeyboardMap;
    TextWriter out(file);
    out.write("#ifndef ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H");
    out.endLine();
    out.write("#define ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H");
    out.endLine();
    out.endLine();
    out.write("const ZefKeyboardMap::Mapping ZefEvdevKeyboardHandler::s_keymap_default[] = {");
    out.endLine();
    records([&](const Mapping &m) {
        out.writeFormatted("    { %3d, 0x%04x, 0x%08x, 0x%02x, 0x%02x, 0x%04x },\n", int{m.keycode},
                           unsigned{m.unicode}, unsigned{m.zefcode}, unsigned{m.modifiers},
                           unsigned{m.flags}, unsigned{m.special});
    });
    out.write("};");
    out.endLine();
    out.endLine();
    out.write(
        "const ZefKeyboardMap::Composing ZefEvdevKeyboardHandler::s_keycompose_default[] = {");
    out.endLine();
    for (const Composing &c : keycompose)
        out.writeFormatted("    { 0x%04x, 0x%04x, 0x%04x },\n", unsigned{c.first},
                           unsigned{c.second}, unsigned{c.result});
    out.write("};");
    out.endLine();
    out.endLine();
    out.write("#endif");
    out.endLine();
    return out.ok();
}

} // namespace tablewriter

// Both forms of tables held as lists, the key mapping table in its order.
bool writeZefmap(const std::vector<ZefKeyboardMap::Mapping> &keymap,
                 const std::vector<ZefKeyboardMap::Composing> &keycompose, OutputFile &file);
bool writeHeader(const std::vector<ZefKeyboardMap::Mapping> &keymap,
                 const std::vector<ZefKeyboardMap::Composing> &keycompose, OutputFile &file);
