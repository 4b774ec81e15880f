/*
 * Compares the exact text that checkZefmap's findings give for a small sample map, sound or
 * damaged at known offsets. soundFile gets the bytes from the converter's own writer, setU8 and
 * setU16 overwrite fields in them, and problemLines turns the findings into text. The offsets
 * written in the tests rest on the order and number of the records in sampleTables, so a record
 * added there moves them. The last two tests change the tables instead of the bytes, for notes on
 * maps that are sound as files but leave keys or characters without effect.
 */
#include "check.h"
#include "dumptest.h"

#include <gtest/gtest.h>

using namespace ZefDump;
using namespace ZefKeyboardMap;
using dumptest::sampleTables;

namespace {

// The sample map as zefmap bytes: 9 mappings at 16 + 12k, 2 compose rules at
// 124 and 130, 136 bytes in all.
// The AltGr key that the sample's AltGr layer needs to be typed.
constexpr Mapping AltGrKey{100, 0xffff, 0x01001103, ModPlain, IsModifier, ModAltGr};

// The sample: sound as a file, with a note on its AltGr layer unless
// `altgrKey`.
std::string soundFile(bool altgrKey = false)
{
    // zefmapBytes writes a file into this directory and reads it back; the string returned no
    // longer needs the directory.
    testutil::TempDir dir;
    KeyboardTables t = sampleTables();
    // Key 100 goes behind key 59, the sample's last, so the records stay in scan code order.
    if (altgrKey)
        t.keymap.push_back(AltGrKey);
    return dumptest::zefmapBytes(dir, t);
}

// Keeps the low 8 bits of `value`. The offset must lie inside the string, as operator[] does not
// check it.
void setU8(std::string &bytes, std::size_t offset, unsigned value)
{
    bytes[offset] = static_cast<char>(value);
}

// Writes the high byte first, as the file's numbers are big-endian: 0x0300 at offset 112 becomes
// 03 at 112 and 00 at 113. Both bytes must already exist.
void setU16(std::string &bytes, std::size_t offset, unsigned value)
{
    bytes[offset] = static_cast<char>(value >> 8);
    bytes[offset + 1] = static_cast<char>(value);
}

// The problems found, notes on typing too unless `notes` is false.
std::vector<std::string> problemLines(const std::string &bytes, bool notes = true)
{
    std::vector<std::string> lines;
    for (const Problem &p : checkZefmap(dumptest::asBytes(bytes)))
        if (notes || !p.note)
            lines.push_back(problemLine("f.zefmap", p));
    return lines;
}

} // namespace

TEST(Check, SoundFileHasNoProblem)
{
    // The AltGr key is needed here, since a note would make the result non-empty just as damage
    // does.
    EXPECT_TRUE(checkZefmap(dumptest::asBytes(soundFile(true))).empty());

    // The smallest sound file: a header with both counts 0.
    const std::string empty("ZEFM\0\0\0\1\0\0\0\0\0\0\0\0", 16);
    // The length 16 is given to the constructor because a bare literal would end at the first zero
    // byte, after ZEFM.
    EXPECT_TRUE(checkZefmap(dumptest::asBytes(empty)).empty());
}

TEST(Check, EachKindOfDamageIsNamedWithItsOffsetAndRecord)
{
    struct Case {
        const char *what;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*damage)(std::string &);
        const char *problem;
    };
    // Within a mapping the scan code is at +0, the combination at +8, the flags at +9 and the
    // special at +10, so offset 61 = 16 + 12 * 3 + 9 is the flags byte of mapping 3. Each case
    // must cause one problem and no second one: scan code 0 goes into the first record and 768
    // into the last, which leaves the order intact. Flags 0x22 hold the known bit 0x02, so only
    // 0x20 is named.
    const Case cases[] = {
        {"magic", [](std::string &b) { b[0] = 'X'; },
         "f.zefmap: offset 0: header: magic is 0x5845464d, not 0x5a45464d (ZEFM)"},
        {"version", [](std::string &b) { setU8(b, 7, 2); },
         "f.zefmap: offset 4: header: version is 2, not 1"},
        {"cut in the header", [](std::string &b) { b.resize(10); },
         "f.zefmap: offset 10: header: the file ends after 10 bytes, inside the 16-byte header"},
        {"cut in the last compose rule", [](std::string &b) { b.pop_back(); },
         "f.zefmap: offset 135: end of file: the file ends after 135 bytes; 9 mappings and 2 "
         "compose rules need 136"},
        {"a byte too many", [](std::string &b) { b.push_back('\0'); },
         "f.zefmap: offset 136: end of file: the file is 137 bytes long; 9 mappings and 2 compose "
         "rules end at byte 136"},
        {"counts too high", [](std::string &b) { setU8(b, 15, 3); },
         "f.zefmap: offset 136: end of file: the file ends after 136 bytes; 9 mappings and 3 "
         "compose rules need 142"},
        {"scan code 0", [](std::string &b) { setU16(b, 16, 0); },
         "f.zefmap: offset 16: mapping 0 (scan code 0, plain): scan code 0 is outside 1 to 767"},
        {"scan code 0x300", [](std::string &b) { setU16(b, 112, 0x300); },
         "f.zefmap: offset 112: mapping 8 (scan code 768, alt): scan code 768 is outside 1 to "
         "767"},
        {"order", [](std::string &b) { setU16(b, 40, 1); },
         "f.zefmap: offset 40: mapping 2 (scan code 1, altgr): out of order: belongs before "
         "mapping 1 (scan code 13, plain)"},
        {"twice the same key", [](std::string &b) { setU8(b, 72, 0); },
         "f.zefmap: offset 64: mapping 4 (scan code 18, plain): same scan code and combination as "
         "mapping 3"},
        {"unknown flag", [](std::string &b) { setU8(b, 61, 0x22); },
         "f.zefmap: offset 61: mapping 3 (scan code 18, plain): unknown flag bits 0x20"},
        {"modifier key without modifier bits", [](std::string &b) { setU16(b, 110, 0); },
         "f.zefmap: offset 110: mapping 7 (scan code 42, plain): special 0x0000 is no set of "
         "modifier bits, as a modifier key needs"},
        {"modifier bits beyond 8", [](std::string &b) { setU16(b, 110, 0x101); },
         "f.zefmap: offset 110: mapping 7 (scan code 42, plain): special 0x0101 is no set of "
         "modifier bits, as a modifier key needs"},
        {"system key without action", [](std::string &b) { setU16(b, 122, 0x50); },
         "f.zefmap: offset 122: mapping 8 (scan code 59, alt): special 0x0050 is no system "
         "action, as a system key needs"},
        {"special on a plain key", [](std::string &b) { setU16(b, 26, 1); },
         "f.zefmap: offset 26: mapping 0 (scan code 1, plain): special 0x0001 on a key that is "
         "neither a modifier nor a system key"},
        {"modifier and system", [](std::string &b) { setU8(b, 109, IsModifier | IsSystem); },
         "f.zefmap: offset 109: mapping 7 (scan code 42, plain): flags modifier and system "
         "together"},
    };
    for (const Case &c : cases) {
        // Each case starts from fresh bytes, so that damage does not add up from one case to the
        // next.
        std::string bytes = soundFile();
        c.damage(bytes);
        // Notes are left out because this sample has no AltGr key and would get one. Comparing
        // with a list of one element also fails on any extra problem.
        EXPECT_EQ(problemLines(bytes, false), std::vector<std::string>{c.problem}) << c.what;
    }
}

TEST(Check, EveryProblemIsReportedInFileOrder)
{
    // The damage is spread over the header, two records and the end, and the lines must come by
    // rising offset: 4, 61, 112, 124. Notes are asked for as well, yet the missing AltGr key adds
    // none to these four.
    std::string bytes = soundFile();
    setU8(bytes, 7, 9);        // version
    setU8(bytes, 61, 0x82);    // unknown flag on mapping 3
    // 1024 is still above the 42 of mapping 7, so the record is out of range but not out of order.
    setU16(bytes, 112, 0x400); // scan code of mapping 8
    bytes.resize(124);         // mapping 8 is still whole; the compose rules are gone
    const std::vector<std::string> lines = problemLines(bytes);
    // Stops the test here on a wrong count, as the indexes below would otherwise read past the end
    // of the vector.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "f.zefmap: offset 4: header: version is 9, not 1");
    EXPECT_EQ(lines[1], "f.zefmap: offset 61: mapping 3 (scan code 18, plain): unknown flag bits "
                        "0x80");
    EXPECT_EQ(lines[2], "f.zefmap: offset 112: mapping 8 (scan code 1024, alt): scan code 1024 is "
                        "outside 1 to 767");
    EXPECT_EQ(lines[3], "f.zefmap: offset 124: end of file: the file ends after 124 bytes; 9 "
                        "mappings and 2 compose rules need 136");
}

TEST(Check, AForeignFileGetsItsHeaderProblemsOnly)
{
    // The first eight characters are read as the two header numbers: "keyc" is 0x6b657963, and
    // "ode " is 0x6f646520, or 1868850464. With this magic neither records nor length are
    // reported, while the wrong version in the test above still let the records be checked.
    const std::string text = "keycode 30 = a\nkeycode 31 = s\nkeycode 32 = d\n";
    EXPECT_EQ(problemLines(text),
              (std::vector<std::string>{
                  "f.zefmap: offset 0: header: magic is 0x6b657963, not 0x5a45464d (ZEFM)",
                  "f.zefmap: offset 4: header: version is 1868850464, not 1"}));
}

TEST(Check, HugeCountsLookOnlyAtTheRecordsPresent)
{
    // Counts near 2^32 must neither overflow the length nor read past the end.
    std::string bytes = soundFile();
    // The two halves together set the mapping count at offset 8 to 0xffffffff. The length needed
    // is 16 + 4294967295 * 12 + 2 * 6 = 51539607568, which cut to 32 bits would be 16 and look
    // shorter than the file.
    setU16(bytes, 8, 0xffff);
    setU16(bytes, 10, 0xffff);
    const std::vector<std::string> lines = problemLines(bytes);
    ASSERT_FALSE(lines.empty());
    // Only the last line is compared: the 12 bytes of the two compose rules are now as long as one
    // more mapping, which may bring problems of its own before it.
    EXPECT_EQ(lines.back(), "f.zefmap: offset 136: end of file: the file ends after 136 bytes; "
                            "4294967295 mappings and 2 compose rules need 51539607568");
}

TEST(Check, DeadKeysWithoutRulesAndCapsLockWithoutLetters)
{
    testutil::TempDir dir;
    KeyboardTables t = sampleTables();
    t.keymap.push_back(AltGrKey);
    t.keycompose = {{0x0060, 0x0061, 0x00e0}}; // none begins with the dead acute's '
    // A second dead acute, on shift, goes right behind the plain one to keep the order. The single
    // note expected shows that the character is named once, at its first record.
    t.keymap.insert(t.keymap.begin() + 2, {13, 0x0027, 0x01001251, ModShift, IsDead, 0});
    EXPECT_EQ(problemLines(dumptest::zefmapBytes(dir, t)),
              std::vector<std::string>{
                  "f.zefmap: offset 28: mapping 1 (scan code 13, plain): note: dead key dead_acute "
                  "(U+0027 ') begins no compose rule: it types its character before the next one "
                  "(the usual rules come in a compose file such as compose.latin1)"});

    // Without a letter marked, a Caps Lock key is named; with one, it is not.
    t = sampleTables();
    // Key 60 becomes mapping 9, at 16 + 12 * 9 = 124, the offset the note below gives.
    t.keymap.push_back({60, 0xffff, 0x01000024, ModPlain, 0, 0});
    t.keymap.push_back(AltGrKey);
    EXPECT_TRUE(problemLines(dumptest::zefmapBytes(dir, t)).empty());
    // Takes the mark from key 18, whose e and E are then cased letters that nothing marks. The
    // cast brings the complement, an int, back to the width of the flags.
    for (Mapping &m : t.keymap)
        m.flags &= static_cast<std::uint8_t>(~IsLetter);
    EXPECT_EQ(
        problemLines(dumptest::zefmapBytes(dir, t)),
        std::vector<std::string>{
            "f.zefmap: offset 124: mapping 9 (scan code 60, plain): note: Caps Lock key, but no "
            "record is marked as a letter: Caps Lock leaves the letters alone, as on key 18 (E) "
            "(a keymap marks its letters with +, as in keycode 30 = +a)"});
    // A map without cased letters (Arabic, say) has nothing for Caps Lock.
    std::erase_if(t.keymap, [](const Mapping &m) { return m.keycode == 18; });
    EXPECT_TRUE(problemLines(dumptest::zefmapBytes(dir, t)).empty());
}

TEST(Check, LettersCapsLockLeavesAloneAndLayersOutOfReach)
{
    testutil::TempDir dir;
    KeyboardTables t;
    // Key 16 is marked and keys 17 and 18 are not, so w and e are counted, once each despite their
    // shift records. The two characters on ctrlr belong to the other note. Key 42 holds shift,
    // which leaves ctrlr as the only combination out of reach.
    t.keymap = {
        {16, 'q', 'Q', ModPlain, IsLetter, 0},
        {16, 'Q', 'Q', ModShift, IsLetter, 0},
        {17, 'w', 'W', ModPlain, 0, 0},
        {17, 'W', 'W', ModShift, 0, 0},
        {17, 0x0436, KeyUnknown, ModCtrlR, 0, 0},
        {18, 'e', 'E', ModPlain, 0, 0},
        {18, 'E', 'E', ModShift, 0, 0},
        {18, 0x0443, KeyUnknown, ModCtrlR, 0, 0},
        {42, 0xffff, 0x01000020, ModPlain, IsModifier, ModShift},
    };
    EXPECT_EQ(
        problemLines(dumptest::zefmapBytes(dir, t)),
        (std::vector<std::string>{
            "f.zefmap: offset 40: mapping 2 (scan code 17, plain): note: 2 cased letters (U+0077 "
            "w U+0065 e) are not marked as letters while others are: Caps Lock turns the "
            "others and leaves these alone (a keymap marks its letters with +, as in "
            "keycode 30 = +a)",
            "f.zefmap: offset 64: mapping 4 (scan code 17, ctrlr): note: combination ctrlr "
            "holds 2 characters, but no modifier key of the map holds it: they cannot be "
            "typed"}));
    // A CtrlR key brings the layer within reach; marking the letters quiets the rest.
    t.keymap.push_back({97, 0xffff, 0x01000021, ModPlain, IsModifier, ModCtrlR});
    // The two modifier keys are skipped, as they type no character that could be a letter.
    for (Mapping &m : t.keymap)
        if (m.keycode != 42 && m.keycode != 97)
            m.flags |= IsLetter;
    EXPECT_TRUE(problemLines(dumptest::zefmapBytes(dir, t)).empty());
}
