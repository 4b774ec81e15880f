// What small converted keymaps type through the keyboard model: the rules that
// make a map type what the console types with it (a bare letter alone on its
// line is a letter for Caps Lock, the usual compose rules where a map with
// dead keys has none, modifier locks, kbd's numbers for scan codes and dead
// keys).
#include "keynames.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZefKeyboardMap;
using testutil::ParsedText;

namespace {

struct TypingCase {
    const char *what;
    std::string kmap;
    std::string keys;
    std::u16string text;
    std::vector<std::string> warnings = {};
    friend void PrintTo(const TypingCase &c, std::ostream *os) { *os << c.what; }
};

class ConvertedTyping : public testing::TestWithParam<TypingCase> {};

TEST_P(ConvertedTyping, TypesWhatTheConsoleTypes)
{
    const TypingCase &c = GetParam();
    ParsedText parsed(c.kmap);
    parsed.reader.parser.addUsualComposeWhenNone();
    KeyboardModel model(parsed.keymap(), parsed.compose());
    std::vector<KeyChord> chords;
    std::string error;
    ASSERT_TRUE(parseKeySequence(c.keys, chords, error)) << error;
    std::u16string text;
    for (const KeyChord &chord : chords)
        text += model.type(chord);
    EXPECT_EQ(toUtf8(text), toUtf8(c.text));
    EXPECT_EQ(parsed.warnings(), c.warnings);
}

const std::string capsKey = "keycode 58 = Caps_Lock\n";
const std::string acute = "keycode 13 = dead_acute\nkeycode 18 = e\n";

INSTANTIATE_TEST_SUITE_P(
    Rules, ConvertedTyping,
    testing::Values(
        // A bare letter alone on its line is a letter for Caps Lock, as a
        // marked one; a line of several symbols marks nothing.
        TypingCase{"bare letter", capsKey + "keycode 42 = Shift\nkeycode 16 = q\n",
                   "capslock q leftshift+q", u"Qq"},
        TypingCase{"marked letter", capsKey + "keycode 16 = +q\n", "capslock q", u"Q"},
        TypingCase{"letter among symbols", "keymaps 0-1\n" + capsKey + "keycode 30 = a A\n",
                   "capslock a", u"a"},
        // Dead keys without any compose line get the usual rules; one
        // compose line, even a broken one, keeps the map's own.
        TypingCase{"dead key, no compose line", acute, "equal e", u"\u00e9"},
        TypingCase{"dead key and a compose line", acute + "compose 'a' 'b' to 'c'\n", "equal e",
                   u"'e"},
        TypingCase{"dead key and a broken compose line",
                   acute + "compose 'a'\n",
                   "equal e",
                   u"'e",
                   {"line 3: non-standard compose line"}},
        TypingCase{"Compose key, no compose line",
                   "keycode 127 = Compose\nkeycode 40 = apostrophe\nkeycode 18 = e\n",
                   "compose apostrophe e", u"\u00e9"},
        // Modifier locks: Shift_Lock is Caps Lock, the others their modifier
        // held; one warning a file for each lock.
        TypingCase{"Shift_Lock",
                   "keycode 58 = Shift_Lock\nkeycode 16 = q\nkeycode 2 = one exclam\n",
                   "capslock q KEY_1",
                   u"Q1",
                   {"line 1: Shift_Lock read as Caps_Lock: no shift lock in a zefmap"}},
        TypingCase{"AltGr_Lock",
                   "keymaps 0,2\nkeycode 16 = q at\nkeycode 100 = AltGr_Lock\n"
                   "keycode 97 = AltGr_Lock\n",
                   "rightalt+q q rightctrl+q",
                   u"@q@",
                   {"line 3: AltGr_Lock read as AltGr, held while pressed: no modifier lock in "
                    "a zefmap"}},
        TypingCase{"CtrlR_Lock and CtrlL_Lock",
                   "keymaps 0,64,128\nkeycode 16 = q w e\nkeycode 97 = CtrlR_Lock\n"
                   "keycode 29 = CtrlL_Lock\n",
                   "rightctrl+q leftctrl+q",
                   u"ew",
                   {"line 3: CtrlR_Lock read as CtrlR, held while pressed: no modifier lock in "
                    "a zefmap",
                    "line 4: CtrlL_Lock read as CtrlL, held while pressed: no modifier lock in "
                    "a zefmap"}},
        // Scan codes and dead keys as kbd's numbers.
        TypingCase{"hexadecimal and octal scan codes", "keycode 0x10 = q\nkeycode 021 = w\n", "q w",
                   u"qw"},
        TypingCase{"a numeric dead key",
                   "keycode 26 = 0x0da8\nkeycode 30 = a\nkeycode 57 = space\n"
                   "compose 168 'a' to 228\n",
                   "leftbrace a leftbrace space", u"\u00e4\u00a8"},
        TypingCase{"a numeric dead key without rules of its own",
                   "keycode 13 = 0x0db4\nkeycode 18 = e\n", "equal e equal equal",
                   u"\u00b4e\u00b4"}));

} // namespace
