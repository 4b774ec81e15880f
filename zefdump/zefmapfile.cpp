#include "zefmapfile.h"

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

bool readFile(const std::string &name, std::vector<unsigned char> &bytes, std::string &error,
              bool *regular)
{
    bytes.clear();
    const bool standardInput = name == StandardInputName;
    int fd = standardInput ? 0 : -1;
    while (!standardInput && fd < 0) {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno != EINTR)
            break;
    }
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Standard input is left open for whoever needs it after this.
    const auto closeFile = [fd, standardInput] {
        if (!standardInput)
            ::close(fd);
    };
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        closeFile();
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        closeFile();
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
                closeFile();
                return false;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = std::strerror(errno);
            closeFile();
            return false;
        }
    }
    closeFile();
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

namespace {

// The file name and line number of a warning line ("Warning: keymap file
// 'NAME', line N: ..."); false for a line of another shape.
bool warningPlace(std::string_view line, std::string &file, std::size_t &lineno)
{
    constexpr std::string_view prefix = "Warning: keymap file '";
    constexpr std::string_view middle = "', line ";
    if (line.substr(0, prefix.size()) != prefix)
        return false;
    const std::size_t end = line.find(middle, prefix.size());
    if (end == std::string_view::npos)
        return false;
    file.assign(line.substr(prefix.size(), end - prefix.size()));
    lineno = 0;
    std::size_t i = end + middle.size();
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        lineno = lineno * 10 + static_cast<std::size_t>(line[i] - '0');
    return i < line.size() && line[i] == ':';
}

// The scan code of a key definition line ("keycode 30 = a", "shift keycode 30
// = A"), when it is one.
bool keyLineScanCode(std::string_view line, std::uint16_t &scancode)
{
    std::size_t at = 0;
    for (;;) {
        at = line.find("keycode", at);
        if (at == std::string_view::npos)
            return false;
        const bool startsWord = at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t';
        std::size_t i = at + 7;
        at = i;
        if (!startsWord || i >= line.size() || (line[i] != ' ' && line[i] != '\t'))
            continue;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        unsigned value = 0;
        std::size_t digits = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 4; ++i, ++digits)
            value = value * 10 + static_cast<unsigned>(line[i] - '0');
        if (digits == 0 || value < 1 || value > MaxScanCode)
            return false;
        scancode = static_cast<std::uint16_t>(value);
        return true;
    }
}

// The scan codes of the lines that warnings named: each file is read once more,
// through the same reader of files as the keymap (so a compressed file is read
// unpacked), and the lines looked at are its key definition lines.
std::vector<std::uint16_t> warnedScanCodes(std::vector<std::pair<std::string, std::size_t>> places)
{
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    std::vector<std::uint16_t> scancodes;
    for (std::size_t k = 0; k < places.size();) {
        const std::string &file = places[k].first;
        InputFile input(file);
        const bool opened = input.open();
        std::size_t lineno = 0;
        std::string_view line;
        std::string spill;
        bool more = opened;
        for (; k < places.size() && places[k].first == file; ++k) {
            while (more && lineno < places[k].second) {
                more = input.readLine(line, spill);
                if (more)
                    ++lineno;
            }
            std::uint16_t scancode;
            if (more && lineno == places[k].second && keyLineScanCode(line, scancode))
                scancodes.push_back(scancode);
        }
    }
    std::sort(scancodes.begin(), scancodes.end());
    scancodes.erase(std::unique(scancodes.begin(), scancodes.end()), scancodes.end());
    return scancodes;
}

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

    std::vector<std::pair<std::string, std::size_t>> places;
    const std::string quotedPath = "'" + path + "'";
    KeymapParser parser([&](std::string_view line) {
        std::string file;
        std::size_t lineno;
        if (warningPlace(line, file, lineno))
            places.emplace_back(file, lineno);
        std::string text(line);
        if (!regular) {
            for (std::size_t at = text.find(quotedPath); at != std::string::npos;
                 at = text.find(quotedPath, at + shown.size() + 2))
                text.replace(at, quotedPath.size(), "'" + shown + "'");
        }
        if (log)
            log(text);
        else
            std::fwrite(text.data(), 1, text.size(), stderr);
    });
    InputFile file(path);
    if (!file.open()) {
        error = std::strerror(errno ? errno : EIO);
        return false;
    }
    const bool parsed = parser.parseKmap(file);
    map.warnings = parser.parseWarningCount();
    if (!parsed) {
        error = "neither a zefmap nor a keymap with key definitions";
        return false;
    }
    map.tables.keymap = parser.keymap();
    map.tables.keycompose = parser.keycompose();
    map.warnedScanCodes = warnedScanCodes(std::move(places));
    return true;
}

} // namespace ZefDump
