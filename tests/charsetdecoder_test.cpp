#include "charsetdecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

using namespace std::string_view_literals;

namespace {

std::string allBytes()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

std::u16string allLatin1Units()
{
    std::u16string units;
    for (int b = 0; b < 256; ++b)
        units.push_back(static_cast<char16_t>(b));
    return units;
}

} // namespace

TEST(CharsetDecoder, DefaultIsLatin1ForEveryByte)
{
    CharsetDecoder codec;
    EXPECT_TRUE(codec.isValid());
    EXPECT_EQ(codec.decode(allBytes()), allLatin1Units());
}

TEST(CharsetDecoder, NamedLatin1MatchesTheDefault)
{
    CharsetDecoder codec("iso-8859-1");
    ASSERT_TRUE(codec.isValid());
    EXPECT_EQ(codec.decode(allBytes()), allLatin1Units());
}

TEST(CharsetDecoder, KeymapCharsetNamesAreValid)
{
    // The names of real keymaps' charset lines, and other common ones. Letter
    // case does not matter.
    for (std::string_view name :
         {"iso-8859-1", "ISO-8859-1", "iso-8859-2", "iso-8859-4",  "iso-8859-5",
          "iso-8859-7", "iso-8859-8", "iso-8859-9", "iso-8859-15", "iso-8859-16",
          "tis-620",    "unicode",    "Unicode",    "koi8-r",      "KOI8-R",
          "koi8-u",     "cp1250",     "cp1251",     "utf-8",       "UTF-8"})
        EXPECT_TRUE(CharsetDecoder(name).isValid()) << name;
}

TEST(CharsetDecoder, UnknownNamesAreInvalid)
{
    for (std::string_view name : {"no-such-set"sv, "iso-8859-99"sv, ""sv,
                                  // iconv modifiers, not part of a name
                                  "iso-8859-1//TRANSLIT"sv, "utf-8//IGNORE"sv, "utf-8/"sv,
                                  // a NUL byte would cut the name to "utf-8"
                                  "utf-8\0x"sv})
        EXPECT_FALSE(CharsetDecoder(name).isValid()) << name;
}

TEST(CharsetDecoder, InvalidDecoderDecodesAsLatin1)
{
    CharsetDecoder codec("no-such-set");
    EXPECT_EQ(codec.decode("\xC3\xA9"), u"\u00C3\u00A9");
}

TEST(CharsetDecoder, SingleByteSetsDecodeTheirCharacters)
{
    struct Case {
        const char *name;
        char byte;
        char16_t unit;
    };
    const Case cases[] = {
        {"koi8-r", '\xC1', u'\u0430'},      {"koi8-u", '\xA4', u'\u0454'},
        {"iso-8859-15", '\xA4', u'\u20AC'}, {"iso-8859-2", '\xA1', u'\u0104'},
        {"iso-8859-5", '\xB0', u'\u0410'},  {"iso-8859-7", '\xE1', u'\u03B1'},
        {"iso-8859-8", '\xE0', u'\u05D0'},  {"iso-8859-9", '\xF0', u'\u011F'},
        {"iso-8859-16", '\xA4', u'\u20AC'}, {"tis-620", '\xA1', u'\u0E01'},
        {"cp1250", '\x8A', u'\u0160'},      {"cp1251", '\xE0', u'\u0430'},
        {"iso-8859-15", 'a', u'a'},
    };
    for (const Case &c : cases) {
        CharsetDecoder codec(c.name);
        EXPECT_EQ(codec.decode(std::string(1, c.byte)), std::u16string(1, c.unit)) << c.name;
    }
}

TEST(CharsetDecoder, UndefinedByteOfASingleByteSetGivesReplacement)
{
    CharsetDecoder codec("iso-8859-8");
    EXPECT_EQ(codec.decode("\xA1\xE0"), u"\uFFFD\u05D0");
}

TEST(CharsetDecoder, Utf8DecodesWholeCharacters)
{
    // "unicode" is the keymap word for UTF-8; in any case, not iconv's
    // two-byte set of the same name.
    for (std::string_view name : {"utf-8", "unicode", "UNICODE"}) {
        CharsetDecoder codec(name);
        EXPECT_EQ(codec.decode("a\xC3\xA9\xE2\x82\xAC"), u"a\u00E9\u20AC") << name;
        // Outside the BMP: a surrogate pair.
        EXPECT_EQ(codec.decode("\xF0\x9F\x98\x80"), u"\U0001F600") << name;
    }
}

TEST(CharsetDecoder, Utf8HoldsABegunCharacterForTheNextCall)
{
    CharsetDecoder codec("utf-8");
    EXPECT_EQ(codec.decode("\xC3"), u"");
    EXPECT_EQ(codec.decode("\xA9"), u"\u00E9");

    EXPECT_EQ(codec.decode("x\xE2"), u"x");
    EXPECT_EQ(codec.decode("\x82"), u"");
    EXPECT_EQ(codec.decode("\xAC"), u"\u20AC");

    EXPECT_EQ(codec.decode("\xF0\x9F"), u"");
    EXPECT_EQ(codec.decode("\x98\x80"), u"\U0001F600");
}

TEST(CharsetDecoder, Utf8InvalidBytesGiveOneReplacementEach)
{
    CharsetDecoder codec("utf-8");
    EXPECT_EQ(codec.decode("\xFF"), u"\uFFFD");
    EXPECT_EQ(codec.decode("a\x80"
                           "b\xFE"),
              u"a\uFFFDb\uFFFD");
    // Nothing is left held after an invalid byte.
    EXPECT_EQ(codec.decode("c"), u"c");
}

TEST(CharsetDecoder, Utf8BrokenCharacterGivesReplacementThenTheNewByte)
{
    CharsetDecoder codec("utf-8");
    // A held lead byte followed by one that does not continue it.
    EXPECT_EQ(codec.decode("\xC3"), u"");
    EXPECT_EQ(codec.decode("A"), u"\uFFFDA");
    // Two held bytes of a three-byte character count as one broken sequence.
    EXPECT_EQ(codec.decode("\xE2\x82"), u"");
    EXPECT_EQ(codec.decode("B"), u"\uFFFDB");
    // Within one call too.
    EXPECT_EQ(codec.decode("\xE2\x82"
                           "C"),
              u"\uFFFDC");
    // The breaking byte may itself begin a character, which is then held.
    EXPECT_EQ(codec.decode("\xC3"), u"");
    EXPECT_EQ(codec.decode("\xC3"), u"\uFFFD");
    EXPECT_EQ(codec.decode("\xA9"), u"\u00E9");
}

TEST(CharsetDecoder, CharacterKeptBackByTheSetIsGivenAtTheEndOfTheCall)
{
    // This set combines a letter with a following tone mark, so iconv keeps
    // a letter back until it sees what follows.
    CharsetDecoder codec("cp1258");
    ASSERT_TRUE(codec.isValid());
    EXPECT_EQ(codec.decode("a"), u"a");
    EXPECT_EQ(codec.decode("a\xEC"), u"\u00E1");
    EXPECT_EQ(codec.decode("a\x81"), u"a\uFFFD");
}

TEST(CharsetDecoder, MoveKeepsHeldBytes)
{
    CharsetDecoder codec("utf-8");
    EXPECT_EQ(codec.decode("\xC3"), u"");

    CharsetDecoder moved(std::move(codec));
    EXPECT_TRUE(moved.isValid());
    EXPECT_EQ(moved.decode("\xA9"), u"\u00E9");

    EXPECT_EQ(moved.decode("\xE2\x82"), u"");
    CharsetDecoder assigned("koi8-r");
    assigned = std::move(moved);
    EXPECT_EQ(assigned.decode("\xAC"), u"\u20AC");
}

TEST(CharsetDecoder, MovedFromDecoderIsLatin1)
{
    CharsetDecoder codec("utf-8");
    EXPECT_EQ(codec.decode("\xC3"), u"");
    CharsetDecoder other(std::move(codec));
    EXPECT_TRUE(codec.isValid());
    EXPECT_EQ(codec.decode("\xA9"), u"\u00A9");

    CharsetDecoder invalid("no-such-set");
    CharsetDecoder target;
    target = std::move(invalid);
    EXPECT_FALSE(target.isValid());
    EXPECT_TRUE(invalid.isValid());
}
