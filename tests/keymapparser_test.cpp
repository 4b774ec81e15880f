// The keymap reader: keymaps columns, key definition lines, the table and its
// warnings.
#include "parserpeer.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace ZefKeyboardMap;
using testutil::ParsedText;

namespace {

// Prints the scan code in decimal and every other field in hexadecimal, so Shift plus the "A" of
// key 30 reads "30/01 0041 00000041 00 0000": scan code/combination, character, key code, flags,
// special. The expected rows in the tests below depend on this exact order and these widths.
std::string describe(const Mapping &m)
{
    char text[64];
    // printf reads %u and %x as unsigned int, so each field is widened first; the braces make the
    // compiler refuse a field type that would not fit.
    std::snprintf(text, sizeof text, "%u/%02x %04x %08x %02x %04x", unsigned{m.keycode},
                  unsigned{m.modifiers}, unsigned{m.unicode}, unsigned{m.zefcode},
                  unsigned{m.flags}, unsigned{m.special});
    return text;
}

// Keeps the order of the table, so comparing the result with a list of rows checks the sorting as
// well as the contents.
std::vector<std::string> describe(const std::vector<Mapping> &keymap)
{
    std::vector<std::string> out;
    for (const auto &m : keymap)
        out.push_back(describe(m));
    return out;
}

// "modifiers=character" for each mapping of one scan code, in table order.
std::string columns(const std::vector<Mapping> &keymap)
{
    std::string out;
    for (const auto &m : keymap) {
        if (!out.empty())
            out += ' ';
        // The cast keeps a single byte, which is enough for the letters a to t used here. The
        // combination is decimal, unlike in describe(), and the scan code is left out, so the text
        // is only clear for the mappings of one key.
        out += std::to_string(m.modifiers) + "=" + static_cast<char>(m.unicode);
    }
    return out;
}

} // namespace

struct KeymapsCase {
    std::string keymaps; // the keymaps line
    std::string stored;  // what a line of the letters a..t then stores
    std::vector<std::string> warnings;
    // googletest finds this by argument-dependent lookup and shows the keymaps line as the
    // parameter of a failing case.
    friend void PrintTo(const KeymapsCase &c, std::ostream *os) { *os << c.keymaps; }
};

class KeymapsLine : public testing::TestWithParam<KeymapsCase> {};

TEST_P(KeymapsLine, ChoosesColumns)
{
    const auto &c = GetParam();
    // Twenty different letters show which column each symbol went to. With fewer than twenty
    // columns the surplus draws one warning, however many symbols are left over.
    ParsedText parsed(c.keymaps + "\nkeycode 2 = a b c d e f g h i j k l m n o p q r s t\n");
    EXPECT_EQ(columns(parsed.keymap()), c.stored);
    EXPECT_EQ(parsed.warnings(), c.warnings);
}

// Columns are filled in ascending order, not as written: "12,0-2" gives a, b, c to 0, 1, 2 and d
// to 12. "0-2,4-5,8,12" makes seven columns, so a to g are stored and h draws the warning. An
// invalid range keeps the columns before it, as "0-2,300" shows. An empty item counts as 0, "010"
// is decimal ten, and text after a blank is ignored. "Keymaps" with a capital is not the keyword,
// so the default columns stay and hold all twenty letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeymapsLine,
    testing::Values(
        KeymapsCase{"keymaps 0-2,4-5,8,12",
                    "0=a 1=b 2=c 4=d 5=e 8=f 12=g",
                    {"line 2: more symbols than keymaps columns"}},
        KeymapsCase{
            "keymaps 12,0-2", "0=a 1=b 2=c 12=d", {"line 2: more symbols than keymaps columns"}},
        KeymapsCase{
            "keymaps 0-2,300",
            "0=a 1=b 2=c",
            {"line 1: keymaps has an invalid range", "line 2: more symbols than keymaps columns"}},
        KeymapsCase{
            "keymaps 2-1",
            "",
            {"line 1: keymaps has an invalid range", "line 2: more symbols than keymaps columns"}},
        KeymapsCase{"keymaps -1", "1=a", {"line 2: more symbols than keymaps columns"}},
        KeymapsCase{
            "keymaps 3-",
            "",
            {"line 1: keymaps has an invalid range", "line 2: more symbols than keymaps columns"}},
        // Equal columns stay: the second symbol overwrites the first.
        KeymapsCase{"keymaps 0,,1", "0=b 1=c", {"line 2: more symbols than keymaps columns"}},
        KeymapsCase{"keymaps abc", "0=a", {"line 2: more symbols than keymaps columns"}},
        KeymapsCase{"keymaps 010", "10=a", {"line 2: more symbols than keymaps columns"}},
        KeymapsCase{"keymaps 0-1 4", "0=a 1=b", {"line 2: more symbols than keymaps columns"}},
        KeymapsCase{"keymaps",
                    "",
                    {"line 1: keymaps with more than one argument",
                     "line 2: more symbols than keymaps columns"}},
        // Column 256 is combination 0 again.
        KeymapsCase{"keymaps 255-256", "0=b 255=a", {"line 2: more symbols than keymaps columns"}},
        KeymapsCase{"keymaps 0-25",
                    std::string("0=a 1=b 2=c 3=d 4=e 5=f 6=g 7=h 8=i 9=j 10=k ") +
                        "11=l 12=m 13=n 14=o 15=p 16=q 17=r 18=s 19=t",
                    {}},
        KeymapsCase{"Keymaps 1",
                    std::string("0=a 1=b 2=c 3=d 4=e 5=f 6=g 7=h 8=i 9=j 10=k ") +
                        "11=l 12=m 13=n 14=o 15=p 16=q 17=r 18=s 19=t",
                    {}}));

TEST(KeyLine, ColumnsAndSingleSymbolRule)
{
    // Key 3 has a lone symbol that is no letter, so only combination 0 is stored. Key 4 shows that
    // a lone symbol goes to combination 0 even when the only column is 1. Key 5 has column 0
    // twice, so exclam (0x21) replaces one (0x31) there.
    ParsedText parsed("keycode 2 = one exclam\n"
                      "keycode 3 = two\n"
                      "keymaps 1\n"
                      "keycode 4 = exclam\n"
                      "keymaps 0,0\n"
                      "keycode 5 = one exclam\n");
    EXPECT_TRUE(parsed.result);
    EXPECT_EQ(describe(parsed.keymap()), (std::vector<std::string>{
                                             "2/00 0031 00000031 00 0000",
                                             "2/01 0021 00000021 00 0000",
                                             "3/00 0032 00000032 00 0000",
                                             "4/00 0021 00000021 00 0000",
                                             "5/00 0021 00000021 00 0000",
                                         }));
    EXPECT_TRUE(parsed.warnings().empty());
}

TEST(KeyLine, LoneLetterStandsForTheWholeKey)
{
    ParsedText lower("keycode 30 = +a\n");
    std::vector<std::string> expected;
    // The key code stays 0x41 for both cases of the letter; only the character changes.
    // Combinations containing 4 (Control) add 0x04000000 and those containing 8 add 0x08000000, so
    // 0x0c carries 0x0c000041. Shift gives the capital only in rows 01 and 03, where neither of
    // those bits is set.
    const char *lowerRows[16] = {
        "30/00 0061 00000041", "30/01 0041 00000041", "30/02 0061 00000041", "30/03 0041 00000041",
        "30/04 0061 04000041", "30/05 0061 04000041", "30/06 0061 04000041", "30/07 0061 04000041",
        "30/08 0061 08000041", "30/09 0061 08000041", "30/0a 0061 08000041", "30/0b 0061 08000041",
        "30/0c 0061 0c000041", "30/0d 0061 0c000041", "30/0e 0061 0c000041", "30/0f 0061 0c000041"};
    // Flags 02 are the same in all sixteen rows, so they are appended here instead of being
    // repeated in the list.
    for (const char *row : lowerRows)
        expected.push_back(std::string(row) + " 02 0000");
    EXPECT_EQ(describe(lower.keymap()), expected);

    // An upper-case letter swaps the cases; Control keeps the lower case.
    ParsedText upper("keycode 30 = A\n");
    std::string unicodes;
    for (const auto &m : upper.keymap())
        unicodes += static_cast<char>(m.unicode);
    // The position in the string is the combination: 0 to 3 alternate "AaAa", 4 to 7 are lower
    // case because of Control, 8 to 11 keep the capital whatever Shift says, and 12 to 15 contain
    // Control again.
    EXPECT_EQ(unicodes, "AaAaaaaaAAAAaaaa");
}

TEST(KeyLine, PrefixWordsStoreOneCombination)
{
    // The words are combined as bits: shift 1, altgr 2, control 4, shiftl 0x10, so "altgr control"
    // is 06 and "SHIFT shiftl" is 11, in either case of letters. "plain" adds nothing. An unknown
    // word warns and adds nothing, yet its key is still stored. With a prefix a lone letter does
    // not spread over the whole key.
    ParsedText parsed("shift keycode 30 = A\n"
                      "plain keycode 31 = s\n"
                      "altgr control keycode 32 = d\n"
                      "foo keycode 33 = f\n"
                      "SHIFT shiftl keycode 34 = g\n");
    EXPECT_EQ(describe(parsed.keymap()), (std::vector<std::string>{
                                             "30/01 0041 00000041 00 0000",
                                             "31/00 0073 00000053 00 0000",
                                             "32/06 0064 00000044 00 0000",
                                             "33/00 0066 00000046 00 0000",
                                             "34/11 0067 00000047 00 0000",
                                         }));
    EXPECT_EQ(parsed.warnings(),
              (std::vector<std::string>{"line 4: unknown modifier prefix for keycode"}));
}

TEST(KeyLine, SymbolsThatStoreNothing)
{
    // An unknown symbol ends its line, so the b after nosuchkey is not stored, but the next line
    // is read. VoidSymbol stores nothing yet uses up its column: d lands on combination 2, not 1.
    // U+ffff stores nothing and gives no warning.
    ParsedText parsed("keycode 30 = a nosuchkey b\n"
                      "keycode 31 = s VoidSymbol d\n"
                      "keycode 32 = U+ffff\n");
    EXPECT_EQ(describe(parsed.keymap()), (std::vector<std::string>{
                                             "30/00 0061 00000041 00 0000",
                                             "31/00 0073 00000053 00 0000",
                                             "31/02 0064 00000044 00 0000",
                                         }));
    EXPECT_EQ(parsed.warnings(),
              (std::vector<std::string>{"line 1: symbol could not be parsed: nosuchkey"}));
}

TEST(KeyLine, LinesWithoutTheShapeArePassedOver)
{
    ParsedText parsed("string F1 = \"x\"\n"
                      "keycode 30 =\n"
                      "keycode 30 a\n"
                      "keycode 30 - a\n"
                      "alt_is_meta\n"
                      "strings as usual\n"
                      "keycode 31 = s\n");
    // All sixteen mappings come from the lone letter on the last line, which also proves that the
    // lines before it did not end the reading.
    EXPECT_EQ(parsed.keymap().size(), 16u);
    EXPECT_TRUE(parsed.warnings().empty());
}

struct EndingCase {
    std::string line;
    std::string warning;
    friend void PrintTo(const EndingCase &c, std::ostream *os) { *os << c.line; }
};

class EndsReading : public testing::TestWithParam<EndingCase> {};

// These lines end the reading of the file: what came before stays, nothing after is read.
TEST_P(EndsReading, KeepsEarlierLinesOnly)
{
    // Key 2 must survive and key 3 must be absent; if reading went on, key 3 would appear in the
    // table.
    ParsedText parsed("keycode 2 = one\n" + GetParam().line + "\nkeycode 3 = two\nnot even read\n");
    EXPECT_EQ(describe(parsed.keymap()), (std::vector<std::string>{"2/00 0031 00000031 00 0000"}));
    EXPECT_EQ(parsed.warnings(), (std::vector<std::string>{"line 2: " + GetParam().warning}));
}

// 768 and 0x300 are the first number above 0x2ff. "0x" has no digits, and 08 is octal with a digit
// that octal lacks. 65566 is 65536 + 30 and -65506 is 30 - 65536, so both would turn into key 30
// if cut to 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndsReading,
    testing::Values(EndingCase{"keycode 800 = a", "keycode out of range [0..0x2ff]"},
                    EndingCase{"keycode 0 = a", "keycode out of range [0..0x2ff]"},
                    EndingCase{"keycode -1 = a", "keycode out of range [0..0x2ff]"},
                    EndingCase{"keycode 0x300 = a", "keycode out of range [0..0x2ff]"},
                    EndingCase{"keycode 0x = a", "keycode out of range [0..0x2ff]"},
                    EndingCase{"keycode 08 = a", "keycode out of range [0..0x2ff]"},
                    EndingCase{"keycode 0x10000 = a", "keycode out of range [0..0x2ff]"},
                    EndingCase{"keycode 768 = a", "keycode out of range [0..0x2ff]"},
                    // Beyond 16 bits: never the scan code of its low bits (30).
                    EndingCase{"keycode 65566 = a", "keycode out of range [0..0x2ff]"},
                    EndingCase{"keycode -65506 = a", "keycode out of range [0..0x2ff]"},
                    EndingCase{"shift keycode 30 = A B",
                               "line has modifiers, but more than one keycode"}));

// Scan codes as kbd reads them: hexadecimal after 0x, octal after a leading 0.
TEST(KeyLine, ScanCodesInHexadecimalAndOctal)
{
    ParsedText parsed("keycode 0x1f = one\nkeycode 0X2F = two\nkeycode 010 = three\n"
                      "keycode 0x2ff = four\n");
    // 010 is octal and gives key 8, which therefore comes first although it was defined third;
    // 0x1f is 31, 0X2F is 47 and 0x2ff is 767, the highest scan code accepted.
    EXPECT_EQ(describe(parsed.keymap()), (std::vector<std::string>{
                                             "8/00 0033 00000033 00 0000",
                                             "31/00 0031 00000031 00 0000",
                                             "47/00 0032 00000032 00 0000",
                                             "767/00 0034 00000034 00 0000",
                                         }));
    EXPECT_TRUE(parsed.warnings().empty());
}

TEST(KeyLine, ScanCodeIsTheWholeNumber)
{
    // The last line ends the reading, but the two keys before it stay. A plus sign in front of the
    // number is accepted.
    ParsedText parsed("keycode 767 = two\nkeycode +5 = three\nkeycode 65566 = one\n");
    EXPECT_EQ(describe(parsed.keymap()), (std::vector<std::string>{
                                             "5/00 0033 00000033 00 0000",
                                             "767/00 0032 00000032 00 0000",
                                         }));
    EXPECT_EQ(parsed.warnings(),
              (std::vector<std::string>{"line 3: keycode out of range [0..0x2ff]"}));
}

TEST(KeyLine, PrefixWarningsComeBeforeTheEnd)
{
    // Prefix words are judged before the symbols are counted, so both warnings appear, in this
    // order. The unknown word still makes this a line with modifiers, which may have only one
    // symbol.
    ParsedText parsed("keycode 2 = one\nbogus keycode 30 = a b\n");
    EXPECT_EQ(parsed.warnings(),
              (std::vector<std::string>{"line 2: unknown modifier prefix for keycode",
                                        "line 2: line has modifiers, but more than one keycode"}));
}

TEST(Table, LaterDefinitionReplacesEarlierAndOrderIsByKeyThenCombination)
{
    testutil::TempDir dir;
    const auto first = dir.write("first.kmap", "keycode 40 = one exclam\nkeycode 2 = a\n");
    const auto second = dir.write("second.kmap", "keycode 40 = two at\nshift keycode 1 = b\n");
    testutil::RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(first));
    EXPECT_TRUE(reader.parseFile(second));
    const auto &keymap = reader.parser.keymap();
    // One mapping for the prefixed key 1, sixteen for the lone letter on key 2, and two for key
    // 40, whose records from the second file replace the first file's instead of adding to them.
    // Key 40 therefore starts at index 1 + 16 = 17.
    ASSERT_EQ(keymap.size(), 1u + 16u + 2u);
    EXPECT_EQ(describe(keymap.front()), "1/01 0062 00000042 00 0000");
    EXPECT_EQ(describe(keymap[17]), "40/00 0032 00000032 00 0000");
    EXPECT_EQ(describe(keymap[18]), "40/01 0040 00000040 00 0000");
    EXPECT_TRUE(std::is_sorted(keymap.begin(), keymap.end()));
}

TEST(Table, ResultReflectsTheWholeRun)
{
    testutil::TempDir dir;
    const auto empty = dir.write("empty.kmap", "# nothing here\n");
    const auto keys = dir.write("keys.kmap", "keycode 2 = one\n");
    {
        testutil::RecordingParser reader;
        EXPECT_FALSE(reader.parseFile(empty));
        EXPECT_TRUE(reader.parseFile(keys));
        // The same empty file that failed above now succeeds, because the table still holds the
        // key from the file before it.
        EXPECT_TRUE(reader.parseFile(empty));
    }
    {
        // Warnings alone do not fail a read; an empty table does.
        testutil::RecordingParser reader;
        // The only symbol is unknown, so the table of this new reader stays empty.
        EXPECT_FALSE(reader.parseFile(dir.write("bad.kmap", "keycode 2 = nosuch\n")));
        EXPECT_EQ(reader.parser.parseWarningCount(), 1);
    }
}

TEST(Warnings, FormatNamesFileAndLineAndKeepsEveryByte)
{
    testutil::TempDir dir;
    // The length is given because a string built from the literal alone would stop at the zero
    // byte: three letters, the zero and three more make 7.
    const std::string token("bad\0key", 7);
    const auto path = dir.write("w.kmap", "\n# comment\nkeycode 2 = one " + token + "\nkeymaps\n");
    testutil::RecordingParser reader;
    reader.parseFile(path);
    EXPECT_EQ(reader.log, "Warning: keymap file '" + path +
                              "', line 3: symbol could not be parsed: " + token +
                              "\nWarning: keymap file '" + path +
                              "', line 4: keymaps with more than one argument\n");
    EXPECT_EQ(reader.parser.parseWarningCount(), 2);
}
