/*
 * Compares the plain-text listing of a map with its exact expected text, padding included. The
 * tables go straight to listing(), without a file or a map name. Column widths follow the widest
 * cell or heading, so one longer value in a table moves the columns after it in every line, and
 * the expected texts change with it.
 */
#include "dumptest.h"
#include "listing.h"

#include <gtest/gtest.h>

using namespace ZefDump;

// Scan codes are right-aligned to three places, and a missing character, flag or special value
// shows as a dash so that each column stays filled.
TEST(Listing, OneAlignedLinePerMappingThenTheComposeRules)
{
    EXPECT_EQ(listing(dumptest::sampleTables()),
              "mappings: 9\n"
              "scan code        combination  character  key code    flags     special\n"
              "  1 (Esc)        plain        -          Escape      -         -\n"
              " 13 (Equal)      plain        U+0027 '   dead_acute  dead      -\n"
              " 16 (Q)          altgr        U+0040 @   at          -         -\n"
              " 18 (E)          plain        U+0065 e   E           letter    -\n"
              " 18 (E)          shift        U+0045 E   E           letter    -\n"
              " 18 (E)          altgr        U+20AC \u20ac   unknown     -         -\n"
              " 18 (E)          control      U+0065 e   control+E   letter    -\n"
              " 42 (LeftShift)  plain        -          Shift       modifier  shift\n"
              " 59 (F1)         alt          -          Escape      system    Console_3\n"
              "\n"
              "compose rules: 2\n"
              "U+0027 ' + U+0065 e -> U+00E9 \u00e9\n"
              "U+0060 ` + U+0061 a -> U+00E0 \u00e0\n");
}

// Padding counts screen columns, not bytes: U+4E00 takes two and the combining U+0301 on its
// circle takes one. In the compose rules the second character is padded to the wider of the two,
// hence the extra space after A, while the result ends its line without padding. Flag bits without
// a name are listed one by one, so 0x30 gives 0x10+0x20.
TEST(Listing, ColumnsLineUpAroundCharactersOfOtherWidths)
{
    ZefDump::KeyboardTables t;
    t.keymap = {
        {2, 0x0009, 0x01000001, 0, 0, 0},      // a control: code only
        {3, 0x4e00, 0x01ffffff, 0, 0, 0},      // wide
        {4, 0x0301, 0x01ffffff, 0, 0, 0},      // combining, on a dotted circle
        {5, 0x0041, 0x00000041, 0xff, 0x30, 0} // every modifier bit, unknown flags
    };
    t.keycompose = {{0x0301, 0x0041, 0x4e00}, {0x0060, 0x4e00, 0x0009}};
    EXPECT_EQ(listing(t),
              "mappings: 4\n"
              "scan code  combination                                        character  key code  "
              "flags      special\n"
              "  2 (1)    plain                                              U+0009     Tab       "
              "-          -\n"
              "  3 (2)    plain                                              U+4E00 \u4e00  "
              "unknown   -          -\n"
              "  4 (3)    plain                                              U+0301 \u25cc\u0301   "
              "unknown   -          -\n"
              "  5 (4)    shift+altgr+control+alt+shiftl+shiftr+ctrll+ctrlr  U+0041 A   A         "
              "0x10+0x20  -\n"
              "\n"
              "compose rules: 2\n"
              "U+0301 \u25cc\u0301 + U+0041 A  -> U+4E00 \u4e00\n"
              "U+0060 ` + U+4E00 \u4e00 -> U+0009\n");
}

// With no rows the headings alone set the widths. Both counts and the heading line are still
// printed.
TEST(Listing, EmptyTables)
{
    EXPECT_EQ(listing({}), "mappings: 0\n"
                           "scan code  combination  character  key code  flags  special\n"
                           "\n"
                           "compose rules: 0\n");
}
