// Lines continued with a backslash at their end: read as one line.
#include "testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZefKeyboardMap;
using testutil::ParsedText;

struct ContinuationCase {
    const char *name;
    std::string text;                  // with continued lines
    std::string same;                  // the text that reads the same, one line each
    std::vector<std::string> warnings; // of `text`, line numbers as the file has them

    friend void PrintTo(const ContinuationCase &c, std::ostream *os) { *os << c.name; }
};

class Continuation : public testing::TestWithParam<ContinuationCase> {};

TEST_P(Continuation, ReadsAsTheJoinedLine)
{
    const ParsedText continued(GetParam().text);
    const ParsedText joined(GetParam().same);
    EXPECT_TRUE(continued.result);
    EXPECT_EQ(continued.keymap(), joined.keymap());
    EXPECT_EQ(continued.compose().size(), joined.compose().size());
    EXPECT_EQ(continued.warnings(), GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Continuation,
    testing::Values(
        ContinuationCase{"KeyLine",
                         "keycode 1 = Escape \\\n  Meta_Escape\n",
                         "keycode 1 = Escape Meta_Escape\n",
                         {}},
        // The backslash needs no blank before it; it counts as one.
        ContinuationCase{
            "BackslashAfterASymbol", "keycode 2 = one\\\nexclam\n", "keycode 2 = one exclam\n", {}},
        ContinuationCase{"SeveralLines",
                         "keycode 2 = \\\n one \\\n exclam \\\n\\\n two\n",
                         "keycode 2 = one exclam two\n",
                         {}},
        ContinuationCase{"KeymapsLine",
                         "keymaps 0-1,\\\n4\nkeycode 2 = one exclam Control_a\n",
                         "keymaps 0-1, 4\nkeycode 2 = one exclam Control_a\n",
                         {}},
        ContinuationCase{"CarriageReturnAndLineFeed",
                         "keycode 1 = Escape \\\r\n  Meta_Escape\r\n",
                         "keycode 1 = Escape Meta_Escape\r\n",
                         {}},
        // A comment that ends in a backslash continues nothing.
        ContinuationCase{"Comment", "# a comment \\\nkeycode 2 = one\n", "keycode 2 = one\n", {}},
        ContinuationCase{"CommentAfterSymbols",
                         "keycode 2 = one # two \\\nkeycode 3 = two\n",
                         "keycode 2 = one\nkeycode 3 = two\n",
                         {}},
        // Inside a quoted run the backslash is a byte of the token, and so is
        // the line feed, which the warning then shows.
        ContinuationCase{"UnclosedQuote",
                         "keycode 2 = one\nkeycode 3 = \"two \\\nkeycode 4 = three\n",
                         "keycode 2 = one\nkeycode 4 = three\n",
                         {"line 2: symbol could not be parsed: two \\", "?"}},
        // A backslash at the end of the last line joins nothing.
        ContinuationCase{"LastLine", "keycode 1 = Escape \\\n", "keycode 1 = Escape\n", {}},
        ContinuationCase{
            "LastLineWithoutLineFeed", "keycode 1 = Escape \\", "keycode 1 = Escape\n", {}},
        // Elsewhere a backslash is a token as before.
        ContinuationCase{"NotAtTheEnd",
                         "keycode 1 = \\ Escape\nkeycode 2 = one\n",
                         "keycode 1 = nosuch Escape\nkeycode 2 = one\n",
                         {"line 1: symbol could not be parsed: \\"}},
        // Warnings of a joined line carry its first line; later lines keep theirs.
        ContinuationCase{"LineNumbers",
                         "keycode 2 = one \\\n  nosuch \\\n  two\nkeycode 3 = also\n\n"
                         "keycode 4 = \\\nbad\n",
                         "keycode 2 = one nosuch two\nkeycode 3 = also\n\nkeycode 4 = bad\n",
                         {"line 1: symbol could not be parsed: nosuch",
                          "line 4: symbol could not be parsed: also",
                          "line 6: symbol could not be parsed: bad"}}),
    [](const auto &info) { return std::string(info.param.name); });
