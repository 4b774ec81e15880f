// The national letters of a keymap: numbers decoded in the file's character
// set, character names, and the real keymaps and dumpkeys output that use them.
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace ZefKeyboardMap;
using testutil::ParsedText;

namespace {

namespace fs = std::filesystem;

const fs::path Tree = "/usr/share/keymaps/i386";
const fs::path Fixtures = fs::path(ZEFCONV_SOURCE_DIR) / "tests" / "dumpkeys";

const Mapping *find(const std::vector<Mapping> &keymap, std::uint16_t keycode,
                    std::uint8_t modifiers)
{
    for (const Mapping &m : keymap)
        if (m.keycode == keycode && m.modifiers == modifiers)
            return &m;
    return nullptr;
}

struct Level {
    std::uint16_t keycode;
    std::uint8_t modifiers;
    std::uint16_t unicode;
    std::uint32_t zefcode;
    std::uint8_t flags;
};

// Each level holds the character, key code and flags given.
void expectLevels(const std::vector<Mapping> &keymap, const std::vector<Level> &levels)
{
    for (const Level &level : levels) {
        SCOPED_TRACE(testing::Message()
                     << "key " << level.keycode << " combination " << int{level.modifiers});
        const Mapping *m = find(keymap, level.keycode, level.modifiers);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->unicode, level.unicode);
        EXPECT_EQ(m->zefcode, level.zefcode);
        EXPECT_EQ(m->flags, level.flags);
    }
}

struct NumberCase {
    std::string text;
    std::vector<Level> levels;
    std::vector<std::string> warnings;
    friend void PrintTo(const NumberCase &c, std::ostream *os) { *os << c.text; }
};

class Numbers : public testing::TestWithParam<NumberCase> {};

constexpr std::uint32_t Unknown = KeyUnknown;
constexpr const char *Latin1Warning = "8-bit keysym numbers read as iso-8859-1 (no charset line)";

} // namespace

TEST_P(Numbers, AreReadInTheFilesCharacterSet)
{
    ParsedText parsed(GetParam().text);
    expectLevels(parsed.keymap(), GetParam().levels);
    EXPECT_EQ(parsed.warnings(), GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Numbers,
    testing::Values(
        // Without a charset line: Latin-1, and the warning once, at the first
        // 8-bit number.
        NumberCase{"keycode 30 = 65 +202\nkeycode 31 = 0xe9 0351\n",
                   {{30, 0, 0x41, 0x41, 0}, {30, 1, 0xCA, 0xCA, IsLetter}, {31, 1, 0xE9, 0xE9, 0}},
                   {std::string("line 1: ") + Latin1Warning}},
        NumberCase{
            "keycode 30 = 0x41 0x7e\n", {{30, 0, 0x41, 0x41, 0}, {30, 1, 0x7E, 0x7E, 0}}, {}},
        // The set of the last charset line so far; a byte above 0x7F has no
        // key code of its own when its character lies above 0xFF.
        NumberCase{"charset \"iso-8859-2\"\nkeycode 30 = +202 +0xea\n",
                   {{30, 0, 0x0118, Unknown, IsLetter}, {30, 1, 0x0119, Unknown, IsLetter}},
                   {}},
        NumberCase{"keycode 30 = 0xca\ncharset koi8-r\nkeycode 31 = 0xca\n",
                   {{30, 0, 0xCA, 0xCA, 0}, {31, 0, 0x0439, Unknown, 0}},
                   {std::string("line 1: ") + Latin1Warning}},
        // An unknown set reads as Latin-1, without the second warning.
        NumberCase{"charset no-such-set\nkeycode 30 = 0xca\n",
                   {{30, 0, 0xCA, 0xCA, 0}},
                   {"line 1: could not parse codec definition"}},
        // A byte that is no character alone in the set is refused.
        NumberCase{"charset utf-8\nkeycode 30 = a 0xc3 b\n",
                   {{30, 0, 0x61, 0x41, 0}},
                   {"line 2: symbol could not be parsed: 0xc3"}},
        // The letter type: a letter, so that a lone one is a whole key.
        NumberCase{"keycode 30 = 0x0b61\n",
                   {{30, 0, 0x61, 0x61, IsLetter},
                    {30, 1, 0x41, 0x61, IsLetter},
                    {30, 4, 0x61, 0x04000061, IsLetter}},
                   {}},
        // Action codes of the kernel, by their names.
        NumberCase{"keycode 59 = 0x0100 0x0101 0x0200 0x0861\n",
                   {{59, 0, NoUnicode, 0x01000030, 0},
                    {59, 1, NoUnicode, 0x01000031, 0},
                    {59, 3, 0x61, 0x08000041, 0}},
                   {}},
        NumberCase{"keycode 59 = F1 0x0d41 F3\n",
                   {{59, 0, NoUnicode, 0x01000030, 0}},
                   {"line 1: symbol could not be parsed: 0x0d41"}},
        // Character names: kbd's and X11's.
        NumberCase{"keycode 16 = qof Cyrillic_shorti +eogonek euro\n",
                   {{16, 0, 0x05E7, Unknown, 0},
                    {16, 1, 0x0439, Unknown, 0},
                    {16, 2, 0x0119, Unknown, IsLetter},
                    {16, 3, 0x20AC, Unknown, 0}},
                   {}}));

// A token met in two files with different character sets gives each file
// its own character.
TEST(Numbers, EachFileDecodesInItsOwnSet)
{
    testutil::TempDir dir;
    const auto first = dir.write("a.kmap", "charset koi8-r\nkeycode 30 = 0xca\n");
    const auto second = dir.write("b.kmap", "charset iso-8859-2\nkeycode 31 = 0xca\n");
    const auto third = dir.write("c.kmap", "keycode 32 = 0xca\n");
    testutil::RecordingParser reader;
    reader.parseFile(first);
    reader.parseFile(second);
    reader.parseFile(third);
    const std::vector<Mapping> keymap = reader.parser.keymap();
    ASSERT_EQ(keymap.size(), 3u);
    EXPECT_EQ(keymap[0].unicode, 0x0439);
    EXPECT_EQ(keymap[1].unicode, 0x0118);
    EXPECT_EQ(keymap[2].unicode, 0x00CA);
    EXPECT_EQ(reader.warnings(), (std::vector<std::string>{"Warning: keymap file '" + third +
                                                           "', line 1: " + Latin1Warning}));
}

// The national maps of the installed tree arrive with their letters.
TEST(InstalledTree, NationalMapsKeepTheirLetters)
{
    if (!fs::is_directory(Tree))
        GTEST_SKIP() << "needs " << Tree << " (console-data)";
    struct MapCase {
        const char *map;
        std::vector<Level> levels;
    };
    const std::vector<MapCase> maps = {
        {"qwerty/pl.kmap.gz",
         {{30, 2, 0x0105, Unknown, IsLetter},
          {30, 3, 0x0104, Unknown, IsLetter},
          {18, 2, 0x0119, Unknown, IsLetter},
          {44, 3, 0x017B, Unknown, IsLetter}}},
        {"qwerty/cz-lat2.kmap.gz",
         {{3, 2, 0x011B, Unknown, 0}, {4, 2, 0x0161, Unknown, 0}, {6, 2, 0x0159, Unknown, 0}}},
        {"qwerty/gr.kmap.gz",
         {{18, 64, 0x03B5, Unknown, IsLetter},
          {18, 65, 0x0395, Unknown, IsLetter},
          {17, 64, 0x03C2, Unknown, 0}}},
    };
    for (const MapCase &c : maps) {
        SCOPED_TRACE(c.map);
        testutil::RecordingParser reader;
        ASSERT_TRUE(reader.parseFile((Tree / c.map).string()));
        expectLevels(reader.parser.keymap(), c.levels);
        for (const std::string &w : reader.warnings())
            EXPECT_EQ(w.find("8-bit keysym numbers"), std::string::npos) << w;
    }
}

// ru.kmap writes its letters as 8-bit numbers of KOI8-R without a charset
// line: they are read as Latin-1, as kbd reads them, with the warning once;
// given the line, they are Cyrillic.
TEST(InstalledTree, RussianNumbersNeedTheirCharsetLine)
{
    const fs::path ru = Tree / "qwerty" / "ru.kmap.gz";
    if (!fs::exists(ru))
        GTEST_SKIP() << "needs " << ru << " (console-data)";
    testutil::RecordingParser reader;
    ASSERT_TRUE(reader.parseFile(ru.string()));
    const std::vector<Mapping> latin1Keymap = reader.parser.keymap();
    const Mapping *m = find(latin1Keymap, 16, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->unicode, 0x00CA);
    std::vector<std::string> latin1;
    for (const std::string &w : reader.warnings())
        if (w.find("8-bit keysym numbers") != std::string::npos)
            latin1.push_back(w);
    EXPECT_EQ(latin1, (std::vector<std::string>{"Warning: keymap file '" + ru.string() +
                                                "', line 44: " + Latin1Warning}));

    // The same text after a charset line.
    testutil::TempDir dir;
    std::string text, line;
    InputFile input(ru.string());
    ASSERT_TRUE(input.open());
    while (!input.atEnd() && input.readLine(line))
        text += line;
    const auto copy = dir.write("ru.kmap", "charset koi8-r\n" + text);
    testutil::RecordingParser koi8;
    koi8.parseFile(copy);
    const std::vector<Mapping> koi8Keymap = koi8.parser.keymap();
    m = find(koi8Keymap, 16, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->unicode, 0x0439); // й
    for (const std::string &w : koi8.warnings())
        EXPECT_EQ(w.find("8-bit keysym numbers"), std::string::npos) << w;
}

// dumpkeys output recorded on a machine with the kernel's default map, once
// with names and once with numbers (dumpkeys -n): every compose line is read,
// and both give the same character at every level.
TEST(Dumpkeys, OutputReadsWholeWithNamesOrNumbers)
{
    testutil::RecordingParser names, numbers;
    ASSERT_TRUE(names.parseFile((Fixtures / "dumpkeys.kmap.gz").string()));
    ASSERT_TRUE(numbers.parseFile((Fixtures / "dumpkeys-numeric.kmap.gz").string()));
    EXPECT_EQ(names.parser.keycompose().size(), 167u);
    EXPECT_EQ(numbers.parser.keycompose(), names.parser.keycompose());
    for (const std::string &w : names.warnings())
        EXPECT_EQ(w.find("compose"), std::string::npos) << w;
    std::map<std::pair<int, int>, std::uint16_t> byName, byNumber;
    for (const Mapping &m : names.parser.keymap())
        byName[{m.keycode, m.modifiers}] = m.unicode;
    for (const Mapping &m : numbers.parser.keymap())
        byNumber[{m.keycode, m.modifiers}] = m.unicode;
    EXPECT_GT(byName.size(), 6000u);
    EXPECT_EQ(byNumber, byName);
    // compose '^' 'a' to acircumflex
    const Composing circumflex{0x5E, 0x61, 0xE2};
    EXPECT_NE(
        std::find(names.parser.keycompose().begin(), names.parser.keycompose().end(), circumflex),
        names.parser.keycompose().end());
}
