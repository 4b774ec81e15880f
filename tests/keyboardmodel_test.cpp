// The keyboard model: what key sequences type on small keymaps, one rule of
// the model a row.
#include "keyboardmodel.h"
#include "keynames.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <map>

using namespace ZefKeyboardMap;

namespace {

// Types key sequences on small keymaps and checks the text, then drives the model key by key for
// what text alone can't show. The rows give a map as text, which the parser turns into mappings
// and compose rules, and a key sequence, which typed() feeds chord by chord to a single model, so
// locks and a waiting dead key carry over between chords. Tests of lookup order, duplicates and
// held modifiers build their tables by hand instead, because there the order of the records is the
// point.
struct TypingCase {
    const char *what;
    std::string kmap;
    std::string keys;
    std::string text; // UTF-8
};

// gtest prints a parameter through this operator, so a failing row shows the rule it stands for.
std::ostream &operator<<(std::ostream &os, const TypingCase &c)
{
    return os << c.what;
}

// One model serves the whole sequence, and the UTF-16 text of all chords is joined before the
// single conversion. A sequence that doesn't parse throws, so a slip in a row can't pass for a key
// that types nothing.
std::string typed(const std::vector<Mapping> &keymap, const std::vector<Composing> &compose,
                  const std::string &keys)
{
    std::vector<KeyChord> chords;
    std::string error;
    if (!parseKeySequence(keys, chords, error))
        throw std::runtime_error(error);
    KeyboardModel model(keymap, compose);
    std::u16string text;
    for (const KeyChord &chord : chords)
        text += model.type(chord);
    return toUtf8(text);
}

class Typing : public testing::TestWithParam<TypingCase> {};

TEST_P(Typing, GivesTheText)
{
    testutil::ParsedText parsed(GetParam().kmap);
    // Stops the row here if the map fails to parse, before its text is compared.
    ASSERT_TRUE(parsed.result);
    EXPECT_EQ(typed(parsed.keymap(), parsed.compose(), GetParam().keys), GetParam().text);
}

// The rows call these keys leftshift (42), rightshift (54), rightalt (100), leftctrl (29), leftalt
// (56) and capslock (58). No keymaps line stands here, so each map chooses its own combinations.
const std::string shifts = "keycode 42 = Shift\nkeycode 54 = Shift\nkeycode 100 = AltGr\n"
                           "keycode 29 = Control\nkeycode 56 = Alt\nkeycode 58 = Caps_Lock\n";
// The plus marks a symbol as a letter, which is what Caps Lock acts on; a key such as "one exclam"
// has no plus and keeps its symbol.
const std::string letters = "keymaps 0-15\n" + shifts + "keycode 30 = +a\nkeycode 48 = +b\n";
// The pair of apostrophe and e has two rules on purpose: 233 stands first and must win over 232.
// There is no rule for a capital E or for x, which the rows without a match rely on. The dead keys
// find their rules through their plain characters, dead_acute as the apostrophe and dead_diaeresis
// as the double quote.
const std::string deadKeys = "keymaps 0-1\n" + shifts +
                             "keycode 40 = dead_acute dead_diaeresis\n"
                             "keycode 18 = +e\nkeycode 45 = +x\nkeycode 57 = space\n"
                             "compose '\\'' 'e' to 233\ncompose '\\'' 'e' to 232\n"
                             "compose '\"' 'e' to 235\ncompose '\\'' '\"' to 168\n";

// Compose on the right Alt key, the apostrophe and the double quote on a key
// of their own.
const std::string composeKeys =
    deadKeys + "keycode 100 = Compose\nkeycode 41 = apostrophe quotedbl\n";

// Two rows traced: in "capslock a leftshift+b capslock a" the lock gives A, Shift cancels the lock
// and gives b, and the second press unlocks, so a follows. In "leftshift+apostrophe apostrophe e"
// the double quote waits, finds no rule with the apostrophe and is typed; the apostrophe then
// waits in its place and composes with e to U+00E9.
INSTANTIATE_TEST_SUITE_P(
    Model, Typing,
    testing::Values(
        TypingCase{"a held Shift gives the shift record", letters, "leftshift+a b", "Ab"},
        TypingCase{"Shift held across keys", letters, "leftshift+a+b a", "ABa"},
        TypingCase{"either Shift key", letters, "rightshift+b", "B"},
        TypingCase{"Caps Lock toggles Shift on letters", letters,
                   "capslock a leftshift+b capslock a", "Aba"},
        TypingCase{"Caps Lock leaves other keys alone",
                   "keymaps 0-1\n" + shifts + "keycode 2 = one exclam\n", "capslock KEY_1", "1"},
        TypingCase{"Caps Lock keeps a letter whose other case has no record",
                   shifts + "plain keycode 30 = +a\n", "capslock a", "a"},
        TypingCase{"a one-symbol line serves every combination",
                   "keymaps 0-2\n" + shifts + "keycode 57 = space\n",
                   "leftshift+space rightalt+space", "  "},
        TypingCase{"a missing combination falls back to plain",
                   "keymaps 0,2\n" + shifts + "keycode 3 = two at\n",
                   "rightalt+KEY_2 leftshift+KEY_2", "@2"},
        TypingCase{"Control on a letter is a shortcut", letters, "leftctrl+a b", "b"},
        TypingCase{"a dead key composes by the first rule in file order", deadKeys, "apostrophe e",
                   "\u00e9"},
        TypingCase{"the rules tell the cases apart", deadKeys, "apostrophe leftshift+e", "'E"},
        TypingCase{"no rule: the dead key's character, then the typed one", deadKeys,
                   "apostrophe x", "'x"},
        TypingCase{"dead key and space", deadKeys, "apostrophe space", "'"},
        TypingCase{"dead key twice", deadKeys, "apostrophe apostrophe e", "'e"},
        TypingCase{"two dead keys with a rule", deadKeys, "apostrophe leftshift+apostrophe",
                   "\u00a8"},
        TypingCase{"a second dead key without a rule waits", deadKeys,
                   "leftshift+apostrophe apostrophe e", "\"\u00e9"},
        TypingCase{"a modifier between dead key and letter", deadKeys,
                   "leftshift+apostrophe leftshift leftshift+e",
                   "\""
                   "E"},
        TypingCase{"the dead key's own character after it", composeKeys, "apostrophe grave", "'"},
        TypingCase{"Compose and two characters", composeKeys,
                   "rightalt grave e rightalt leftshift+grave e", "\u00e9\u00eb"},
        TypingCase{"Compose without a rule", composeKeys, "rightalt grave x rightalt grave space",
                   "'x'"},
        TypingCase{"Compose while a dead key waits does nothing", composeKeys,
                   "apostrophe rightalt e", "\u00e9"},
        TypingCase{"a system key types nothing",
                   "keymaps 0-15\n" + shifts + "control alt keycode 60 = Console_2\n",
                   "leftctrl+leftalt+f2", ""},
        TypingCase{"a key without a record types nothing", letters, "x a", "a"}));

TEST(KeyboardModel, SystemKeyNamesItsAction)
{
    testutil::ParsedText parsed(shifts + "control alt keycode 60 = Console_2\n"
                                         "control alt keycode 111 = Boot\n"
                                         "alt keycode 105 = Decr_Console\n");
    KeyboardModel model(parsed.keymap(), parsed.compose());
    std::vector<KeyResult> events;
    model.type({29, 56, 60}, &events);
    // Three keys give a press and a release each, presses first, so index 2 is the press of key 60
    // with Control and Alt already held.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[2].effect, KeyResult::System);
    EXPECT_EQ(events[2].combination, ModControl | ModAlt);
    EXPECT_EQ(systemActionText(events[2].special), "console 2");
    events.clear();
    model.type({29, 56, 111}, &events);
    EXPECT_EQ(systemActionText(events[2].special), "reboot");
    events.clear();
    model.type({56, 105}, &events);
    EXPECT_EQ(systemActionText(events[1].special), "previous console");
    // type() releases the keys of its chord, so no modifier stays held after it.
    EXPECT_EQ(model.heldModifiers(), 0);
}

TEST(KeyboardModel, LocksAndRepeats)
{
    testutil::ParsedText parsed(letters + "keycode 69 = Num_Lock\nkeycode 70 = Scroll_Lock\n");
    KeyboardModel model(parsed.keymap(), parsed.compose());
    model.type({69});
    model.type({70});
    model.type({58});
    // Each lock key was pressed and released in a chord of its own; the locks outlast the release.
    EXPECT_TRUE(model.locks().num && model.locks().scroll && model.locks().caps);
    // A held Caps Lock key toggles once; a held letter types again.
    EXPECT_EQ(model.event(58, KeyEventKind::Repeat).effect, KeyResult::None);
    EXPECT_TRUE(model.locks().caps);
    EXPECT_EQ(model.press(30).text, u"A");
    EXPECT_EQ(model.event(30, KeyEventKind::Repeat).text, u"A");
    model.release(30);
    // A held Shift repeats nothing and stays held until its release.
    model.press(42);
    model.event(42, KeyEventKind::Repeat);
    EXPECT_EQ(model.heldModifiers(), ModShift);
    // Shift and Caps Lock cancel each other on a letter, so the lock still being on shows here as
    // a small a.
    EXPECT_EQ(model.press(30).text, u"a");
    model.release(42);
    EXPECT_EQ(model.heldModifiers(), 0);
    // No modifier is held any more, but Caps Lock is still on; only the reset clears it.
    model.reset();
    EXPECT_FALSE(model.locks().caps);
}

// The Shift record of key 30 stands before its plain one, so lookup can't rely on the order given.
// Sorting must keep equal records in their order, or 'c' could take the place of 'b'.
TEST(KeyboardModel, UnsortedAndDuplicateRecords)
{
    // The first of two records for one key and combination serves.
    const std::vector<Mapping> keymap = {
        {30, 'b', 'B', ModShift, 0, 0},
        {30, 'a', 'A', ModPlain, 0, 0},
        {30, 'c', 'C', ModShift, 0, 0},
        {42, NoUnicode, 0x01000020, ModPlain, IsModifier, ModShift},
    };
    KeyboardModel model(keymap, {});
    EXPECT_EQ(toUtf8(model.type({42, 30})), "b");
    EXPECT_EQ(toUtf8(model.type({30})), "a");

    // The same in a table in order, where a scan code out of range stands
    // last: it is left out.
    const std::vector<Mapping> inOrder = {
        keymap[1], keymap[0], keymap[2], keymap[3], {MaxScanCode + 1, 'z', 'Z', ModPlain, 0, 0}};
    KeyboardModel sorted(inOrder, {});
    EXPECT_EQ(toUtf8(sorted.type({42, 30})), "b");
    // Of five records three stay: the second Shift record of key 30 and the one beyond MaxScanCode
    // are gone.
    EXPECT_EQ(sorted.records().size(), 3u);
    EXPECT_EQ(sorted.find(MaxScanCode + 1, ModPlain), nullptr);
}

// The rules the model keeps, against the first rule in file order for each
// pair of a table with many repeats and first characters in no order.
TEST(KeyboardModel, KeepsTheFirstRuleForEachPair)
{
    std::vector<Composing> rules;
    std::uint32_t seed = 7;
    // The fixed seed gives the same table on each run, with unsigned arithmetic wrapping by
    // definition. The shift takes the upper 16 bits, as the low bits of such a generator repeat
    // after short periods.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    // Six first characters and 40 second ones allow at most 240 pairs, so 3000 rules must repeat
    // many of them. The values include both ends of the 16-bit range, 0x0000 and 0xffff.
    static const std::uint16_t firsts[] = {0x0027, 0xffff, 0x0000, 0x0060, 0x1e9e, 0x0041};
    for (int i = 0; i < 3000; ++i)
        rules.push_back({firsts[next() % 6], static_cast<std::uint16_t>(0x61 + next() % 40),
                         static_cast<std::uint16_t>(next())});
    // emplace leaves an existing key alone, so the map keeps the first result for each pair. It
    // also sorts by first and then second character, the order expected of the model below.
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint16_t> first;
    for (const Composing &c : rules)
        first.emplace(std::make_pair(c.first, c.second), c.result);

    const KeyboardModel model({}, rules);
    ASSERT_EQ(model.composeRuleCount(), first.size());
    std::vector<std::uint16_t> expectedFirsts;
    std::size_t index = 0;
    for (const auto &[pair, result] : first) {
        // The pairs arrive sorted, so comparing with the last entry is enough to list each first
        // character once.
        if (expectedFirsts.empty() || expectedFirsts.back() != pair.first)
            expectedFirsts.push_back(pair.first);
        EXPECT_EQ(model.compose(pair.first, pair.second), result);
        // The index counts through all rules in sorted order and doesn't start again at a new
        // first character.
        EXPECT_EQ(model.composeRuleIndex(pair.first, pair.second), index++);
    }
    EXPECT_EQ(model.composeFirsts(), expectedFirsts);
    for (const std::uint16_t f : expectedFirsts) {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> listed, expected;
        for (const KeyboardModel::ComposeRule &r : model.composeRules(f))
            listed.emplace_back(r.second, r.result);
        for (const auto &[pair, result] : first)
            if (pair.first == f)
                expected.emplace_back(pair.second, result);
        EXPECT_EQ(listed, expected) << f;
    }
    // Pairs without a rule.
    EXPECT_EQ(model.compose(0x0027, 0x0020), NoUnicode);
    EXPECT_EQ(model.compose(0x0028, 0x0061), NoUnicode);
    // A pair without a rule gets the rule count as its index, one past the last valid one.
    EXPECT_EQ(model.composeRuleIndex(0x0028, 0x0061), model.composeRuleCount());
    EXPECT_TRUE(model.composeRules(0x0028).empty());
    const KeyboardModel none({}, {});
    // Zero is a valid first character, as the table above has it, so an empty model must report no
    // rule here too.
    EXPECT_EQ(none.compose(0, 0), NoUnicode);
    EXPECT_TRUE(none.composeFirsts().empty());
}

// The combinations the map's own modifier keys hold, and the keys for each,
// as a press of them in turn holds it.
TEST(KeyboardModel, HoldingKeys)
{
    const std::vector<Mapping> keymap = {
        {42, NoUnicode, 0x01000020, ModPlain, IsModifier, ModShift},
        // AltGr, and ShiftL only while Shift is held.
        {100, NoUnicode, 0x01001103, ModPlain, IsModifier, ModAltGr},
        {100, NoUnicode, 0x01000020, ModShift, IsModifier, ModShiftL},
        // Control, but a system key under AltGr, which holds nothing.
        {29, NoUnicode, 0x01000021, ModPlain, IsModifier, ModControl},
        {29, NoUnicode, KeyUnknown, ModAltGr, IsSystem | IsModifier, SystemReboot},
        {30, 'a', 'A', ModPlain, 0, 0},
    };
    KeyboardModel model(keymap, {});
    // The result has a slot for each of the 256 combinations, empty where no keys reach it.
    // ModPlain has a value, a chord of no keys.
    const auto holding = model.holdingKeys();
    std::vector<std::pair<unsigned, KeyChord>> held;
    for (unsigned c = 0; c < 256; ++c)
        if (holding[c])
            held.emplace_back(c, *holding[c]);
    const std::vector<std::pair<unsigned, KeyChord>> expected = {
        {ModPlain, {}},
        {ModShift, {42}},
        {ModAltGr, {100}},
        {ModShift | ModAltGr, {100, 42}},
        {ModControl, {29}},
        {ModShift | ModControl, {29, 42}},
        {ModAltGr | ModControl, {29, 100}},
        {ModShift | ModAltGr | ModControl, {29, 42, 100}},
        {ModShift | ModShiftL, {42, 100}},
        {ModShift | ModControl | ModShiftL, {42, 100, 29}},
    };
    // The order of keys matters: 42 then 100 meets the Shift record of key 100 and holds ShiftL,
    // while 100 then 42 holds AltGr and Shift. Likewise 29 must come before 100, since under AltGr
    // it is a system key. Comparing the whole list also rules out any further combination.
    EXPECT_EQ(held, expected);
    for (const auto &[combination, keys] : held) {
        for (std::uint16_t key : keys)
            model.press(key);
        EXPECT_EQ(model.heldModifiers(), combination);
        // Lets go of the held keys, so the next chord starts from no modifiers.
        model.reset();
    }
    // Without the Shift key, nothing holds shift.
    const auto without = model.holdingKeys(42);
    EXPECT_FALSE(without[ModShift]);
    // Leaving out key 42 takes away only what needs it; Control is still held by its own key.
    EXPECT_EQ(without[ModControl], KeyChord{29});
}

// Covers UTF-8 lengths from one to four bytes; the pair d83d de00 is the single character U+1F600.
TEST(KeyboardModel, TextAsUtf8)
{
    EXPECT_EQ(toUtf8(u"a\u00e9\u20ac"), "a\xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(toUtf8(std::u16string{char16_t(0xd83d), char16_t(0xde00)}), "\xf0\x9f\x98\x80");
    // A high surrogate without its partner becomes U+FFFD, and the character after it is kept. The
    // literal is split because a hex escape would take the following a as another digit.
    EXPECT_EQ(toUtf8(std::u16string{char16_t(0xd83d), u'a'}), "\xef\xbf\xbd"
                                                              "a");
}

} // namespace
