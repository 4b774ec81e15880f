// Writing a map back as a keymap source: the lines written for the usual
// shapes of key, the records that no line can make, and random record sets
// read back by the converter's reader into the same tables.
#include "keymapsource.h"
#include "keysyms.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace ZefKeyboardMap;

namespace {

std::string sourceOf(const std::vector<Mapping> &keymap, const std::vector<Composing> &compose,
                     std::vector<SourceProblem> *problems = nullptr)
{
    std::string text;
    auto found =
        writeKeymapSource(keymap, compose, [&text](std::string_view part) { text.append(part); });
    if (problems)
        *problems = std::move(found);
    return text;
}

// The source written for what `kmap` reads into, after its keymaps line.
std::string rewritten(const std::string &kmap)
{
    testutil::ParsedText parsed(kmap);
    EXPECT_TRUE(parsed.result);
    EXPECT_TRUE(parsed.warnings().empty());
    std::vector<SourceProblem> problems;
    const std::string text = sourceOf(parsed.keymap(), parsed.compose(), &problems);
    EXPECT_TRUE(problems.empty());
    return text.substr(text.find('\n') + 1);
}

// Reads the source back and compares the tables with what was written.
void expectReadsBack(const std::vector<Mapping> &keymap, const std::vector<Composing> &compose,
                     const std::string &source)
{
    testutil::ParsedText parsed(source);
    ASSERT_TRUE(parsed.result) << source;
    EXPECT_TRUE(parsed.warnings().empty()) << parsed.warnings().front();
    EXPECT_EQ(parsed.keymap(), keymap);
    EXPECT_EQ(parsed.compose(), compose);
}

// `count` Escape symbols, each but the last padded to `width` characters.
std::string escapes(int count, std::size_t width = 7)
{
    std::string text;
    for (int k = 0; k < count; ++k)
        text += k + 1 < count ? std::string("Escape") + std::string(width - 6, ' ') : "Escape";
    return text;
}

struct LinesCase {
    const char *what;
    std::string kmap;
    std::string lines; // after the keymaps line
};

std::ostream &operator<<(std::ostream &os, const LinesCase &c)
{
    return os << c.what;
}

class SourceLines : public testing::TestWithParam<LinesCase> {};

TEST_P(SourceLines, AsAPersonWritesThem)
{
    EXPECT_EQ(rewritten(GetParam().kmap), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SourceLines,
    testing::Values(
        LinesCase{"a letter's one-symbol line", "keymaps 0-1\nkeycode 30 = a\n",
                  "keycode  30 = a\n"},
        // The mark changes nothing on a one-symbol line: the bare letter is written.
        LinesCase{"a marked letter and a combination of its own",
                  "keymaps 0-2\nkeycode 16 = +q\naltgr keycode 16 = at\n",
                  "keycode  16 = q\naltgr keycode  16 = at\n"},
        LinesCase{"columns, with a gap",
                  "keymaps 0-2\nkeycode 3 = two VoidSymbol at\nkeycode 4 = three numbersign\n",
                  "keycode   3 = two               VoidSymbol        at\n"
                  "keycode   4 = three             numbersign\n"},
        LinesCase{"a sparse run of columns on lines of their own",
                  "keymaps 0-12\nkeycode 1 = " + escapes(13) +
                      "\nkeycode 59 = F1 F13\nalt keycode 59 = Console_1\n"
                      "control alt keycode 59 = Console_1\n",
                  "keycode   1 = " + escapes(13, 18) +
                      "\nkeycode  59 = F1                F13\nalt keycode  59 = Console_1\n"
                      "control alt keycode  59 = Console_1\n"},
        LinesCase{"a one-symbol line that is no letter", "keymaps 0-1\nkeycode 57 = space\n",
                  "keycode  57 = space\n"},
        LinesCase{"a letter in one combination only", "keymaps 0\nplain keycode 30 = a\n",
                  "plain keycode  30 = a\n"},
        LinesCase{"modifier, system and dead keys, a code point",
                  "keymaps 0-1,12\nkeycode 42 = Shift\ncontrol alt keycode 60 = Console_2\n"
                  "keycode 13 = dead_acute U+20ac\n",
                  "keycode  13 = dead_acute        U+20ac\nkeycode  42 = Shift\n"
                  "control alt keycode  60 = Console_2\n"},
        LinesCase{"a letter with the alt bit, whose usual name is a synonym",
                  "keymaps 0,8\nalt keycode 19 = Meta_R\nkeycode 19 = r\n", "keycode  19 = r\n"},
        LinesCase{"compose rules in Latin-1 and in another character set",
                  "keymaps 0\nkeycode 1 = Escape\ncompose '^' 'a' to 226\ncompose '\\'' ''' to 39\n"
                  "charset iso-8859-7\ncompose 'a' 'b' to 225\n",
                  "keycode   1 = Escape\ncompose '^' 'a' to 226  # ^ a -> \u00e2\n"
                  "compose '\\'' '\\'' to '\\''\ncharset \"iso-8859-7\"\n"
                  "compose 'a' 'b' to 225  # a b -> \u03b1\n"},
        // No single-byte set holds Greek and Cyrillic together: the set in
        // force stays, and the rule gives its characters as code points.
        LinesCase{"a compose rule beyond every single-byte character set",
                  "keymaps 0\nkeycode 1 = Escape\ncharset iso-8859-7\ncompose 'a' 'b' to 225\n"
                  "compose 'a' U+0430 to U+03b1\ncompose 'b' 'c' to 226\n",
                  "keycode   1 = Escape\ncharset \"iso-8859-7\"\n"
                  "compose 'a' 'b' to 225  # a b -> \u03b1\n"
                  "compose 'a' U+0430 to U+03b1  # a \u0430 -> \u03b1\n"
                  "compose 'b' 'c' to 226  # b c -> \u03b2\n"}));

TEST(KeymapSource, RecordsNoLineMakes)
{
    const std::vector<Mapping> keymap = {
        {30, 'a', 'A', ModPlain, 0, 0},
        {0, 'b', 'B', ModPlain, 0, 0},                // scan code 0
        {30, 'a', 'A', ModPlain, 0, 0},               // twice
        {31, 0x2603, 0x01001234, ModPlain, 0, 0},     // no name has this key code
        {20, 't', 'T', ModPlain, 0, 0},               // out of order
        {32, 'd', 'D', ModShift, IsLetter | 0x10, 0}, // an unknown flag
    };
    const std::vector<Composing> compose = {
        {'^', 'a', 0xe2}, {'^', 'b', 0x4e00}, {0, 'a', 'b'}, {'`', 'a', 0xe0}};
    std::vector<SourceProblem> problems;
    const std::string source = sourceOf(keymap, compose, &problems);
    std::vector<std::pair<SourceProblem::Kind, std::size_t>> found;
    for (const SourceProblem &p : problems)
        found.emplace_back(p.kind, p.index);
    const std::vector<std::pair<SourceProblem::Kind, std::size_t>> expected = {
        {SourceProblem::MappingLeftOut, 1}, {SourceProblem::MappingLeftOut, 2},
        {SourceProblem::MappingMoved, 4},   {SourceProblem::MappingLeftOut, 3},
        {SourceProblem::MappingLeftOut, 5}, {SourceProblem::RuleLeftOut, 2}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(problems[1].text, "mapping 2 (scan code 30, plain): same scan code and combination "
                                "as mapping 0 (scan code 30, plain), left out");
    EXPECT_EQ(problems[3].text, "mapping 3 (scan code 31, plain): no symbol gives unicode U+2603, "
                                "key code 0x01001234, flags 0x00, special 0x0000, left out");
    EXPECT_EQ(problems[5].text, "compose rule 2 (U+0000 U+0061 -> U+0062): a character U+0000 "
                                "or U+FFFF, which no compose line gives, left out");
    // The rest is written, sorted as the converter sorts it.
    expectReadsBack({{20, 't', 'T', ModPlain, 0, 0}, {30, 'a', 'A', ModPlain, 0, 0}},
                    {{'^', 'a', 0xe2}, {'^', 'b', 0x4e00}, {'`', 'a', 0xe0}}, source);

    sourceOf({}, {}, &problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, SourceProblem::NoMapping);
}

// Random maps of records that some token makes, and compose rules of any
// characters but U+0000 and U+FFFF, come back whole.
TEST(KeymapSource, RandomRecordSetsReadBack)
{
    std::vector<std::string> tokens;
    for (char c = 'a'; c <= 'z'; ++c)
        tokens.emplace_back(1, c);
    for (std::size_t i = 0; i < symbol_map_size; ++i)
        tokens.emplace_back(symbol_map[i].symbol);
    for (const char *t : {"Console_7", "Boot", "Incr_Console", "Control_a", "Meta_Control_x",
                          "Alt_Escape", "U+00e9", "U+20ac", "U+0041", "U+0161", "dead_acute"})
        tokens.emplace_back(t);
    std::vector<Mapping> pool;
    for (const std::string &t : tokens) {
        for (const std::string &token : {t, "+" + t}) {
            Mapping m{};
            if (resolveKeysym(token, m.unicode, m.zefcode, m.flags, m.special) &&
                !(m.zefcode == KeyUnknown && m.unicode == NoUnicode))
                pool.push_back(m);
        }
    }
    // Pairs of one script: Latin-1, Latin-2, Greek, Cyrillic, Hebrew, Thai.
    const std::vector<std::uint16_t> characters = {'a',   'e',   0xe9,  0xe2,  0x161, 0x10d,
                                                   0x3b1, 0x3c9, 0x430, 0x44f, 0x5d0, 0x5d1,
                                                   0xe01, 0xe02, '\'',  '"'};
    // Characters of no single-byte set, and controls.
    const std::vector<std::uint16_t> beyond = {0x1e9e, 0x4e00, 0x20,   0x1,
                                               0x7f,   0xa0,   0xd800, 0xfffd};

    std::mt19937 random(21);
    for (int round = 0; round < 40; ++round) {
        std::vector<Mapping> keymap;
        std::set<std::pair<int, int>> taken;
        const int records = 1 + static_cast<int>(random() % 400);
        for (int k = 0; k < records; ++k) {
            Mapping m = pool[random() % pool.size()];
            m.keycode = static_cast<std::uint16_t>(1 + random() % (round % 2 ? MaxScanCode : 40));
            m.modifiers = static_cast<std::uint8_t>(round % 3 ? random() % 256 : random() % 16);
            if (taken.emplace(m.keycode, m.modifiers).second)
                keymap.push_back(m);
        }
        std::sort(keymap.begin(), keymap.end());
        std::vector<Composing> compose;
        for (int k = static_cast<int>(random() % 30); k > 0; --k) {
            // The three from one script, or one script and ASCII.
            const std::size_t base = random() % (characters.size() / 2) * 2;
            const auto pick = [&] { return characters[base + random() % 2]; };
            compose.push_back({pick(), characters[random() % 2], pick()});
            // Now and then one of two scripts, or of no single-byte set.
            if (round % 4 == 3)
                compose.back().second = random() % 2 ? characters[random() % characters.size()]
                                                     : beyond[random() % beyond.size()];
        }
        std::vector<SourceProblem> problems;
        const std::string source = sourceOf(keymap, compose, &problems);
        for (const SourceProblem &p : problems)
            ADD_FAILURE() << p.text;
        expectReadsBack(keymap, compose, source);
    }
}

} // namespace
