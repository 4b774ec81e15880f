// Text for a terminal: C0 and C1 controls escaped, every other UTF-8
// character and byte kept, the same whether the text comes whole or in pieces.
#include "terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EscapeCase {
    const char *name;
    std::string text, shown;
};

class Escaped : public testing::TestWithParam<EscapeCase> {};

const EscapeCase EscapeCases[] = {
    {"PlainText", "keycode 30 = +a\ttab", "keycode 30 = +a\ttab"},
    {"C0AndDelete", "\x1b]0;title\x07\x7f\x01", "\\x1b]0;title\\x07\\x7f\\x01"},
    {"Nul", std::string("a\0b", 3), "a\\x00b"},
    // The C1 controls: bytes of an 8-bit character set, and U+0080 to U+009F.
    {"C1Bytes", "\x80\x9b\x9f", "\\x80\\x9b\\x9f"},
    {"C1Characters", "\xc2\x80\xc2\x9b\xc2\x9f", "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f"},
    // Characters whose later bytes lie in 0x80 to 0x9f are no controls.
    {"OtherCharacters", "\xc2\xa0\xc3\xa9\xd0\x94\xc4\x81\xe2\x82\xac\xf0\x9f\x98\x80",
     "\xc2\xa0\xc3\xa9\xd0\x94\xc4\x81\xe2\x82\xac\xf0\x9f\x98\x80"},
    // No character: each byte judged alone.
    {"Overlong", "\xc0\x9b\xe0\x80\x9b", "\xc0\\x9b\xe0\\x80\\x9b"},
    {"Surrogate", "\xed\xa0\x80", "\xed\xa0\\x80"},
    {"CutShort", "\xc2", "\xc2"},
    {"CutShortBeforeAControl", "\xe2\x82\x1b", "\xe2\\x82\\x1b"},
    {"Latin1", "caf\xe9 \x9b", "caf\xe9 \\x9b"},
};

} // namespace

TEST_P(Escaped, LineByLineAndInPieces)
{
    const EscapeCase &c = GetParam();
    EXPECT_EQ(escapeControlBytes(c.text + "\n"), c.shown + "\n");
    EXPECT_EQ(escapeControlText(c.text), c.shown);
    // Cut at every place, as a buffer may cut it.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
        TerminalText text;
        std::string shown;
        text.escape(std::string_view(c.text).substr(0, cut), shown);
        text.escape(std::string_view(c.text).substr(cut), shown);
        text.finish(shown);
        EXPECT_EQ(shown, c.shown) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Escaped, testing::ValuesIn(EscapeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A warning line's own line feeds are shown, a text's are kept.
TEST(Escaped, LineFeeds)
{
    EXPECT_EQ(escapeControlBytes("a\nb\n"), "a\\x0ab\n");
    EXPECT_EQ(escapeControlText("a\nb\n"), "a\nb\n");
}
