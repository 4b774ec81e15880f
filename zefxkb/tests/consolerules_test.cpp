// The console keymaps' rules: the letter rule, Control of characters, and
// the console's actions that every layout gets.
#include "consolerules.h"
#include "keymapparser.h"
#include "layoutconverter.h"
#include "outputfile.h"
#include "testutil.h"
#include "xkblayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>

using namespace ZefKeyboardMap;
using ZefXkb::controlOf;
using ZefXkb::letterRule;

// The letter rule is the reader's: a keymap line that holds only the letter
// stores the same sixteen mappings.
TEST(ConsoleRules, LetterRuleIsTheReadersSingleLetterRule)
{
    for (const char *letter : {"a", "A", "+q", "Z"}) {
        SCOPED_TRACE(letter);
        testutil::TempDir dir;
        testutil::RecordingParser reader;
        ASSERT_TRUE(reader.parseFile(dir.write("l.kmap", std::string("keycode 30 = ") + letter)));
        const auto &table = reader.parser.keymap();
        ASSERT_EQ(table.size(), 16u);
        const char c = letter[0] == '+' ? letter[1] : letter[0];
        const std::uint8_t flags = letter[0] == '+' ? IsLetter : 0;
        for (const Mapping &m : table)
            EXPECT_EQ(letterRule(30, static_cast<std::uint16_t>(c), flags, m.modifiers), m)
                << int{m.modifiers};
    }
}

// Control as the console keymaps write it (us: control keycode 26 = Escape,
// keycode 5 = four dollar dollar Control_backslash, ...), resolved as the
// reader resolves those names; nothing for the keymaps' nul and the rest.
TEST(ConsoleRules, ControlGivesTheKeymapsControlCharacters)
{
    struct Case {
        char c;
        std::uint16_t unicode;
        std::uint32_t zefcode;
    };
    const Case cases[] = {
        {'[', NoUnicode, KeyEscape},          {'3', NoUnicode, KeyEscape},
        {'\\', 0x5c, 0x5c | ControlModifier}, {'4', 0x5c, 0x5c | ControlModifier},
        {']', 0x5d, 0x5d | ControlModifier},  {'5', 0x5d, 0x5d | ControlModifier},
        {'^', 0x5e, 0x5e | ControlModifier},  {'6', 0x5e, 0x5e | ControlModifier},
        {'-', 0x5f, 0x5f | ControlModifier},  {'_', 0x5f, 0x5f | ControlModifier},
        {'7', 0x5f, 0x5f | ControlModifier},  {'/', NoUnicode, 0x01000003},
        {'8', NoUnicode, 0x01000003},         {'h', 'h', 'H' | ControlModifier},
        {'J', 'j', 'J' | ControlModifier},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, c.c));
        const auto m = controlOf(static_cast<std::uint16_t>(c.c));
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->unicode, c.unicode);
        EXPECT_EQ(m->zefcode, c.zefcode);
        EXPECT_EQ(m->flags, 0);
    }
    for (const std::uint16_t none : {u' ', u'2', u'@', u'`', u'1', u'=', u'\u00e4', u'\u044f'})
        EXPECT_FALSE(controlOf(none).has_value()) << none;
}

TEST(ConsoleRules, AltAddsTheAltBitAndCombination)
{
    const Mapping m = ZefXkb::withAlt(Mapping{3, '2', '2', ModShift, 0, 0});
    EXPECT_EQ(m.zefcode, '2' | AltModifier);
    EXPECT_EQ(m.modifiers, ModShift | ModAlt);
    EXPECT_EQ(m.unicode, '2');
}

// The console's actions on every layout, as the distribution's console
// keymaps have them: Alt and Control+Alt with F1 to F12 switch consoles,
// Alt+Left and Alt+Right go to the previous and the next, Control+Alt+Delete
// (and the keypad's) reboots. Those mappings of both, compared by zefdump.
TEST(ConsoleRules, ConsoleActionsAreTheConsoleKeymaps)
{
#ifndef ZEFDUMP_BINARY
    GTEST_SKIP() << "zefdump is not built";
#else
    const std::string tree = "/usr/share/keymaps/i386";
    if (!std::filesystem::exists(tree + "/qwerty/us.kmap.gz"))
        GTEST_SKIP() << "console-data is not installed";
    testutil::TempDir dir;
    for (const char *sub : {"qwerty", "qwertz", "azerty", "include"})
        std::filesystem::copy(tree + "/" + sub, dir / sub,
                              std::filesystem::copy_options::recursive);
    std::filesystem::copy(tree + "/../include", dir / "common",
                          std::filesystem::copy_options::recursive);
    const testutil::RunResult gunzip = testutil::run("/bin/gzip", {"-dr", dir.path().string()});
    ASSERT_EQ(gunzip.exitCode, 0) << gunzip.err;

    // The console's actions: scan codes and combinations.
    const auto isAction = [](const Mapping &m) {
        const bool function =
            (m.keycode >= 59 && m.keycode <= 68) || m.keycode == 87 || m.keycode == 88;
        return (function && (m.modifiers == ModAlt || m.modifiers == (ModControl | ModAlt))) ||
               ((m.keycode == 105 || m.keycode == 106) && m.modifiers == ModAlt) ||
               ((m.keycode == 111 || m.keycode == 83) && m.modifiers == (ModControl | ModAlt));
    };
    const auto write = [&](const std::vector<Mapping> &all, const std::string &name) {
        std::vector<Mapping> actions;
        std::copy_if(all.begin(), all.end(), std::back_inserter(actions), isAction);
        OutputFile out(dir / name);
        EXPECT_TRUE(out.open());
        EXPECT_TRUE(writeZefmap(actions, {}, out));
        EXPECT_TRUE(out.close());
        return actions.size();
    };
    const std::pair<const char *, const char *> cases[] = {{"us", "qwerty/us.kmap"},
                                                           {"de", "qwertz/de-latin1.kmap"},
                                                           {"fr", "azerty/fr-latin1.kmap"},
                                                           {"ua", "qwerty/ua.kmap"}};
    for (const auto &[name, kmap] : cases) {
        SCOPED_TRACE(name);
        testutil::RecordingParser console;
        ASSERT_TRUE(console.parseFile(dir / kmap));
        ZefXkb::XkbLayout layout;
        ZefXkb::LayoutNames names;
        names.layout = name;
        ASSERT_TRUE(layout.compile(names));
        ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
        const ZefXkb::Conversion xkb = ZefXkb::convertLayout(layout.keymap(), compose);

        EXPECT_EQ(write(console.parser.keymap(), "console.zefmap"), 28u);
        EXPECT_EQ(write(xkb.keymap, "xkb.zefmap"), 28u);
        const testutil::RunResult diff =
            testutil::run(ZEFDUMP_BINARY, {"--diff=" + dir / "xkb.zefmap", dir / "console.zefmap"});
        EXPECT_EQ(diff.exitCode, 0) << diff.out << diff.err;
        EXPECT_EQ(diff.out, "");
    }
#endif
}
