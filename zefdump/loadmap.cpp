#include "loadmap.h"

#include "inputfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

// A descriptor closed when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool loadMap(const std::string &name, LoadedMap &map, std::string &error, const Text::Out &log)
{
    map = {};
    map.name = name;
    std::vector<unsigned char> bytes;
    bool regular = false;
    bool damaged = false;
    const bool read = readFile(name, bytes, error, &regular, &damaged);
    // A damaged compressed keymap is read up to the damage by the reader,
    // which says so in a warning, as zefconv reads it.
    if (!read && !(damaged && regular && name != StandardInputName && !hasZefmapMagic(bytes)))
        return false;
    if (read && hasZefmapMagic(bytes)) {
        map.kind = SourceKind::Zefmap;
        return decodeZefmap(bytes, map.tables, error);
    }
    map.kind = SourceKind::Keymap;
    if (name == StandardInputName)
        regular = false; // even when it is one, it has no name to open it by

    // The reader opens a file by its name. What a pipe or standard input held
    // has been read already, so the reader gets a copy in memory, by a name
    // under /proc that its warnings then show as the name the user gave.
    std::string path = name;
    Descriptor copy;
    if (!regular) {
        copy.fd = memfd_create("zefdump-keymap", MFD_CLOEXEC);
        if (copy.fd < 0) {
            error = std::strerror(errno);
            return false;
        }
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(copy.fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = std::strerror(n < 0 ? errno : EIO);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        path = "/proc/self/fd/" + std::to_string(copy.fd);
    }
    bytes = {};
    const std::string shown = name == StandardInputName ? "standard input" : name;

    // Each warning names the key of its key definition line, if it has one;
    // a warning about the copy in memory names the file as the user gave it.
    std::vector<bool> warned(std::size_t{MaxScanCode} + 1);
    KeymapParser parser([&](const KeymapWarning &warning) {
        if (warning.scancode != KeymapWarning::NoScanCode)
            warned[static_cast<std::size_t>(warning.scancode)] = true;
        map.warningKeys.push_back(warning.scancode == KeymapWarning::NoScanCode
                                      ? std::uint16_t{0}
                                      : static_cast<std::uint16_t>(warning.scancode));
        KeymapWarning named = warning;
        if (!regular && warning.file == path)
            named.file = shown;
        if (log)
            log(warningText(named));
        else
            printWarning(named);
    });
    InputFile file(path);
    if (!file.open()) {
        error = std::strerror(errno ? errno : EIO);
        return false;
    }
    InputFile::clearSystemFailure();
    const bool parsed = parser.parseKmap(file);
    map.warnings = parser.parseWarningCount();
    if (!InputFile::systemFailure().empty()) {
        error = InputFile::systemFailure();
        return false;
    }
    if (!parsed) {
        error = "neither a zefmap nor a keymap with key definitions";
        return false;
    }
    // As zefconv converts it: the usual compose rules where it has none.
    parser.addUsualComposeWhenNone();
    map.tables.keymap = parser.keymap();
    map.tables.keycompose = parser.keycompose();
    map.unknownLines = parser.unknownLines();
    map.unknownLineCount = parser.unknownLineCount();
    for (KeymapParser::UnknownLine &line : map.unknownLines)
        if (!regular && line.file == path)
            line.file = shown;
    for (std::size_t scancode = 1; scancode < warned.size(); ++scancode)
        if (warned[scancode])
            map.warnedScanCodes.push_back(static_cast<std::uint16_t>(scancode));
    return true;
}

} // namespace ZefDump
