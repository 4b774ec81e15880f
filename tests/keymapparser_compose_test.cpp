// Compose lines and the character set their characters are decoded in.
#include "testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZefKeyboardMap;
using testutil::ParsedText;

namespace {

// Turns each compose rule into one line of text, so that expected values can be written as plain
// strings and a failed comparison shows readable code points. A rule of '^' and 'a' giving U+00E2
// becomes "005e 0061 00e2", in the order first, second, result. Order and repeats are kept, and an
// empty list gives an empty vector.
std::vector<std::string> rules(const std::vector<Composing> &compose)
{
    std::vector<std::string> out;
    // Room for three 32-bit values: %04x pads to four digits but does not cut longer ones, so the
    // longest text is 8 + 1 + 8 + 1 + 8 characters and the terminator, 27 bytes.
    char text[32];
    for (const auto &c : compose) {
        // The braces refuse a narrowing conversion, so this stops compiling if a field becomes
        // signed or wider than unsigned, rather than printing a changed value.
        std::snprintf(text, sizeof text, "%04x %04x %04x", unsigned{c.first}, unsigned{c.second},
                      unsigned{c.result});
        out.push_back(text);
    }
    return out;
}

} // namespace

struct ComposeCase {
    std::string line;
    std::vector<std::string> rules;
    // Compared in full and in order. Not exclusive with rules: a line can be accepted and still
    // warn, as 0342 does.
    std::vector<std::string> warnings;
    // GoogleTest finds this by argument-dependent lookup and names a failing case by its compose
    // line.
    friend void PrintTo(const ComposeCase &c, std::ostream *os) { *os << c.line; }
};

class ComposeLine : public testing::TestWithParam<ComposeCase> {};

// Latin-1, the character set of a file without a charset line.
TEST_P(ComposeLine, GivesRuleOrWarnings)
{
    ParsedText parsed("keycode 2 = one\n" + GetParam().line + "\n");
    EXPECT_EQ(rules(parsed.compose()), GetParam().rules);
    EXPECT_EQ(parsed.warnings(), GetParam().warnings);
}

// Plain numbers are tried as decimal first, leading zeros included: 0136 is 136, hence 0088,
// although its octal value would be 005e. 0342 exceeds 255 in decimal and so ends up as octal 226,
// 00e2. 256 fits neither way and is refused. A space has to be written as 32, since a quoted blank
// makes the line non-standard. A refused line adds no rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeLine,
    testing::Values(
        ComposeCase{"compose '^' 'a' to '\xe2'", {"005e 0061 00e2"}, {}},
        ComposeCase{"compose 94 97 to 226", {"005e 0061 00e2"}, {}},
        ComposeCase{"compose +94 097 to 255", {"005e 0061 00ff"}, {}},
        ComposeCase{"compose '\\'' 'e' to '\xe9'", {"0027 0065 00e9"}, {}},
        ComposeCase{"compose ''' 'e' to '\xe9'", {"0027 0065 00e9"}, {}},
        ComposeCase{"compose 0136 'a' to '\xe2'", {"0088 0061 00e2"}, {}},
        ComposeCase{"compose '^' 32 to '^'", {"005e 0020 005e"}, {}},
        ComposeCase{"compose '#' '\"' to 1", {"0023 0022 0001"}, {}},
        // Where the forms above refuse a token, it is read as a keysym: a
        // name, or a number in kbd's forms (a byte of the character set, or
        // an action code's name), for its character.
        ComposeCase{"compose 0x5e 'a' to '\xe2'", {"005e 0061 00e2"}, {}},
        ComposeCase{"compose '^' 's' to scaron", {"005e 0073 0161"}, {}},
        ComposeCase{"compose '^' 'a' to acircumflex", {"005e 0061 00e2"}, {}},
        ComposeCase{"compose dead_grave 'a' to U+00e0", {"0060 0061 00e0"}, {}},
        ComposeCase{"compose '\'' 'z' to +zacute", {"0027 007a 017a"}, {}},
        ComposeCase{"compose 'a' b to 'c'", {"0061 0062 0063"}, {}},
        ComposeCase{"compose x y to z", {"0078 0079 007a"}, {}},
        // 0342 is no byte as a decimal number, so kbd's octal reading holds.
        ComposeCase{"compose '^' 'a' to 0342",
                    {"005e 0061 00e2"},
                    {"line 2: 8-bit keysym numbers read as iso-8859-1 (no charset line)"}},
        ComposeCase{
            "compose '^' 'a' to F1", {}, {"line 2: could not parse resulting compose symbol"}},
        ComposeCase{
            "compose nosuchname 'a' to 'b'", {}, {"line 2: could not parse first compose symbol"}},
        ComposeCase{
            "compose 256 'a' to '\xe2'", {}, {"line 2: could not parse first compose symbol"}},
        ComposeCase{"compose 0 'a' to 'b'", {}, {"line 2: could not parse first compose symbol"}},
        ComposeCase{"compose -1 'a' to 'b'", {}, {"line 2: could not parse first compose symbol"}},
        ComposeCase{
            "compose 'ab' 'c' to 'd'", {}, {"line 2: could not parse first compose symbol"}},
        ComposeCase{
            "compose x y to nosuchname", {}, {"line 2: could not parse resulting compose symbol"}},
        ComposeCase{"compose '^' 'a' '\xe2'", {}, {"line 2: non-standard compose line"}},
        ComposeCase{"compose '^' 'a' TO '\xe2'", {}, {"line 2: non-standard compose line"}},
        ComposeCase{"compose '^' ' ' to '^'", {}, {"line 2: non-standard compose line"}},
        ComposeCase{"compose '^' 'a' to '\xe2' extra", {}, {"line 2: non-standard compose line"}}));

// kbd's usual rules, in kbd's order, for Latin-1 only.
TEST(Compose, AsUsualAppendsTheUsualRules)
{
    for (const std::string line : {"compose as usual", "compose as usual for \"iso-8859-1\""}) {
        SCOPED_TRACE(line);
        ParsedText parsed("compose 'a' 'b' to 'c'\n" + line + "\nkeycode 2 = one\n");
        const std::vector<std::string> got = rules(parsed.compose());
        // One explicit rule and 68 usual ones. It has to be an ASSERT, because the lines below
        // index up to 68 and would read past the end of a shorter vector.
        ASSERT_EQ(got.size(), 69u);
        EXPECT_EQ(got[0], "0061 0062 0063");
        // The usual rules follow the one already read instead of replacing it.
        EXPECT_EQ(got[1], "0060 0041 00c0");
        EXPECT_EQ(got[68], "0069 006a 00ff");
        EXPECT_TRUE(parsed.warnings().empty());
    }
    // Three refused forms: a character set without usual rules, "for" without a name, and a word
    // too many after a name.
    ParsedText other("keycode 2 = one\n"
                     "compose as usual for \"iso-8859-2\"\n"
                     "compose as usual for\n"
                     "compose as usual for iso-8859-1 x\n");
    EXPECT_TRUE(other.compose().empty());
    // The parentheses around the vector keep the preprocessor from splitting its braced list into
    // several macro arguments.
    EXPECT_EQ(other.warnings(),
              (std::vector<std::string>{"line 2: no usual compose rules for charset: iso-8859-2",
                                        "line 3: non-standard compose line",
                                        "line 4: non-standard compose line"}));
}

TEST(Compose, RulesKeepTheirOrderAndRepeats)
{
    // The third rule repeats the first, and a key line stands between them: neither removes or
    // moves a rule.
    ParsedText parsed("compose 'a' 'b' to 'c'\nkeycode 2 = one\ncompose 'd' 'e' to 'f'\n"
                      "compose 'a' 'b' to 'c'\n");
    EXPECT_EQ(rules(parsed.compose()),
              (std::vector<std::string>{"0061 0062 0063", "0064 0065 0066", "0061 0062 0063"}));
}

TEST(Charset, NamedSetDecodesNumbersAndQuotedBytes)
{
    // A charset line holds for the lines after it until the next one. Byte 164 is U+20AC in
    // iso-8859-15, and 0xc1 is U+0430 in koi8-r; read as Latin-1 they would give 00a4 and 00c1.
    // The name may be quoted or bare.
    ParsedText parsed("keycode 2 = one\n"
                      "charset \"iso-8859-15\"\n"
                      "compose 'e' '=' to 164\n"
                      "charset koi8-r\n"
                      "compose 'a' 'b' to '\xc1'\n");
    EXPECT_EQ(rules(parsed.compose()),
              (std::vector<std::string>{"0065 003d 20ac", "0061 0062 0430"}));
    EXPECT_TRUE(parsed.warnings().empty());
}

TEST(Charset, Utf8CharactersMustBeOneByteBetweenApostrophes)
{
    ParsedText parsed("keycode 2 = one\n"
                      "charset utf-8\n"
                      "compose '^' 'e' to '\xc3\xaa'\n"
                      // A lead byte alone decodes to nothing and is held ...
                      "compose 'a' 'b' to '\xc3'\n"
                      // ... until the next character completes it.
                      "compose '\xa9' 'e' to 'x'\n"
                      // A byte that neither starts nor continues a character.
                      "compose 'a' '\xff' to 'b'\n");
    // 0xff becomes the replacement character U+FFFD and still forms a rule, without a warning.
    EXPECT_EQ(rules(parsed.compose()),
              (std::vector<std::string>{"00e9 0065 0078", "0061 fffd 0062"}));
    EXPECT_EQ(parsed.warnings(),
              (std::vector<std::string>{"line 3: could not parse resulting compose symbol",
                                        "line 4: could not parse resulting compose symbol"}));
}

TEST(Charset, ArgumentsAndUnknownNames)
{
    // A charset line without a name warns and leaves koi8-r in force, so the first 0xc1 still
    // gives 0430.
    ParsedText parsed("keycode 2 = one\n"
                      "charset koi8-r\n"
                      "charset\n"
                      "compose 'a' 'b' to '\xc1'\n"
                      "charset koi8-r cp1251\n"
                      "charset no-such-set\n"
                      "compose 'a' 'b' to '\xc1'\n");
    // The unknown name falls back to Latin-1, not to the set named before it.
    EXPECT_EQ(rules(parsed.compose()),
              (std::vector<std::string>{"0061 0062 0430", "0061 0062 00c1"}));
    EXPECT_EQ(parsed.warnings(),
              (std::vector<std::string>{"line 3: codec doesn't have exactly one argument",
                                        "line 5: codec doesn't have exactly one argument",
                                        "line 6: could not parse codec definition"}));
}

TEST(Charset, IncludedFilesHaveTheirOwn)
{
    testutil::TempDir dir;
    // The include line names "latin" without its suffix, and latin.inc is written to the same
    // directory. Both files must exist before parseFile runs.
    const auto keymap = dir.write("us.kmap", "keycode 2 = one\n"
                                             "charset koi8-r\n"
                                             "include latin\n"
                                             "compose 'a' 'b' to '\xc1'\n");
    // Starts with Latin-1 whatever the includer chose, and changes nothing for it.
    dir.write("latin.inc", "compose 'c' 'd' to '\xc1'\ncharset iso-8859-15\n");
    testutil::RecordingParser reader;
    EXPECT_TRUE(reader.parseFile(keymap));
    // Both files add to one list, the included rule first because its include line comes before
    // the other compose line. The same byte 0xc1 gives 00c1 inside latin.inc and 0430 after the
    // return to us.kmap; had the included iso-8859-15 remained in force, the second would be 00c1
    // too.
    EXPECT_EQ(rules(reader.parser.keycompose()),
              (std::vector<std::string>{"0063 0064 00c1", "0061 0062 0430"}));
}
