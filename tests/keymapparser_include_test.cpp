// Include lines: the name, the directories searched, every copy read, and the
// bounds on nesting.
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace ZefKeyboardMap;
using testutil::RecordingParser;
using testutil::TempDir;
namespace fs = std::filesystem;

namespace {

// Tests compare this text with the reader's output as whole strings, so the wording, the quotes
// and the path must match to the letter. The path is the one the file was opened under, and lines
// count from 1.
std::string warning(const std::string &file, int line, const std::string &message)
{
    return "Warning: keymap file '" + file + "', line " + std::to_string(line) + ": " + message;
}

// The character stored for (scan code, plain), or 0 when there is none.
char plainCharacter(const KeymapParser &parser, std::uint16_t keycode)
{
    // Records with modifiers 0 are the plain column, and the code is cut down to a char, which is
    // enough for the ASCII symbols used here. A record whose unicode is 0 gives the same result as
    // no record at all, so tests that expect 0 pick keys whose symbols have a character.
    for (const auto &m : parser.keymap())
        if (m.keycode == keycode && m.modifiers == 0)
            return static_cast<char>(m.unicode);
    return 0;
}

} // namespace

// The include directory searched is the sibling of the keymap's own directory: from km/i386/qwerty
// the reader goes to km/i386/include. The path in the warning is expected in that plain form,
// without a ".." part.
TEST(Include, FindsTheSiblingIncludeDirectoryOfATree)
{
    TempDir dir;
    const auto keymap = dir.write("km/i386/qwerty/us.kmap", "include \"qwerty-layout\"\n"
                                                            "keycode 3 = two\n");
    dir.write("km/i386/include/qwerty-layout.inc", "keycode 2 = one\nkeycode 4 = nosuch\n");
    RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(keymap));
    // The symbol "one" stands for the character '1', so this shows that the included line was
    // stored. Keycode 3 comes from the line after the include and shows that the includer went on.
    EXPECT_EQ(plainCharacter(reader.parser, 2), '1');
    EXPECT_EQ(plainCharacter(reader.parser, 3), '2');
    // A warning inside the included file names the path it was opened under.
    EXPECT_EQ(reader.warnings(),
              (std::vector<std::string>{warning(dir / "km/i386/include/qwerty-layout.inc", 2,
                                                "symbol could not be parsed: nosuch")}));
}

TEST(Include, EveryCopyIsReadInOrderAndTheLaterOneWins)
{
    TempDir dir;
    const auto keymap = dir.write("maps/qwerty/us.kmap", "include x\n");
    dir.write("maps/qwerty/x.inc", "keycode 2 = one\nkeycode 3 = three\ncompose 'a' 'b' to 'c'\n");
    dir.write("maps/include/x.inc", "keycode 2 = two\ncompose 'd' 'e' to 'f'\n");
    RecordingParser reader;
    // The copy beside the keymap is read first, the one in maps/include second. Keycode 2 is
    // stored as '1' and then replaced by '2'; keycode 3 is in the first copy alone and stays.
    // Compose rules do not replace each other here but are appended, so 'a' comes before 'd'.
    EXPECT_TRUE(reader.parseFile(keymap));
    EXPECT_EQ(plainCharacter(reader.parser, 2), '2');
    EXPECT_EQ(plainCharacter(reader.parser, 3), '3');
    ASSERT_EQ(reader.parser.keycompose().size(), 2u);
    EXPECT_EQ(reader.parser.keycompose()[0].first, 'a');
    EXPECT_EQ(reader.parser.keycompose()[1].first, 'd');
    EXPECT_TRUE(reader.warnings().empty());
}

TEST(Include, TheParentDirectoryItselfIsNotSearched)
{
    TempDir dir;
    const auto keymap = dir.write("maps/qwerty/us.kmap", "include x\nkeycode 2 = one\n");
    dir.write("maps/x.inc", "keycode 3 = three\n");
    RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(keymap));
    // The search goes from maps/qwerty to maps/include, never to maps itself, so x.inc there stays
    // unread. The include that was not found costs one warning, and keycode 2 on the next line
    // still makes the parse succeed.
    EXPECT_EQ(plainCharacter(reader.parser, 3), 0);
    EXPECT_EQ(reader.warnings(),
              (std::vector<std::string>{warning(keymap, 1, "could not locate keymap include")}));
}

struct SuffixCase {
    std::string include; // the include line's name
    std::string file;    // the file it must find
    // GoogleTest finds this function by argument-dependent lookup and prints the include name for
    // the parameter instead of a dump of its bytes.
    friend void PrintTo(const SuffixCase &c, std::ostream *os) { *os << c.include; }
};

class IncludeSuffix : public testing::TestWithParam<SuffixCase> {};

TEST_P(IncludeSuffix, CompletesTheName)
{
    TempDir dir;
    // The name goes into the line unchanged, quotes included, so the quoted case also passes
    // through the reader's own splitting of the line.
    const auto keymap = dir.write("us.kmap", "include " + GetParam().include + "\n");
    dir.write(GetParam().file, "keycode 2 = one\n");
    RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(keymap));
    EXPECT_TRUE(reader.warnings().empty());
}

// A name ending in .inc or .kmap is used as it stands; the other names get .inc added. The ending
// is compared with its letter case, so foo.KMAP becomes foo.KMAP.inc, and .gz does not count as an
// ending, so foo.inc.gz becomes foo.inc.gz.inc. A wrong choice looks for a file that was not
// written and shows up as a warning.
INSTANTIATE_TEST_SUITE_P(Cases, IncludeSuffix,
                         testing::Values(SuffixCase{"foo", "foo.inc"},
                                         SuffixCase{"foo.kmap", "foo.kmap"},
                                         SuffixCase{"foo.inc", "foo.inc"},
                                         SuffixCase{"foo.KMAP", "foo.KMAP.inc"},
                                         SuffixCase{"foo.inc.gz", "foo.inc.gz.inc"},
                                         SuffixCase{"\"my file\"", "my file.inc"},
                                         SuffixCase{"sub/foo", "sub/foo.inc"}));

TEST(Include, ArgumentCountAndMissingFile)
{
    TempDir dir;
    const auto keymap =
        dir.write("us.kmap", "keycode 2 = one\ninclude\ninclude a b\ninclude nowhere\n"
                             "keycode 3 = three\n");
    // This file exists so that a reader which took the first of the two arguments in "include a b"
    // would store keycode 4 and fail the check below.
    dir.write("a.inc", "keycode 4 = four\n");
    RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(keymap));
    EXPECT_EQ(plainCharacter(reader.parser, 3), '3');
    EXPECT_EQ(plainCharacter(reader.parser, 4), 0);
    EXPECT_EQ(reader.warnings(),
              (std::vector<std::string>{
                  warning(keymap, 2, "include doesn't have exactly one argument"),
                  warning(keymap, 3, "include doesn't have exactly one argument"),
                  warning(keymap, 4, "could not locate keymap include"),
              }));
}

TEST(Include, ComposeOnlyFileBeforeAnyKeyIsKeptButReportedAsUnparsed)
{
    TempDir dir;
    const auto keymap = dir.write("maps/us/us.kmap", "include accents\nkeycode 2 = one\n");
    dir.write("maps/us/accents.inc", "compose '`' 'a' to 'b'\n");
    dir.write("maps/include/accents.inc", "compose '`' 'e' to 'f'\n");
    RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(keymap));
    EXPECT_EQ(reader.parser.keycompose().size(), 2u);
    EXPECT_EQ(reader.warnings(),
              (std::vector<std::string>{warning(keymap, 1, "could not parse keymap include"),
                                        warning(keymap, 1, "could not parse keymap include")}));
}

TEST(Include, PerFileStateStartsAfreshAndIsLeftAlone)
{
    TempDir dir;
    // The included file starts with every column and leaves the includer's alone.
    const auto keymap = dir.write("us.kmap", "keymaps 0,2\n"
                                             "include cols\n"
                                             "keycode 3 = a b\n"
                                             "keycode 4 = nosuch\n");
    dir.write("cols.inc", "keycode 2 = a b\nkeymaps 5\n");
    RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(keymap));
    std::vector<std::string> stored;
    for (const auto &m : reader.parser.keymap())
        stored.push_back(std::to_string(m.keycode) + "/" + std::to_string(m.modifiers));
    // Each entry is scan code, slash, modifiers. Had the includer's columns 0 and 2 leaked into
    // cols.inc, its second symbol would be 2/2 instead of 2/1; had column 5 leaked back, keycode 3
    // would show a 3/5.
    EXPECT_EQ(stored, (std::vector<std::string>{"2/0", "2/1", "3/0", "3/2"}));
    // Line numbers go back to the includer's own.
    EXPECT_EQ(reader.warnings(),
              (std::vector<std::string>{warning(keymap, 4, "symbol could not be parsed: nosuch")}));
}

TEST(Include, AnEarlyEndCutsOnlyTheIncludedFile)
{
    TempDir dir;
    const auto keymap = dir.write("us.kmap", "include broken\nkeycode 3 = three\n");
    const auto broken =
        dir.write("broken.inc", "keycode 2 = two\nkeycode 900 = a\nkeycode 4 = four\n");
    RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(keymap));
    EXPECT_EQ(plainCharacter(reader.parser, 2), '2');
    EXPECT_EQ(plainCharacter(reader.parser, 3), '3');
    EXPECT_EQ(plainCharacter(reader.parser, 4), 0);
    EXPECT_EQ(reader.warnings(),
              (std::vector<std::string>{warning(broken, 2, "keycode out of range [0..0x2ff]")}));
}

TEST(Include, NestedIncludesSearchFromTheirOwnDirectory)
{
    TempDir dir;
    // The leaf is named without a directory inside a/b/mid.inc and lies beside it. A search that
    // started from the directory of top.kmap would look for a/leaf.inc and end in a warning.
    const auto keymap = dir.write("a/top.kmap", "include b/mid\n");
    dir.write("a/b/mid.inc", "include leaf\nkeycode 2 = two\n");
    dir.write("a/b/leaf.inc", "keycode 3 = three\n");
    RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(keymap));
    EXPECT_EQ(plainCharacter(reader.parser, 3), '3');
    EXPECT_TRUE(reader.warnings().empty());
}

// A file in an "include" directory searches that directory twice (its own
// and the sibling of its parent), so each copy there is read twice: its
// warnings, compose rules and lines of no known kind all stand twice, also for
// a compressed copy and for one with an include line of its own.
TEST(Include, ACopyInAnIncludeDirectoryIsReadTwiceWithAllItDoes)
{
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested);
        TempDir dir;
        const std::string mid = dir.write("km/include/mid.inc", "include leaf\n");
        const std::string text = std::string(nested ? "include deeper\n" : "\n") +
                                 "compose 'a' 'b' to 'c'\n"
                                 "what is this\n"
                                 "keycode 3 = nosuch\n"
                                 "keycode 4 = Shift_Lock\n"
                                 "keycode 5 = Shift_Lock\n";
        const std::string leaf = dir / (nested ? "km/include/leaf.inc.gz" : "km/include/leaf.inc");
        dir.write(leaf, nested ? testutil::gzipped(text) : text);
        const std::string deeper =
            dir.write("km/include/deeper.inc", "keycode 6 = six\nkeycode 7 = nosuch6\n");
        RecordingParser reader;
        EXPECT_TRUE(reader.parseFile(mid));

        // One reading of the leaf: the deeper file twice, then its own two.
        std::vector<std::string> once;
        if (nested)
            once.assign(2, warning(deeper, 2, "symbol could not be parsed: nosuch6"));
        once.push_back(warning(leaf, 4, "symbol could not be parsed: nosuch"));
        const std::vector<std::string> warnings = reader.warnings();
        ASSERT_EQ(warnings.size(), 2 * (once.size() + 1));
        const auto half = static_cast<std::ptrdiff_t>(once.size() + 1);
        EXPECT_TRUE(std::equal(once.begin(), once.end(), warnings.begin()));
        // The lock's warning, once for each reading.
        EXPECT_EQ(warnings[once.size()],
                  warning(leaf, 5, "Shift_Lock read as Caps_Lock: no shift lock in a zefmap"));
        EXPECT_TRUE(std::equal(warnings.begin(), warnings.begin() + half, warnings.begin() + half));

        ASSERT_EQ(reader.parser.keycompose().size(), 2u);
        EXPECT_EQ(reader.parser.keycompose()[1].result, 'c');
        ASSERT_EQ(reader.parser.unknownLineCount(), 2u);
        for (const auto &line : reader.parser.unknownLines()) {
            EXPECT_EQ(line.file, leaf);
            EXPECT_EQ(line.line, 3);
            EXPECT_EQ(line.text, "what is this");
        }
        std::vector<std::string> read = {mid};
        for (int copy = 0; copy < 2; ++copy) {
            read.push_back(leaf);
            if (nested)
                read.insert(read.end(), 2, deeper);
        }
        EXPECT_EQ(reader.parser.filesRead(), read);
    }
}

TEST(Include, AFileThatIncludesItselfIsNotEnteredAgain)
{
    TempDir dir;
    // The include names the file with its .kmap ending, so it leads back to the very file being
    // read. The second entry is refused with a warning, and what was stored before it stays.
    const auto keymap = dir.write("self.kmap", "keycode 2 = two\ninclude self.kmap\n");
    RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(keymap));
    EXPECT_EQ(reader.warnings(), (std::vector<std::string>{
                                     warning(keymap, 2, "keymap include is already being read")}));
}

TEST(Include, ACycleOfTwoFilesIsBroken)
{
    TempDir dir;
    const auto first = dir.write("first.kmap", "include second\nkeycode 2 = two\n");
    const auto second = dir.write("second.inc", "include first.kmap\nkeycode 3 = three\n");
    RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(first));
    EXPECT_EQ(plainCharacter(reader.parser, 3), '3');
    // The warning belongs to the include line that closes the circle, which is in second.inc, not
    // to the line in first.kmap that began it. After the refusal second.inc is read on, so keycode
    // 3 is stored.
    EXPECT_EQ(reader.warnings(),
              (std::vector<std::string>{
                  warning(dir / "second.inc", 1, "keymap include is already being read")}));
    (void)second;
}

TEST(Include, NestingDeeperThan64LevelsIsNotEntered)
{
    TempDir dir;
    // level0.kmap includes level1.inc, which includes level2.inc, and so on.
    const auto keymap = dir.write("level0.kmap", "include level1\n");
    // Each include stands before the keycode line of its file, so level 64 stores its key first
    // and level 1 stores its key last. That the last record is nevertheless 64 rests on the table
    // being kept in scan code order.
    for (int i = 1; i <= 70; ++i)
        dir.write("level" + std::to_string(i) + ".inc", "include level" + std::to_string(i + 1) +
                                                            "\nkeycode " + std::to_string(i) +
                                                            " = a\n");
    RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(keymap));
    // Levels 1 to 64 are read; level 65 is refused where level 64 includes it.
    EXPECT_EQ(reader.parser.keymap().back().keycode, 64);
    EXPECT_EQ(reader.warnings(), (std::vector<std::string>{warning(
                                     dir / "level64.inc", 1, "keymap include nesting too deep")}));
}

// Every copy found is read, so includes multiply: a file named without a
// directory finds each include twice (beside it and in the working directory),
// and so does every file it includes; two include lines of the same file do
// the same. A chain of 40 such files would mean 2 to the power of 40 reads.
// The reads of included files in a run are bounded, and the run ends.
class IncludeMultiplies : public testing::TestWithParam<bool> {};

TEST_P(IncludeMultiplies, ReadsOfIncludedFilesAreBounded)
{
    const bool fromWorkingDirectory = GetParam();
    TempDir dir;
    // The files are f0 to f39 with keycodes 1 to 40, and f39 includes an f40 that does not exist.
    // The keycode line comes before the include, so the first way down the chain has stored all 40
    // keys before any branch is repeated.
    for (int i = 0; i < 40; ++i) {
        const std::string next = "include f" + std::to_string(i + 1) + "\n";
        dir.write("f" + std::to_string(i) + ".inc", "keycode " + std::to_string(i + 1) +
                                                        " = one\n" + next +
                                                        (fromWorkingDirectory ? "" : next));
    }
    RecordingParser reader;
    if (fromWorkingDirectory) {
        // The bare name f0.inc resolves against the working directory, so the parse has to run
        // inside this block. The other branch names the file with its directory, where each
        // include is found once and the doubling comes from the two include lines.
        testutil::WorkingDirectory cwd(dir.path());
        EXPECT_TRUE(reader.parseFile("f0.inc"));
    } else {
        EXPECT_TRUE(reader.parseFile(dir / "f0.inc"));
    }
    // The reads go depth first, so the first path reaches the end of the chain.
    EXPECT_EQ(reader.parser.keymap().size(), 40u);
    const auto warnings = reader.warnings();
    // Each read of f39 warns about the absent f40, so the number of warnings grows with the number
    // of reads. Staying under 12288 shows that the doubling was cut short.
    EXPECT_LT(warnings.size(), 3u * 4096);
    EXPECT_NE(std::find_if(warnings.begin(), warnings.end(),
                           [](const std::string &w) {
                               // Where the limit is reached is left open, so just the end of the
                               // message is compared.
                               return w.ends_with(": too many keymap includes read");
                           }),
              warnings.end());
}

INSTANTIATE_TEST_SUITE_P(Shapes, IncludeMultiplies, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) {
                             // GoogleTest puts this into the test's name, which may hold letters,
                             // digits and underscores and must be unique within the suite.
                             return info.param ? "EachFoundTwice" : "TwoIncludeLines";
                         });

TEST(Include, AbsoluteNameIsUsedAsItIs)
{
    TempDir dir;
    // The returned path goes into the include line as it is; it already ends in .inc, so nothing
    // is added to it.
    const auto common = dir.write("elsewhere/common.inc", "compose 'a' 'b' to 'c'\n");
    const auto keymap = dir.write("maps/us.kmap", "keycode 2 = two\ninclude " + common + "\n");
    RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(keymap));
    // Each directory of the search yields the same absolute path, and each copy is read.
    EXPECT_EQ(reader.parser.keycompose().size(), 2u);
}

// The working directory is the last place searched, so a file named without
// a directory finds its include twice: once beside it, once there.
TEST(IncludeRun, ReadsTheCopyInTheWorkingDirectoryTwiceWhenNamedWithoutDirectory)
{
    TempDir dir;
    dir.write("us.kmap", "keycode 2 = two\ninclude common\n");
    dir.write("common.inc", "compose 'a' 'b' to 'c'\nkeycode 3 = nosuch\n");
    const auto result = testutil::runZefconv({"--header", "us.kmap", "out.h"}, dir.path().string());
    EXPECT_EQ(result.exitCode, 0);
    // The program reports its working directory with symbolic links resolved, while the temporary
    // directory may have been reached through one, so the expected path is made canonical first.
    const std::string cwd = std::filesystem::canonical(dir.path()).string();
    // The copy beside the keymap is named with "./" and the one from the working directory with
    // its full path, in that order. Both are the same file, so its one bad symbol counts twice in
    // the summary, yet the exit code stays 0.
    EXPECT_EQ(result.err,
              warning("./common.inc", 2, "symbol could not be parsed: nosuch") + "\n" +
                  warning(cwd + "/common.inc", 2, "symbol could not be parsed: nosuch") +
                  "\n\nParsing the specified keymap(s) produced 2 warning(s).\n"
                  "Your generated zefmap might not be complete.\n");
    const auto header = testutil::readFile(dir / "out.h");
    // These are the codes of 'a', 'b' and 'c'. Finding the row twice in succession shows that
    // equal compose rules are written as often as they were read, not merged.
    const std::string rule = "    { 0x0061, 0x0062, 0x0063 },\n";
    EXPECT_NE(header.find(rule + rule), std::string::npos);
}

TEST(IncludeRun, RelativeNamesFromAnotherWorkingDirectory)
{
    TempDir dir;
    dir.write("km/i386/qwerty/us.kmap", "include qwerty-layout\n");
    dir.write("km/i386/include/qwerty-layout.inc", "keycode 2 = nosuch\nkeycode 3 = three\n");
    const auto result =
        testutil::runZefconv({"km/i386/qwerty/us.kmap", "out.zefmap"}, dir.path().string());
    // The error output also holds a summary after the warnings, so just its first line is
    // compared. The path in it stays relative to the working directory, as the keymap was named.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(
        result.err.substr(0, result.err.find('\n')),
        warning("km/i386/include/qwerty-layout.inc", 1, "symbol could not be parsed: nosuch"));
}

// Distributions install their trees compressed: an include that does not open
// under its name opens as the same name with .gz in the same directory.
struct CompressedIncludeCase {
    // Also used as the suffix of the test's name, so it must be a valid and unique one.
    const char *name;
    std::vector<std::pair<std::string, std::string>> files; // beside the keymap, in km/i386/include
    std::string characters; // plain characters of scan codes 2 and 3
    std::vector<std::string> warnings;

    friend void PrintTo(const CompressedIncludeCase &c, std::ostream *os) { *os << c.name; }
};

class CompressedInclude : public testing::TestWithParam<CompressedIncludeCase> {};

TEST_P(CompressedInclude, IsFoundAndRead)
{
    TempDir dir;
    const auto keymap =
        dir.write("km/i386/qwertz/de.kmap.gz", testutil::gzipped("include \"qwertz-layout\"\n"));
    // The text in a case is always written uncompressed; the ending of the name decides whether it
    // is compressed before it goes to disk.
    for (const auto &[name, text] : GetParam().files)
        dir.write(name, name.ends_with(".gz") ? testutil::gzipped(text) : text);
    RecordingParser reader;
    // The parse is expected to succeed just when the case stores at least one key, since a run
    // that stores none returns false.
    EXPECT_EQ(reader.parseFile(keymap), !GetParam().characters.empty());
    std::string characters;
    // Characters are joined in scan code order and a missing key adds nothing: "1" means keycode 2
    // alone was stored, "12" means both were.
    for (std::uint16_t key : {2, 3})
        if (const char c = plainCharacter(reader.parser, key))
            characters += c;
    EXPECT_EQ(characters, GetParam().characters);
    std::vector<std::string> expected;
    for (const auto &w : GetParam().warnings)
        expected.push_back(w.starts_with("line 1:") ? "Warning: keymap file '" + keymap + "', " + w
                                                    : "Warning: keymap file '" + dir / w);
    EXPECT_EQ(reader.warnings(), expected);
}

// The two forms of a file define different keys, so the result tells which was read: in BothForms
// a read of the compressed copy would turn "1" into "12". In OnlyCompressed the warning names the
// .gz path that was really opened, and its line number counts lines of the unpacked text.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompressedInclude,
    testing::Values(
        CompressedIncludeCase{
            "OnlyCompressed",
            {{"km/i386/include/qwertz-layout.inc.gz", "keycode 2 = one\nkeycode 3 = bad\n"}},
            "1",
            {"km/i386/include/qwertz-layout.inc.gz', line 2: "
             "symbol could not be parsed: bad"}},
        // Where both are, only the plain file is read.
        CompressedIncludeCase{"BothForms",
                              {{"km/i386/include/qwertz-layout.inc", "keycode 2 = one\n"},
                               {"km/i386/include/qwertz-layout.inc.gz", "keycode 3 = two\n"}},
                              "1",
                              {}},
        // Each directory of the search has its own choice: a compressed copy
        // beside the keymap and a plain one in the include directory.
        CompressedIncludeCase{"EachDirectory",
                              {{"km/i386/qwertz/qwertz-layout.inc.gz", "keycode 2 = one\n"},
                               {"km/i386/include/qwertz-layout.inc", "keycode 3 = two\n"}},
                              "12",
                              {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Include, AnIncludedFileThatIsNoRegularFileIsPassedOver)
{
    TempDir dir;
    const auto keymap = dir.write("maps/us.kmap", "include zero\ninclude fifo\ninclude null\n"
                                                  "keycode 2 = one\n");
    // /dev/zero never reaches an end, so reading it as a keymap would not finish.
    fs::create_symlink("/dev/zero", dir / "maps/zero.inc");
    fs::create_symlink("/dev/null", dir / "maps/null.inc");
    // Opening a fifo for reading normally blocks until a writer appears, and none ever does here,
    // so a reader that opened it like a file would hang the test.
    ASSERT_EQ(mkfifo((dir / "maps/fifo.inc").c_str(), 0600), 0); // no writer
    // Where such a name stands, its compressed copy is still looked for.
    dir.write("maps/null.inc.gz", testutil::gzipped("keycode 3 = two\n"));
    RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(keymap));
    EXPECT_EQ(plainCharacter(reader.parser, 2), '1');
    EXPECT_EQ(plainCharacter(reader.parser, 3), '2');
    // The include of null is missing from this list because its compressed copy was read in its
    // place, which is also where keycode 3 comes from. Passing over the other two does not stop
    // the keymap: keycode 2 on the last line is stored.
    EXPECT_EQ(reader.warnings(),
              (std::vector<std::string>{warning(keymap, 1, "could not locate keymap include"),
                                        warning(keymap, 2, "could not locate keymap include")}));
}

// A damaged stream ends the reading of the file after what it gave: the
// warning names the last line read, or no line where none could be read.
TEST(Include, ADamagedCompressedIncludeEndsWithAWarning)
{
    TempDir dir;
    const auto keymap = dir.write("maps/us.kmap", "include x\nkeycode 3 = two\n");
    std::string cut = testutil::gzipped("keycode 2 = one\nkeycode 4 = four\n");
    cut.resize(cut.size() - 4); // the stream's length is cut off
    const std::string included = dir / "maps/x.inc.gz";
    const std::string readError = "could not read the rest of the keymap file";
    const struct {
        std::string bytes;
        char key2; // what the included file gave scan code 2
        std::vector<std::string> warnings;
    } cases[] = {
        {cut, '1', {warning(included, 2, readError)}},
        // The magic, then an unknown compression method: not one line read.
        {std::string("\x1f\x8b\x07\x00", 4) + "keycode 2 = one\n",
         0,
         {"Warning: keymap file '" + included + "': " + readError,
          warning(keymap, 1, "could not parse keymap include")}},
    };
    for (const auto &c : cases) {
        dir.write("maps/x.inc.gz", c.bytes);
        RecordingParser reader;
        EXPECT_TRUE(reader.parseFile(keymap));
        EXPECT_EQ(plainCharacter(reader.parser, 2), c.key2);
        EXPECT_EQ(plainCharacter(reader.parser, 3), '2');
        EXPECT_EQ(reader.warnings(), c.warnings);
    }
}
