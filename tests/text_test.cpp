// UTF-8 in and out, U+XXXX and hexadecimal.
#include "text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Text;

// One decoder for every program: what is no valid UTF-8 is refused whole, the
// forms some decoders let through (overlong, surrogates, beyond U+10FFFF)
// included.
TEST(Text, DecodesOnlyValidUtf8)
{
    struct Case {
        const char *name;
        std::string bytes;
        std::vector<std::uint32_t> code; // empty: refused
    };
    const Case cases[] = {
        {"ascii", "a", {0x61}},
        {"two bytes", "\xc3\xa9", {0xe9}},
        {"three bytes", "\xe2\x82\xac", {0x20ac}},
        {"four bytes", "\xf0\x9f\x98\x80", {0x1f600}},
        {"several",
         "a\xc3\xa9"
         "b",
         {0x61, 0xe9, 0x62}},
        {"overlong slash", "\xc0\xaf", {}},
        {"overlong in three bytes", "\xe0\x80\xaf", {}},
        {"overlong in four bytes", "\xf0\x82\x82\xac", {}},
        {"surrogate", "\xed\xa0\x80", {}},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", {}},
        {"cut", "\xe2\x82", {}},
        {"stray continuation byte", "\x80", {}},
        {"valid then invalid", "a\xff", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> out = {7};
        EXPECT_EQ(decodeUtf8(c.bytes, out), !c.code.empty());
        std::vector<std::uint32_t> expected = {7};
        expected.insert(expected.end(), c.code.begin(), c.code.end());
        EXPECT_EQ(out, expected);
        if (!c.code.empty()) {
            std::string again;
            for (const std::uint32_t code : c.code)
                again += utf8(code);
            EXPECT_EQ(again, c.bytes);
        }
    }
    EXPECT_EQ(utf8(0xd800), "");
    EXPECT_EQ(utf8(0x110000), "");
}

TEST(Text, APrefixCutShortIsToldFromABadOne)
{
    // Text that may go on: a cut sequence waits for its end, a bad one is
    // refused as soon as its second byte shows it.
    const struct {
        const char *bytes;
        std::size_t length;
    } cases[] = {
        {"\xe2\x82", Utf8Cut}, {"\xf4", Utf8Cut}, {"\xe2\x82\xac", 3},
        {"\xe0\x80", 0},       {"\xed\xa0", 0},   {"\xf4\x90", 0},
        {"\xc0", 0},           {"\x80", 0},       {"a", 1},
    };
    for (const auto &c : cases) {
        std::uint32_t code = 0;
        EXPECT_EQ(decodeUtf8Prefix(c.bytes, 0, code), c.length) << c.bytes;
        EXPECT_EQ(decodeUtf8(c.bytes, 0, code), c.length == Utf8Cut ? 0 : c.length) << c.bytes;
    }
}

TEST(Text, CodePointsAndHexadecimal)
{
    EXPECT_EQ(codePointText(0xe9), "U+00E9");
    EXPECT_EQ(codePointText(0xffff), "U+FFFF");
    EXPECT_EQ(codePointText(0x1f600), "U+1F600");
    EXPECT_EQ(codePointText(0x10ffff), "U+10FFFF");
    EXPECT_EQ(hex(0x1f, 2), "0x1f");
    EXPECT_EQ(hex(0x5a45464d, 8), "0x5a45464d");
    EXPECT_EQ(hex(0x10, 4), "0x0010");
}
