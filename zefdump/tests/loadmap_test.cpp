/*
 * Checks how a map gets into memory, from the bytes of a zefmap or from keymap source text, and
 * what is said when that fails. decodeZefmap() is tried on bytes alone, while loadMap() is given a
 * path, tells the two kinds apart by content and fills a LoadedMap with the tables, the kind and
 * the warnings. The sample tables are written out and read back, so writer and reader have to
 * agree on the layout. For keymap sources the converter's own parser gives the tables to compare
 * with. Pipes, devices and compressed files cover input whose size or form is not known
 * beforehand.
 */
#include "dumptest.h"
#include "loadmap.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace ZefDump;
using dumptest::sampleTables;

namespace {

// Both tables must match, order included. Lookup from inside gtest's templates does not find an
// operator in this unnamed namespace, so the tests write EXPECT_TRUE(a == b) where EXPECT_EQ would
// not compile.
bool operator==(const KeyboardTables &a, const KeyboardTables &b)
{
    return a.keymap == b.keymap && a.keycompose == b.keycompose;
}

} // namespace

TEST(ZefmapFile, DecodesWhatTheWriterWrote)
{
    testutil::TempDir dir;
    KeyboardTables tables;
    std::string error;
    ASSERT_TRUE(
        decodeZefmap(dumptest::asBytes(dumptest::zefmapBytes(dir, sampleTables())), tables, error))
        << error;
    EXPECT_TRUE(tables == sampleTables());
}

TEST(ZefmapFile, RefusesAFileWhoseLayoutIsNotSound)
{
    testutil::TempDir dir;
    // The size follows from the records: a header of 16 bytes, 9 mappings of 12 and 2 compose
    // rules of 6 make 16 + 108 + 12 = 136.
    const std::string good = dumptest::zefmapBytes(dir, sampleTables()); // 136 bytes
    struct Case {
        std::string bytes;
        const char *error;
    };
    std::string version = good;
    // Byte 7 is the lowest byte of the version, so setting it alone to 2 gives version 2.
    version[7] = 2;
    const Case cases[] = {
        {good.substr(0, 10), "truncated zefmap: the header needs 16 bytes, the file has 10"},
        {"ZEFN" + good.substr(4), "not a zefmap (no ZEFM magic)"},
        {version, "unsupported zefmap version 2"},
        {good.substr(0, 100),
         "truncated zefmap: 9 mappings and 2 compose rules need 136 bytes, the file has 100"},
        {good + "xy", "2 bytes after the last record of the zefmap"},
    };
    for (const Case &c : cases) {
        KeyboardTables tables;
        std::string error;
        EXPECT_FALSE(decodeZefmap(dumptest::asBytes(c.bytes), tables, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(ZefmapFile, LoadsAZefmapOrAKeymapSource)
{
    testutil::TempDir dir;
    const std::string zefmap = dir.write("s.zefmap", dumptest::zefmapBytes(dir, sampleTables()));
    LoadedMap map;
    std::string error;
    ASSERT_TRUE(loadMap(zefmap, map, error)) << error;
    EXPECT_EQ(map.kind, SourceKind::Zefmap);
    EXPECT_EQ(map.name, zefmap);
    EXPECT_TRUE(map.tables == sampleTables());

    // A keymap source goes through the converter's reader, includes and all,
    // and its warnings go to the log.
    dir.write("include/common.inc", "keycode 1 = Escape\n");
    const std::string kmap = dir.write("qwerty/k.kmap", "include \"common\"\n"
                                                        "keycode 16 = q Q at\n"
                                                        "keycode 17 = nosuchsym\n"
                                                        "compose '`' 'a' to 224\n");
    std::string log;
    ASSERT_TRUE(loadMap(kmap, map, error, [&log](std::string_view line) { log.append(line); }))
        << error;
    EXPECT_EQ(map.kind, SourceKind::Keymap);
    EXPECT_EQ(map.warnings, 1);
    EXPECT_EQ(log, "Warning: keymap file '" + kmap +
                       "', line 3: symbol could not be parsed: nosuchsym\n");
    testutil::RecordingParser reader;
    ASSERT_TRUE(reader.parseFile(kmap));
    // The map was loaded from the zefmap before; equality with a fresh parse shows that nothing of
    // the first load is left in it.
    EXPECT_EQ(map.tables.keymap, reader.parser.keymap());
    EXPECT_EQ(map.tables.keycompose, reader.parser.keycompose());
    // One mapping from the include and three from keycode 16 (q, Q, at); the unknown symbol of
    // keycode 17 adds none.
    ASSERT_EQ(map.tables.keymap.size(), 4u);
    EXPECT_EQ(map.tables.keymap[0].keycode, 1);
}

TEST(ZefmapFile, TheScanCodesOfWarnedKeyLinesAreKept)
{
    // Key lines with warnings, in the file and in an include, with modifier
    // words and blanks; lines of other kinds with warnings count for no key.
    testutil::TempDir dir;
    dir.write("include/common.inc", "keycode 1 = Escape\n"
                                    "keycode 2 = one nosuchsym\n");
    const std::string kmap = dir.write("qwerty/k.kmap", "include \"common\"\n"
                                                        "keycode 16 = q Q at\n"
                                                        "\tshift\tkeycode  40 = nosuchsym\n"
                                                        "keycode 17 = nosuchsym\n"
                                                        "keycode 17 = w nosuchsym\n"
                                                        "compose 'x' to 'y'\n"
                                                        "include \"missing\"\n");
    LoadedMap map;
    std::string error;
    ASSERT_TRUE(loadMap(kmap, map, error, [](std::string_view) {})) << error;
    // One warning from the include, one for keycode 40, two for keycode 17, one for the compose
    // line and one for the include that is not there.
    EXPECT_EQ(map.warnings, 6);
    // Ascending and without duplicates: 17 is warned about twice but listed once, and 40 comes
    // last although its line precedes those of 17.
    EXPECT_EQ(map.warnedScanCodes, (std::vector<std::uint16_t>{2, 17, 40}));
}

TEST(ZefmapFile, LoadFailuresSayWhy)
{
    testutil::TempDir dir;
    const std::string empty = dir.write("empty.kmap", "# nothing here\n");
    // The length is given because the bytes hold a NUL, at which a plain C string would end. The
    // literal is split because E is a hexadecimal digit and would be taken into the \x escape.
    const std::string binary = dir.write("x.bin", std::string("\x7f"
                                                              "ELF\0\1\2",
                                                              7));
    struct Case {
        std::string name;
        const char *error;
    };
    const Case cases[] = {
        {dir / "missing", "No such file or directory"},
        {dir.path().string(), "Is a directory"},
        {empty, "neither a zefmap nor a keymap with key definitions"},
        {binary, "neither a zefmap nor a keymap with key definitions"},
        {"/dev/null", "neither a zefmap nor a keymap with key definitions"},
    };
    for (const Case &c : cases) {
        LoadedMap map;
        std::string error;
        EXPECT_FALSE(loadMap(c.name, map, error, [](std::string_view) {})) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(ZefmapFile, AZefmapMayComeThroughAPipe)
{
    testutil::TempDir dir;
    const std::string bytes = dumptest::zefmapBytes(dir, sampleTables());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The 136 bytes fit into the pipe's buffer, so the write returns although nobody reads yet.
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Without this the reader would never see the end of the data and would wait forever.
    close(fds[1]);
    LoadedMap map;
    std::string error;
    EXPECT_TRUE(loadMap("/dev/fd/" + std::to_string(fds[0]), map, error)) << error;
    close(fds[0]);
    EXPECT_TRUE(map.tables == sampleTables());
}

TEST(ZefmapFile, AnEndlessDeviceIsRefusedNotReadForever)
{
    std::vector<unsigned char> bytes;
    std::string error;
    // The device never reports an end, so the limit has to stop the reading itself.
    EXPECT_FALSE(readFile("/dev/zero", bytes, error));
    EXPECT_EQ(error, "larger than 64 MiB, more than any zefmap or keymap");
}

// Keymap sources as distributions install them, compressed, includes too.
TEST(ZefmapFile, LoadsACompressedKeymapSource)
{
    testutil::TempDir dir;
    const std::string text = "include \"common\"\nkeycode 16 = q Q at\n";
    dir.write("plain/include/common.inc", "keycode 1 = Escape\n");
    // The two trees are kept apart, so the packed keymap can find only the packed include; with a
    // shared directory the plain one could stand in for it.
    dir.write("packed/include/common.inc.gz", testutil::gzipped("keycode 1 = Escape\n"));
    const std::string plain = dir.write("plain/qwerty/k.kmap", text);
    const std::string packed = dir.write("packed/qwerty/k.kmap.gz", testutil::gzipped(text));
    LoadedMap a, b;
    std::string error;
    ASSERT_TRUE(loadMap(plain, a, error)) << error;
    ASSERT_TRUE(loadMap(packed, b, error)) << error;
    EXPECT_EQ(b.kind, SourceKind::Keymap);
    EXPECT_EQ(b.warnings, 0);
    EXPECT_TRUE(a.tables == b.tables);
    EXPECT_EQ(b.tables.keymap.size(), a.tables.keymap.size());
    // Scan code 1 comes from the include alone, so this shows that the include was read; equal
    // tables would also result if both loads had passed over it.
    EXPECT_EQ(b.tables.keymap[0].keycode, 1);
}
