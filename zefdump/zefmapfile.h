// Loading a map from a file of either kind: a zefmap, recognised by its magic,
// or else a keymap source, read by the converter's own reader.
#pragma once

#include "keyboardmap.h"
#include "keymapparser.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ZefDump {

struct KeyboardTables {
    std::vector<ZefKeyboardMap::Mapping> keymap;
    std::vector<ZefKeyboardMap::Composing> keycompose;
};

enum class SourceKind { Zefmap, Keymap };

struct LoadedMap {
    std::string name;
    SourceKind kind = SourceKind::Zefmap;
    KeyboardTables tables;
    int warnings = 0; // logged while reading a keymap source
};

// No file this program reads is larger; the limit keeps a device such as
// /dev/zero from filling the memory.
constexpr std::size_t MaxFileSize = std::size_t{64} << 20;

// Reads a whole file of at most MaxFileSize bytes. On failure `error` says why,
// in a few words ("No such file or directory"). `regular`, when given, tells
// whether it is a regular file (not a pipe or a device).
bool readFile(const std::string &name, std::vector<unsigned char> &bytes, std::string &error,
              bool *regular = nullptr);

// True when the bytes begin with the zefmap magic.
bool hasZefmapMagic(const std::vector<unsigned char> &bytes);

// Decodes a zefmap whose layout is sound: magic, version 1, and a length that
// matches its two counts exactly. The records are taken as they are; judging
// them is the check's business.
bool decodeZefmap(const std::vector<unsigned char> &bytes, KeyboardTables &tables,
                  std::string &error);

// Loads `name`: a zefmap when it begins with the magic, a keymap source
// otherwise, whose warnings go to `log` (the standard error stream when empty).
bool loadMap(const std::string &name, LoadedMap &map, std::string &error,
             KeymapParser::DiagnosticLog log = {});

} // namespace ZefDump
