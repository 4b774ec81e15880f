// Loading a map from a file of either kind: a zefmap, recognised by its magic,
// or else a keymap source, read by the converter's own reader.
#pragma once

#include "inputfile.h"
#include "keyboardmap.h"
#include "keymapparser.h"
#include "text.h"
#include "zefmapdecoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZefDump {

// The tables and the zefmap decoder are the library's (zefmapdecoder.h).
using ZefKeyboardMap::decodeZefmap;
using ZefKeyboardMap::hasZefmapMagic;
using ZefKeyboardMap::KeyboardTables;

enum class SourceKind { Zefmap, Keymap };

struct LoadedMap {
    std::string name; // as given; "-" for standard input
    SourceKind kind = SourceKind::Zefmap;
    KeyboardTables tables;
    int warnings = 0; // logged while reading a keymap source
    // Scan codes of the key definition lines that had a warning, in order,
    // each once (a keymap source only).
    std::vector<std::uint16_t> warnedScanCodes;
    // For each warning logged, in order, the key of its line (0 for none).
    std::vector<std::uint16_t> warningKeys;
    // The lines of no known kind that the reader passed over (a keymap
    // source only): the first of them, and how many there were.
    std::vector<KeymapParser::UnknownLine> unknownLines;
    std::size_t unknownLineCount = 0;
};

// The name standard input is given by on the command line.
inline constexpr const char *StandardInputName = "-";

// No file this program reads is larger than the largest zefmap; the limit
// keeps a device such as /dev/zero from filling the memory.
constexpr std::size_t MaxFileSize = ZefKeyboardMap::MaxZefmapBytes;

// Reads a whole file of at most MaxFileSize bytes, decompressed where it is
// gzip-compressed; "-" is standard input. On failure `error` says why, in a
// few words ("No such file or directory"). `regular`, when given, tells
// whether it is a regular file (not a pipe or a device).
inline bool readFile(const std::string &name, std::vector<unsigned char> &bytes, std::string &error,
                     bool *regular = nullptr, bool *damaged = nullptr)
{
    return readWholeFile(name, bytes, error, MaxFileSize, regular, damaged);
}

// Loads `name` ("-" for standard input): a zefmap when it begins with the
// magic, a keymap source otherwise, whose warning lines (line feed included)
// go to `log` (the standard error stream when empty). A keymap source that is
// no regular file (a pipe, standard input, a device) is read once, its bytes
// kept in memory; its warnings name it as it was given ("standard input" for
// "-"), and its includes are looked for in the working directory.
bool loadMap(const std::string &name, LoadedMap &map, std::string &error,
             const Text::Out &log = {});

} // namespace ZefDump
