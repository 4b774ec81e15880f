// The console's actions that every layout gets.
#include "consolerules.h"
#include "keymapparser.h"
#include "keysyms.h"
#include "layoutconverter.h"
#include "outputfile.h"
#include "testutil.h"
#include "xkblayout.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>

using namespace ZefKeyboardMap;

// The actions, and no more: not with Shift or AltGr held as well, not on
// the keys beside them.
TEST(ConsoleRules, ActionsOnTheirKeysAndCombinationsOnly)
{
    // The combination is an int because joining two modifiers with | gives an int. It is narrowed
    // only at the call.
    struct Case {
        std::uint32_t keysym;
        int combination;
        const char *action; // nullptr: none
    };
    // The rows with an action are set against near misses that must give none: F1 with Shift added
    // or without Alt, F13 just past the range, Left with Control added, Delete without Control.
    const Case cases[] = {
        {XKB_KEY_F1, ModAlt, "Console_1"},
        {XKB_KEY_F12, ModControl | ModAlt, "Console_12"},
        {XKB_KEY_F1, ModShift | ModAlt, nullptr},
        {XKB_KEY_F1, ModControl, nullptr},
        {XKB_KEY_F13, ModAlt, nullptr},
        {XKB_KEY_Left, ModAlt, "Decr_Console"},
        {XKB_KEY_Right, ModAlt, "Incr_Console"},
        {XKB_KEY_Left, ModControl | ModAlt, nullptr},
        {XKB_KEY_Delete, ModControl | ModAlt, "Boot"},
        {XKB_KEY_KP_Delete, ModControl | ModAlt, "Boot"},
        {XKB_KEY_Delete, ModAlt, nullptr},
        {XKB_KEY_BackSpace, ModControl | ModAlt, nullptr},
    };
    for (const Case &c : cases) {
        // Zero stands for no action.
        const std::uint16_t action =
            ZefXkb::consoleAction(c.keysym, static_cast<std::uint8_t>(c.combination));
        // Both sides turn "no action" into the same word, so a failure prints names instead of
        // numbers. std::hex stays in force, so the combination is printed in hexadecimal too.
        EXPECT_EQ(action ? ZefKeyboardMap::systemActionName(action) : "none",
                  c.action ? c.action : "none")
            << std::hex << c.keysym << " " << c.combination;
    }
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
    // gzip replaces the files it unpacks, so the work is done on a copy and the installed tree
    // stays as it is.
    testutil::TempDir dir;
    for (const char *sub : {"qwerty", "qwertz", "azerty", "include"})
        std::filesystem::copy(tree + "/" + sub, dir / sub,
                              std::filesystem::copy_options::recursive);
    // Copied as "common" because the loop has already made an "include" folder here; under that
    // name the two would be mixed.
    std::filesystem::copy(tree + "/../include", dir / "common",
                          std::filesystem::copy_options::recursive);
    // Unpacks the whole copy in place: us.kmap.gz becomes us.kmap, the form of name the cases
    // below use.
    const testutil::RunResult gunzip = testutil::run("/bin/gzip", {"-dr", dir.path().string()});
    ASSERT_EQ(gunzip.exitCode, 0) << gunzip.err;

    // The console's actions: scan codes and combinations.
    const auto isAction = [](const Mapping &m) {
        // F1 to F10 are 59 to 68 in one run; F11 and F12 lie apart at 87 and 88.
        const bool function =
            (m.keycode >= 59 && m.keycode <= 68) || m.keycode == 87 || m.keycode == 88;
        // Modifiers are compared for equality, so Shift+Alt+F1 is left out. In full this picks 12
        // keys * 2 combinations + 2 arrows + 2 Delete keys = 28 mappings.
        return (function && (m.modifiers == ModAlt || m.modifiers == (ModControl | ModAlt))) ||
               ((m.keycode == 105 || m.keycode == 106) && m.modifiers == ModAlt) ||
               ((m.keycode == 111 || m.keycode == 83) && m.modifiers == (ModControl | ModAlt));
    };
    // Returns the number of mappings kept, for the caller to check. The checks inside are EXPECT
    // because an ASSERT needs a function that returns void.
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

        // The count guards the comparison: two files that both lack an action would show no
        // difference.
        EXPECT_EQ(write(console.parser.keymap(), "console.zefmap"), 28u);
        EXPECT_EQ(write(xkb.keymap, "xkb.zefmap"), 28u);
        // Both names are written anew for each layout, so the comparison has to come before the
        // next round.
        const testutil::RunResult diff =
            testutil::run(ZEFDUMP_BINARY, {"--diff=" + dir / "xkb.zefmap", dir / "console.zefmap"});
        EXPECT_EQ(diff.exitCode, 0) << diff.out << diff.err;
        EXPECT_EQ(diff.out, "");
    }
#endif
}
