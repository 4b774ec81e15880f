// The tokenizer: a table of lines, the same tokens as the byte-wise rules of
// the reference on lines of every shape, and lines of many batches.
#include "keymapgen.h"
#include "parserpeer.h"
#include "reference.h"
#include "tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// All bytes of a literal, NUL bytes inside it too.
template <std::size_t N> std::string_view bytes(const char (&text)[N])
{
    return {text, N - 1};
}

std::string randomText(keymapgen::Random &random, std::string_view alphabet, std::size_t max_size)
{
    std::string text(random.below(max_size + 1), '\0');
    for (char &c : text)
        c = alphabet[random.below(alphabet.size())];
    return text;
}

std::vector<std::string> tokensOf(std::string_view line)
{
    return KeymapParserTestPeer::tokenize(line);
}

} // namespace

struct TokenCase {
    std::string line;
    std::vector<std::string> tokens;
    friend void PrintTo(const TokenCase &c, std::ostream *os)
    {
        *os << testing::PrintToString(c.line);
    }
};

class TokenizerCases : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerCases, SplitsLine)
{
    EXPECT_EQ(KeymapParserTestPeer::tokenize(GetParam().line), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizerCases,
    testing::Values(TokenCase{"keycode 30 = a # the A key\n", {"keycode", "30", "=", "a"}},
                    TokenCase{"keycode 30 = a#b\n", {"keycode", "30", "=", "a#b"}},
                    TokenCase{"# only a comment\n", {}}, TokenCase{" \t \n", {}}, TokenCase{"", {}},
                    TokenCase{"compose '#' 'a' to 'b'", {"compose", "'#'", "'a'", "to", "'b'"}},
                    TokenCase{"include \"my file\"\n", {"include", "my file"}},
                    TokenCase{"a\"b\"", {"a\"b\""}}, TokenCase{"\"ab\"cd", {"abcd"}},
                    TokenCase{"\" x", {" x"}}, TokenCase{"\"\" x", {"x"}}, TokenCase{"\"\"", {}},
                    // An empty quoted run at a token start leaves a following '#' special.
                    TokenCase{"\"\"#x", {}}, TokenCase{"\"a b\"c d", {"a bc", "d"}},
                    TokenCase{"\"# in quotes\"", {"# in quotes"}},
                    // An unclosed quote runs to the end of the line and keeps its line end.
                    TokenCase{"include \"open\r\n", {"include", "open\r\n"}},
                    TokenCase{"a\x85"
                              "b\xa0"
                              "c\r\n",
                              {"a", "b", "c"}},
                    TokenCase{std::string("a\0b\x1c"
                                          "c\x1f",
                                          6),
                              {std::string("a\0b\x1c"
                                           "c\x1f",
                                           6)}},
                    TokenCase{"\x0b"
                              "a\x0c"
                              "b",
                              {"a", "b"}}));

TEST(Tokenizer, AgreesWithTheByteWiseRules)
{
    std::vector<std::string> lines = {
        "",
        "\n",
        "   \t # after blanks",
        "a\"b\" \"ab\"cd \"\" x",
        "\"\"#not a comment",
        std::string(63, 'a') + " " + std::string(64, 'b') + "\t" + std::string(65, 'c'),
        std::string(64, ' ') + "x" + std::string(127, ' ') + "\"y z\"",
        std::string(63, ' ') + "\"a\"b" + std::string(70, 'c') + " \"d\"e",
        std::string(200, 'q'),
    };
    const std::string generated = keymapgen::makeKeymap(20, 1);
    for (std::size_t start = 0; start < generated.size();) {
        const std::size_t end = std::min(generated.find('\n', start), generated.size() - 1) + 1;
        lines.push_back(generated.substr(start, end - start));
        start = end;
    }
    keymapgen::Random random{42};
    const std::string_view alphabet = bytes("aZ+x\"#\"#  \t\n\r\x0b\x0c\x85\xa0\x00\x1c");
    for (int i = 0; i < 5000; ++i)
        lines.push_back(randomText(random, alphabet, 200));

    for (const std::string &line : lines)
        ASSERT_EQ(tokensOf(line), reference::referenceTokenize(line))
            << testing::PrintToString(line);
}

TEST(Tokenizer, LineOfManyBatches)
{
    // Tokens of every kind across the ends of batches: plain ones, quoted ones,
    // one whose quotes are taken out of its middle, and a comment at the end.
    std::string line;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 3 * LineTokens::BatchTokens + 100; ++i) {
        switch (i % 5) {
        case 0:
            line += "plain" + std::to_string(i) + " ";
            expected.push_back("plain" + std::to_string(i));
            break;
        case 1:
            line += "\"quoted " + std::to_string(i) + "\"\t";
            expected.push_back("quoted " + std::to_string(i));
            break;
        case 2:
            line += "\"ab\"" + std::to_string(i) + " ";
            expected.push_back("ab" + std::to_string(i));
            break;
        default:
            line += std::string(i % 70, 'x') + "y  ";
            expected.push_back(std::string(i % 70, 'x') + "y");
        }
    }
    line += "# the rest \"is\" a comment";
    ASSERT_EQ(tokensOf(line), expected);
    EXPECT_EQ(reference::referenceTokenize(line), expected);

    // Dropped tokens leave the window; the later ones stay where they are.
    LineTokens tokens;
    tokens.start(line);
    ASSERT_TRUE(tokens.has(10));
    tokens.dropBefore(8);
    EXPECT_EQ(tokens.first(), 8u);
    EXPECT_EQ(tokens[8], expected[8]);
    const std::size_t last = expected.size() - 1;
    ASSERT_TRUE(tokens.has(last));
    EXPECT_EQ(tokens[8], expected[8]);
    EXPECT_EQ(tokens[last], expected[last]);
    EXPECT_EQ(tokens.heldFrom(last), 1u);
    EXPECT_FALSE(tokens.has(last + 1));
    // A window that drops as it goes holds about a batch whatever the line.
    tokens.start(line);
    std::size_t most = 0;
    for (std::size_t i = 0; tokens.has(i); ++i) {
        ASSERT_EQ(tokens[i], expected[i]);
        most = std::max(most, tokens.heldFrom(tokens.first()));
        tokens.dropBefore(i + 1);
    }
    EXPECT_LE(most, LineTokens::BatchTokens + 64);
}
