/*
 * Pins down the text of the JSON output, as a whole document, as fragments of one and as single
 * quoted strings. json() turns a LoadedMap, filled in by hand here, into a document that gives the
 * fields of a mapping as numbers and again in words. jsonString() quotes one string for a given
 * place: in a document, printable characters beyond ASCII stay as UTF-8, while in a page's script
 * they become escapes. The comparisons are exact, so a change of spacing, field order or escaping
 * fails here.
 */
#include "dumptest.h"
#include "json.h"

#include <gtest/gtest.h>

using namespace ZefDump;
using namespace ZefKeyboardMap;

TEST(Json, EachFieldAsItsNumberAndInWords)
{
    LoadedMap map;
    map.name = "s.zefmap";
    // 0xffff means no character, so both "unicode" and "character" come out as null. Flags print
    // as their sum, 3 for letter and dead together. Scan code 600 and special 0 have no name,
    // hence null beside the number.
    map.tables.keymap = {{42, 0xffff, 0x01000020, ModPlain, IsModifier, ModShift},
                         {59, 0xffff, 0x01000000, ModAlt, IsSystem, 0x102},
                         {600, 0x00e9, 0x000000e9, ModAltGr | ModShift, IsLetter | IsDead, 0}};
    map.tables.keycompose = {{0x0027, 0x0065, 0x00e9}};
    EXPECT_EQ(
        json(map),
        "{\n"
        "  \"file\": \"s.zefmap\",\n"
        "  \"kind\": \"zefmap\",\n"
        "  \"mappings\": [\n"
        "    {\"scan_code\": 42, \"key\": \"LeftShift\", \"modifiers\": 0, \"combination\": "
        "\"plain\", \"unicode\": null, \"character\": null, \"zefcode\": 16777248, \"key_code\": "
        "\"Shift\", \"flags\": 4, \"flag_names\": [\"modifier\"], \"special\": 1, "
        "\"special_name\": \"shift\"},\n"
        "    {\"scan_code\": 59, \"key\": \"F1\", \"modifiers\": 8, \"combination\": \"alt\", "
        "\"unicode\": null, \"character\": null, \"zefcode\": 16777216, \"key_code\": \"Escape\", "
        "\"flags\": 8, \"flag_names\": [\"system\"], \"special\": 258, \"special_name\": "
        "\"Console_3\"},\n"
        "    {\"scan_code\": 600, \"key\": null, \"modifiers\": 3, \"combination\": "
        "\"shift+altgr\", \"unicode\": 233, \"character\": \"\u00e9\", \"zefcode\": 233, "
        "\"key_code\": \"eacute\", \"flags\": 3, \"flag_names\": [\"dead\", \"letter\"], "
        "\"special\": 0, \"special_name\": null}\n"
        "  ],\n"
        "  \"compose_rules\": [\n"
        "    {\"first\": 39, \"first_character\": \"'\", \"second\": 101, \"second_character\": "
        "\"e\", \"result\": 233, \"result_character\": \"\u00e9\"}\n"
        "  ]\n"
        "}\n");

    // The name set above stays, so only the kind and the lists change; an empty list closes on its
    // own line as [].
    map.kind = SourceKind::Keymap;
    map.tables = {};
    EXPECT_EQ(json(map), "{\n"
                         "  \"file\": \"s.zefmap\",\n"
                         "  \"kind\": \"keymap\",\n"
                         "  \"mappings\": [],\n"
                         "  \"compose_rules\": []\n"
                         "}\n");
}

TEST(Json, StringsStayValidWhateverTheyHold)
{
    EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(jsonString("tab\there"), "\"tab\\u0009here\"");
    EXPECT_EQ(jsonString("caf\xc3\xa9"), "\"caf\u00e9\"");
    // Bytes that are no UTF-8: a stray Latin-1 byte, an overlong slash, a
    // UTF-8 surrogate, a cut sequence.
    EXPECT_EQ(jsonString("caf\xe9"), "\"caf\ufffd\"");
    // Each bad byte gets a U+FFFD of its own: two for C0 AF, three for ED A0 80.
    EXPECT_EQ(jsonString("\xc0\xaf"), "\"\ufffd\ufffd\"");
    EXPECT_EQ(jsonString("\xed\xa0\x80"), "\"\ufffd\ufffd\ufffd\"");
    EXPECT_EQ(jsonString("\xe2\x82"), "\"\ufffd\ufffd\"");
    // DEL and the C1 controls (a raw U+009B starts a terminal's control
    // sequence) as escapes; U+00A0 stays.
    EXPECT_EQ(jsonString("a\x7f\xc2\x9b\xc2\x80\xc2\xa0"), "\"a\\u007f\\u009b\\u0080\u00a0\"");
}

TEST(Json, StringsInAPageScriptEndNoElementAndNoLine)
{
    // '<', '>', '&' and every character beyond ASCII as escapes (one beyond the
    // BMP as its two halves), the rest as in a document.
    EXPECT_EQ(jsonString("</script>&\xe2\x80\xa8\xe2\x80\xa9", JsonPlace::Script),
              "\"\\u003c/script\\u003e\\u0026\\u2028\\u2029\"");
    // U+1F600 less 0x10000 is 0xf600: the upper ten bits, 0x3d, give d83d and the lower ten,
    // 0x200, give de00.
    EXPECT_EQ(jsonString("a\"\t\xc3\xa9\xf0\x9f\x98\x80", JsonPlace::Script),
              "\"a\\\"\\u0009\\u00e9\\ud83d\\ude00\"");
    EXPECT_EQ(jsonString("caf\xe9", JsonPlace::Script), "\"caf\\ufffd\"");
    EXPECT_EQ(jsonString("</script>"), "\"</script>\"");
}

TEST(Json, CharactersThatUtf8CannotCarryAreEscaped)
{
    LoadedMap map;
    // 0xd800 is half of a surrogate pair and has no UTF-8 form, so it must be written as an escape
    // to keep the document valid UTF-8.
    map.tables.keycompose = {{0x0022, 0x0001, 0xd800}, {0x007f, 0x009b, 0x00a0}};
    const std::string text = json(map);
    EXPECT_NE(text.find("\"first_character\": \"\\u007f\", \"second\": 155, \"second_character\": "
                        "\"\\u009b\", \"result\": 160, \"result_character\": \"\u00a0\"}"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"first_character\": \"\\\"\", \"second\": 1, \"second_character\": "
                        "\"\\u0001\", \"result\": 55296, \"result_character\": \"\\ud800\"}"),
              std::string::npos)
        << text;
}
