// Arbitrary bytes as the two files zefdump compares: the first byte says
// where the rest is cut into the first file and the second. Each is a
// damaged zefmap where it starts with the magic, else a keymap source read
// as zefconv reads it (with includes, from a directory of its own). Both are
// checked, decoded, listed, written as JSON, searched for the ways to type a
// few characters, compared with each other and themselves, and written back
// as keymap sources; the first is drawn as SVG. What must hold, beside no
// crash and no sanitizer report:
//  - a zefmap the check finds nothing wrong with decodes, and its tables
//    written again give its bytes;
//  - a map compared with itself has no difference, two maps differ in one
//    order exactly when they differ in the other, and they differ exactly
//    when their mappings do or their compose rules do (the rules of each two
//    characters in file order, the first being the one typed);
//  - JSON and SVG hold no control byte but the line feed (and the tab);
//  - a map written back as a source with nothing left out or moved reads
//    into the same tables.
// Any fault aborts.
#include "check.h"
#include "conversioncheck.h"
#include "diff.h"
#include "howtotype.h"
#include "json.h"
#include "keymapsource.h"
#include "listing.h"
#include "loadmap.h"
#include "svg.h"
#include "tablewriter.h"
#include "workparent.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;
using namespace ZefDump;

fs::path g_directory;
int g_workDirectory = -1;
int g_startDirectory = -1;

void removeDirectory()
{
    std::error_code ec;
    fs::remove_all(g_directory, ec);
}

[[noreturn]] void fault(const std::string &what)
{
    std::fprintf(stderr, "zefdump_fuzzer: %s\n", what.c_str());
    std::abort();
}

void writeFile(const char *name, const std::uint8_t *data, std::size_t size)
{
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fault("cannot write a file");
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            fault("cannot write a file");
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

void noControlBytes(const std::string &text, const char *what)
{
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f)
            fault(std::string(what) + " holds a control byte");
    }
}

// The map written back as a keymap source (--kmap): where no record is left
// out or moved, the reader makes the same tables of it. Its file, like the
// two others, has a name that no include line reaches (one gets .inc).
void writtenBack(const KeyboardTables &tables)
{
    std::string source;
    const auto problems = ZefKeyboardMap::writeKeymapSource(
        tables.keymap, tables.keycompose, [&](std::string_view text) { source += text; });
    if (!problems.empty())
        return;
    writeFile("back", reinterpret_cast<const std::uint8_t *>(source.data()), source.size());
    KeymapParser parser([](const KeymapWarning &) {});
    InputFile file("back");
    if (!file.open())
        fault("cannot open the source written back");
    parser.parseKmap(file);
    if (parser.keymap() != tables.keymap || parser.keycompose() != tables.keycompose)
        fault("the source written back reads into other tables");
}

// The checks on one file's bytes, and its map when it loads. The drawing,
// the costliest of the modes by far (every key of the keyboard is drawn), is
// made for the first file only.
bool examine(const char *name, const std::uint8_t *data, std::size_t size, LoadedMap &map,
             bool draw)
{
    const std::vector<unsigned char> bytes(data, data + size);
    const std::vector<Problem> problems = checkZefmap(bytes);
    if (hasZefmapMagic(bytes)) {
        KeyboardTables tables;
        std::string error;
        const bool decoded = decodeZefmap(bytes, tables, error);
        if (problems.empty()) {
            if (!decoded)
                fault("a zefmap without problems does not decode: " + error);
            std::string again;
            if (!outputcheck::writeInMemory(
                    [&](OutputFile &file) {
                        return writeZefmap(tables.keymap, tables.keycompose, file);
                    },
                    again) ||
                again != std::string(bytes.begin(), bytes.end()))
                fault("a zefmap without problems is not written back byte for byte");
        }
    } else if (problems.empty()) {
        fault("the check finds nothing wrong with a file that is no zefmap");
    }
    std::string error;
    if (!loadMap(name, map, error, [](std::string_view) {}))
        return false;
    listing(map.tables);
    noControlBytes(json(map), "the JSON");
    if (draw)
        noControlBytes(svg(map), "the SVG");
    // One finder for every character asked, as the page makes one for all
    // its searches.
    const ZefKeyboardMap::WayFinder finder(map.tables.keymap, map.tables.keycompose);
    std::string ways;
    const Text::Out toWays = [&](std::string_view text) { ways += text; };
    for (const std::uint32_t c : {std::uint32_t{'a'}, std::uint32_t{0xe9}, std::uint32_t{0x20ac}})
        writeHowToType(finder, c, toWays);
    if (!map.tables.keymap.empty())
        writeHowToType(finder, map.tables.keymap.front().unicode, toWays);
    if (compareMaps(map, map).different)
        fault("a map differs from itself");
    writtenBack(map.tables);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::string pattern = (fuzzWorkParent() / "zefdump-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        fault("cannot make a temporary directory");
    g_directory = pattern;
    std::atexit(removeDirectory);
    g_workDirectory = open(g_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    g_startDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_workDirectory < 0 || g_startDirectory < 0)
        fault("cannot open the working directories");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (fchdir(g_workDirectory) != 0)
        fault("cannot enter the directory");
    const std::size_t cut = 1 + (data[0] * (size - 1)) / 255;
    writeFile("first", data + 1, cut - 1);
    writeFile("second", data + cut, size - cut);
    LoadedMap first, second;
    const bool firstLoaded = examine("first", data + 1, cut - 1, first, true);
    const bool secondLoaded = examine("second", data + cut, size - cut, second, false);
    if (firstLoaded && secondLoaded) {
        const Difference there = compareMaps(first, second);
        const Difference back = compareMaps(second, first);
        if (there.different != back.different || there.different != !there.text.empty())
            fault("the difference depends on the order of the maps");
        // The rules compared as typing reads them: by their two characters,
        // and in file order among those of the same two.
        const auto byPair = [](std::vector<ZefKeyboardMap::Composing> rules) {
            std::stable_sort(rules.begin(), rules.end(), [](const auto &x, const auto &y) {
                return std::make_pair(x.first, x.second) < std::make_pair(y.first, y.second);
            });
            return rules;
        };
        const bool same = first.tables.keymap == second.tables.keymap &&
                          byPair(first.tables.keycompose) == byPair(second.tables.keycompose);
        if (same == there.different)
            fault("the difference does not tell whether the tables differ");
    }
    if (fchdir(g_startDirectory) != 0)
        fault("cannot leave the directory");
    return 0;
}
