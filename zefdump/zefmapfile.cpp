#include "zefmapfile.h"

#include "inputfile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ZefKeyboardMap;

namespace ZefDump {

bool readFile(const std::string &name, std::vector<unsigned char> &bytes, std::string &error,
              bool *regular)
{
    bytes.clear();
    int fd;
    do
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = std::strerror(EISDIR);
        return false;
    }
    if (regular)
        *regular = S_ISREG(st.st_mode);
    unsigned char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (bytes.size() + static_cast<std::size_t>(n) > MaxFileSize) {
                error = "larger than " + std::to_string(MaxFileSize >> 20) +
                        " MiB, more than any zefmap or keymap";
                ::close(fd);
                return false;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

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

bool loadMap(const std::string &name, LoadedMap &map, std::string &error,
             KeymapParser::DiagnosticLog log)
{
    map = {};
    map.name = name;
    std::vector<unsigned char> bytes;
    bool regular = false;
    if (!readFile(name, bytes, error, &regular))
        return false;
    if (hasZefmapMagic(bytes)) {
        map.kind = SourceKind::Zefmap;
        return decodeZefmap(bytes, map.tables, error);
    }
    // The reader opens the file by name and looks for its includes beside it;
    // what a pipe held has been read already.
    if (!regular) {
        error = "not a zefmap, and a keymap source must be a regular file";
        return false;
    }

    map.kind = SourceKind::Keymap;
    InputFile file(name);
    if (!file.open()) {
        error = std::strerror(errno ? errno : EIO);
        return false;
    }
    KeymapParser parser = log ? KeymapParser(std::move(log)) : KeymapParser();
    const bool parsed = parser.parseKmap(file);
    map.warnings = parser.parseWarningCount();
    if (!parsed) {
        error = "neither a zefmap nor a keymap with key definitions";
        return false;
    }
    map.tables.keymap = parser.keymap();
    map.tables.keycompose = parser.keycompose();
    return true;
}

} // namespace ZefDump
