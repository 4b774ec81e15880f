// The reader's fast paths against its plain ones: the tokenizer that takes
// tokens as views of the line, the resolver that takes whole names from a
// table worked out at compile time, the modifier names compared as words,
// the index of the table and the lines read without a copy must give exactly
// what the plain paths give (the tokenizer's rules byte by byte, the tables
// scanned in row order, the table searched from its first record).
#include "../bench/keymapgen.h"
#include "keysyms.h"
#include "outputfile.h"
#include "parserpeer.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using namespace ZefKeyboardMap;

namespace {

// The generator's random numbers: the same on every platform, unlike the
// standard distributions.
using keymapgen::Random;

std::string randomText(Random &random, std::string_view alphabet, std::size_t max_size)
{
    std::string text(random.below(max_size + 1), '\0');
    for (char &c : text)
        c = alphabet[random.below(alphabet.size())];
    return text;
}

// All bytes of a literal, NUL bytes inside it too.
template <std::size_t N> std::string_view bytes(const char (&text)[N])
{
    return {text, N - 1};
}

std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        const std::size_t n = nl == std::string_view::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(0, n));
        text.remove_prefix(n);
    }
    return lines;
}

std::vector<std::string> fastTokens(std::string_view line)
{
    return KeymapParserTestPeer::tokenize(line);
}

// What one resolver call gives: the result and, when true, the four outputs.
struct Resolution {
    bool ok;
    std::uint16_t unicode = 0, special = 0;
    std::uint32_t zefcode = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const Resolution &, const Resolution &) = default;
    friend std::ostream &operator<<(std::ostream &os, const Resolution &r)
    {
        if (!r.ok)
            return os << "false";
        return os << std::hex << "true " << r.unicode << ' ' << r.zefcode << ' ' << int{r.flags}
                  << ' ' << r.special;
    }
};

Resolution resolveFast(const KeymapParser &parser, std::string_view token)
{
    Resolution r{};
    r.ok =
        KeymapParserTestPeer::parseSymbol(parser, token, r.unicode, r.zefcode, r.flags, r.special);
    return r.ok ? r : Resolution{false};
}

Resolution resolvePlain(std::string_view token)
{
    Resolution r{};
    r.ok = parseSymbolPlain(token, r.unicode, r.zefcode, r.flags, r.special);
    return r.ok ? r : Resolution{false};
}

// Every name the tables know, the system keys and some near misses.
std::vector<std::string> knownNames()
{
    std::vector<std::string> names = {"VoidSymbol",
                                      "nul",
                                      "Decr_Console",
                                      "Incr_Console",
                                      "Boot",
                                      "ZefZap",
                                      "Linefeed",
                                      "Console_",
                                      "Console_01",
                                      "Console_001",
                                      "Console_+1",
                                      "Console_-1",
                                      "Console_1x",
                                      "",
                                      "+",
                                      "_",
                                      "__",
                                      "a_",
                                      "0",
                                      "9z"};
    for (int n : {0, 1, 2, 9, 10, 63, 64, 99, 100, 127, 128, 129, 1000, 99999999})
        names.push_back("Console_" + std::to_string(n));
    for (std::size_t i = 0; i < symbol_map_size; ++i)
        names.push_back(symbol_map[i].symbol);
    for (std::size_t i = 0; i < symbol_synonyms_size; ++i) {
        names.push_back(symbol_synonyms[i].from);
        names.push_back(symbol_synonyms[i].to);
    }
    for (const auto &row : modifier_map)
        names.push_back(row.symbol);
    for (int c = 0; c < 256; ++c)
        names.push_back(std::string(1, static_cast<char>(c)));
    return names;
}

std::string flipCase(std::string s, bool upper)
{
    for (char &c : s) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 0x20);
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 0x20);
    }
    return s;
}

// A conversion of some files through one parser, as the program does it.
struct Conversion {
    std::vector<bool> results;
    std::vector<Mapping> keymap;
    std::vector<Composing> keycompose;
    int warnings = 0;
    std::string log;
    std::string zefmap;
    std::string header;
};

Conversion convert(const std::vector<std::string> &paths, bool plain, const std::string &out)
{
    testutil::RecordingParser reader;
    if (plain)
        KeymapParserTestPeer::usePlainPaths(reader.parser);
    Conversion c;
    for (const std::string &path : paths)
        c.results.push_back(reader.parseFile(path));
    c.keymap = reader.parser.keymap();
    c.keycompose = reader.parser.keycompose();
    c.warnings = reader.parser.parseWarningCount();
    c.log = reader.log;
    OutputFile file(out);
    EXPECT_TRUE(file.open());
    EXPECT_TRUE(reader.parser.generateZefmap(file));
    EXPECT_TRUE(file.close());
    c.zefmap = testutil::readFile(out);
    OutputFile text(out);
    EXPECT_TRUE(text.open());
    EXPECT_TRUE(reader.parser.generateHeader(text));
    EXPECT_TRUE(text.close());
    c.header = testutil::readFile(out);
    return c;
}

void expectSameConversion(const std::vector<std::string> &paths, const std::string &out)
{
    const Conversion plain = convert(paths, true, out);
    const Conversion fast = convert(paths, false, out);
    EXPECT_EQ(fast.results, plain.results);
    EXPECT_TRUE(fast.keymap == plain.keymap);
    EXPECT_TRUE(fast.keycompose == plain.keycompose);
    EXPECT_EQ(fast.warnings, plain.warnings);
    EXPECT_EQ(fast.log, plain.log);
    EXPECT_TRUE(fast.zefmap == plain.zefmap);
    EXPECT_TRUE(fast.header == plain.header);
    EXPECT_GT(plain.zefmap.size(), HeaderSize);
}

} // namespace

TEST(FastPaths, TokenizerSplitsLikeTheByteWiseRules)
{
    std::vector<std::string> lines = {
        "",
        "\n",
        "keycode 30 = a # the A key\n",
        "keycode 30 = a#b",
        "#only a comment",
        "   \t # after blanks",
        "compose '#' 'a' to 'b'",
        "include \"my file\"",
        "a\"b\" \"ab\"cd \"\" x",
        "\"\"#not a comment",
        "x \"open quote runs to the end\r\n",
        std::string(bytes("a\x85"
                          "b\xa0"
                          "c\x00"
                          "d\x1c"
                          "e\r\n")),
        std::string(63, 'a') + " " + std::string(64, 'b') + "\t" + std::string(65, 'c'),
        std::string(64, ' ') + "x" + std::string(127, ' ') + "\"y z\"",
        std::string(200, 'q'),
    };
    const std::string generated = keymapgen::makeKeymap(20, 1);
    for (const std::string_view line : linesOf(generated))
        lines.emplace_back(line);
    Random random{42};
    const std::string_view alphabet = bytes("aZ+x\"#\"#  \t\n\r\x0b\x0c\x85\xa0\x00\x1c");
    for (int i = 0; i < 5000; ++i)
        lines.push_back(randomText(random, alphabet, 200));

    for (const std::string &line : lines)
        ASSERT_EQ(fastTokens(line), KeymapParserTestPeer::tokenizePlain(line))
            << testing::PrintToString(line);
}

TEST(FastPaths, ResolverAgreesWithTheStepsInTableOrder)
{
    const KeymapParser parser([](std::string_view) {});
    std::vector<std::string> tokens;
    const std::vector<std::string> prefixes = {
        "",     "Control_", "control_",      "META_",          "Shift_", "AltGr_", "plain_",
        "Alt_", "ctrll_",   "Meta_Control_", "Shift_Control_", "foo_",   "_",      "Meta__"};
    for (const std::string &name : knownNames()) {
        std::vector<std::string> forms = {name, flipCase(name, true), flipCase(name, false),
                                          name + "x", name + "_"};
        if (!name.empty())
            forms.push_back(name.substr(0, name.size() - 1));
        for (const std::string &form : forms)
            for (const std::string &prefix : prefixes)
                for (const char *mark : {"", "+"})
                    tokens.push_back(mark + prefix + form);
    }
    for (const char *code :
         {"U+0000", "U+001f", "U+0020", "U+0061", "U+00e9",  "u+00E9",        "U+00ff",
          "U+0100", "U+20ac", "U+ffff", "U+FFFF", "U+zzzz",  "U+12345",       "U+00e",
          "U+00g9", "U-00e9", "V+00e9", "U+ 0e9", "+U+00e9", "Control_U+00e9"})
        tokens.push_back(code);
    const std::string generated = keymapgen::makeKeymap(20, 1);
    for (const std::string_view line : linesOf(generated)) {
        std::vector<std::string> words = fastTokens(line);
        tokens.insert(tokens.end(), words.begin(), words.end());
    }
    Random random{7};
    const std::string_view alphabet = bytes("aAzZ_+Uu019CconsleMetrlhifF\xff\x00");
    for (int i = 0; i < 20000; ++i)
        tokens.push_back(randomText(random, alphabet, 16));

    for (const std::string &token : tokens)
        ASSERT_EQ(resolveFast(parser, token), resolvePlain(token)) << testing::PrintToString(token);
}

TEST(FastPaths, ModifierNamesAgreeWithTheScan)
{
    std::vector<std::string> words = {"", "a", "shif", "shiftx", "controll", "contro", "metal"};
    for (const auto &row : modifier_map) {
        const std::string name = row.symbol;
        // Every mix of letter cases, and every byte in every place.
        for (unsigned bits = 0; bits < (1u << name.size()); ++bits) {
            std::string word = name;
            for (std::size_t i = 0; i < word.size(); ++i)
                if (bits & (1u << i))
                    word[i] = static_cast<char>(word[i] - 0x20);
            words.push_back(word);
        }
        for (std::size_t i = 0; i < name.size(); ++i) {
            for (int c = 0; c < 256; ++c) {
                std::string word = name;
                word[i] = static_cast<char>(c);
                words.push_back(word);
            }
        }
        words.push_back(name + " ");
        words.push_back(name.substr(1));
    }
    for (const std::string &word : words) {
        std::uint8_t fast = 0xee, plain = 0xee;
        const bool fast_ok = KeymapParserTestPeer::parseModifier(word, fast);
        const bool plain_ok = parseModifierPlain(word, plain);
        ASSERT_EQ(fast_ok, plain_ok) << testing::PrintToString(word);
        ASSERT_EQ(fast, plain) << testing::PrintToString(word);
    }
}

TEST(FastPaths, ConversionOfGeneratedKeymapsIsTheSame)
{
    testutil::TempDir dir;
    // A line longer than the reader's buffer, so that lines also cross its end.
    std::string text = "keycode 5 =";
    for (int i = 0; i < 50000; ++i)
        text += i % 3 ? " U+00e9" : " Meta_Control_b";
    text += '\n';
    // A column list longer than the reader keeps at hand, and lines that
    // reach into it and past its end.
    text += "keymaps 0-255";
    for (int i = 0; i < 16; ++i)
        text += ",0-255";
    text += '\n';
    for (const int symbols : {4200, 4400}) {
        text += "keycode " + std::to_string(symbols / 100) + " =";
        for (int i = 0; i < symbols; ++i)
            text += i % 2 ? " U+0" + std::to_string(100 + i % 900) : " a";
        text += '\n';
    }
    text += keymapgen::makeKeymap(20, 3);
    text += R"(# every kind of line the reader knows
keymaps 0-2,4-5,8,12
keycode 30 = a
keycode 31 = +B
keycode 32 = eacute
shift keycode 33 = A
plain CONTROL keycode 34 = "Control_b"
foo keycode 35 = x
keycode 36 = "a" "U+00e9" a"b" "" b
keycode 37 = a nosuchkey b
keycode 38 = VoidSymbol Control_a Meta_Control_b Console_12 Console_012 Boot +dead_acute
keycode 39 = Shift_Control_h CONTROL_a Control_ _a U+zzzz Break
compose 'a' 'b' to 'c'
compose 'a' 'b' 'c'
strings as usual
alt_is_meta
keymaps 0,0
keycode 40 = one exclam
keymaps
keycode 41 = a b
keymaps 0-256
keycode 42 = Tab
keycode 30 = b
shift keycode 30 = A B
keycode 43 = a
)";
    const std::string first = dir.write("generated.kmap", text);
    const std::string second = dir.write("second.kmap", keymapgen::makeKeymap(25, 1, 9) +
                                                            "keycode 800 = a\nkeycode 44 = a\n");
    expectSameConversion({first, second}, dir / "out.zefmap");
}

TEST(FastPaths, ConversionOfTheExamplesIsTheSame)
{
    const std::filesystem::path examples = std::filesystem::path(ZEFCONV_SOURCE_DIR) / "examples";
    std::vector<std::string> paths;
    if (std::filesystem::is_directory(examples))
        for (const auto &entry : std::filesystem::directory_iterator(examples))
            if (entry.path().extension() == ".kmap")
                paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    if (paths.empty())
        GTEST_SKIP() << "no keymaps in " << examples;
    testutil::TempDir dir;
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        testutil::WorkingDirectory cwd(std::filesystem::path(path).parent_path());
        expectSameConversion({path}, dir / "out.zefmap");
    }
}

TEST(FastPaths, SymbolsMetAgainGiveWhatTheyGaveFirst)
{
    // Resolved tokens are kept by their bytes: the same bytes must give the
    // same fields, warnings and outcome every time, and tokens that differ in
    // any byte, their length included, must never be taken for each other.
    testutil::TempDir dir;
    std::string text = "keymaps 0-255\n";
    const std::vector<std::string> edges = {
        "a",
        std::string(bytes("a\x00")), // refused, and no "a"
        "dead_circumflex",           // 15 bytes
        "Meta_Control_Tab",          // 16 bytes, resolved by its parts
        "Meta_Control_Tabs",         // 17 bytes, refused
        "Meta_Control_backslash",    // 22 bytes
        "U+00e9",
        "u+00E9",
        "U+00e",
        "+a",
        "VoidSymbol",
        "Control_a",
        "Control_",
        "aaaaaaaaaaaaaaaa",
        "aaaaaaaaaaaaaaa",
    };
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < edges.size(); ++i) {
            // Each edge token inside a line, then as the line's last token,
            // where fewer than sixteen bytes follow it.
            text += "keycode " + std::to_string(1 + i) + " = b " + edges[i] + " c\n";
            text += "keycode " + std::to_string(20 + i) + " = b c " + edges[i] + "\n";
            text += "keycode " + std::to_string(40 + i) + " = b " + edges[i];
        }
        text += '\n';
    }
    // More distinct tokens than are kept: the later ones are resolved anew
    // each time they are met.
    for (int round = 0; round < 2; ++round) {
        for (int key = 0; key < 40; ++key) {
            text += "keycode " + std::to_string(100 + key) + " =";
            for (int column = 0; column < 250; ++column) {
                char code[8];
                std::snprintf(code, sizeof code, "U+%04x", key * 250 + column);
                text += ' ';
                text += code;
            }
            text += '\n';
        }
    }
    text += "keycode 200 = a b U+zzzz c\nkeycode 201 = a b U+zzzz c\n";
    expectSameConversion({dir.write("edges.kmap", text)}, dir / "out.zefmap");
}

TEST(FastPaths, TableAsSeenBetweenFilesIsCurrent)
{
    // The table read back after one file and again after the next, which
    // replaces records, adds some before and after the others and adds a scan
    // code of its own.
    testutil::TempDir dir;
    const std::string first = dir.write("first.kmap", "keycode 30 = a b c\nkeycode 40 = x y\n");
    const std::string second =
        dir.write("second.kmap", "keymaps 0-3\nkeycode 30 = q VoidSymbol z w\n"
                                 "keycode 2 = one\nkeycode 767 = a b\nshift keycode 40 = Y\n");
    testutil::RecordingParser plain, fast;
    KeymapParserTestPeer::usePlainPaths(plain.parser);
    for (const std::string &path : {first, second}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fast.parseFile(path), plain.parseFile(path));
        EXPECT_TRUE(fast.parser.keymap() == plain.parser.keymap());
        EXPECT_EQ(fast.log, plain.log);
    }
    EXPECT_EQ(fast.parser.keymap().size(), 9u);
    EXPECT_EQ(fast.parser.keymap().back().keycode, 767);
}
