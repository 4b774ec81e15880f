// The Control and Alt combinations of character keys.
#include "consolerules.h"
#include "layoutconverter.h"
#include "testutil.h"
#include "xkblayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

using namespace ZefKeyboardMap;
using ZefXkb::controlOf;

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

// The Control combinations of the character keys against the console keymaps
// of the same name, as zefconv converts them (console-data's us and
// de-latin1): every Control record of those keymaps on a key that types a
// character at that level in the XKB layout is zefxkb's record too. The one
// exception is the keymap's own Control_g on the apostrophe of us, which must
// still differ, so that the list stays true. (Dead keys, such as the
// circumflex that de-latin1 gives Control_asciicircum, have no Control.)
TEST(ConsoleRules, ControlAgreesWithTheConsoleKeymaps)
{
    const std::string tree = "/usr/share/keymaps/i386";
    if (!std::filesystem::exists(tree + "/qwerty/us.kmap.gz"))
        GTEST_SKIP() << "console-data is not installed";
    testutil::TempDir dir;
    for (const char *sub : {"qwerty", "qwertz", "include"})
        std::filesystem::copy(tree + "/" + sub, dir / sub,
                              std::filesystem::copy_options::recursive);
    std::filesystem::copy(tree + "/../include", dir / "common",
                          std::filesystem::copy_options::recursive);
    const testutil::RunResult gunzip = testutil::run("/bin/gzip", {"-dr", dir.path().string()});
    ASSERT_EQ(gunzip.exitCode, 0) << gunzip.err;

    struct Case {
        const char *layout;
        const char *kmap;
        std::vector<int> exceptions; // scan codes
    };
    const Case cases[] = {{"us", "qwerty/us.kmap", {40}}, {"de", "qwertz/de-latin1.kmap", {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        testutil::RecordingParser console;
        ASSERT_TRUE(console.parseFile(dir / c.kmap));

        ZefXkb::XkbLayout layout;
        ZefXkb::LayoutNames names;
        names.layout = c.layout;
        ASSERT_TRUE(layout.compile(names));
        ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
        const ZefXkb::Conversion xkb = ZefXkb::convertLayout(layout.keymap(), compose);
        std::map<std::pair<int, int>, Mapping> at;
        for (const Mapping &m : xkb.keymap)
            at[{m.keycode, m.modifiers}] = m;

        int compared = 0;
        for (const Mapping &m : console.parser.keymap()) {
            if ((m.modifiers & ~(ModShift | ModAltGr)) != ModControl)
                continue;
            // Letter keys follow the letter rule (tested above); the keymaps'
            // console actions (control+altgr+KP_Period is Boot) have no XKB
            // counterpart.
            const auto level = at.find({m.keycode, m.modifiers & (ModShift | ModAltGr)});
            const auto plain = at.find({m.keycode, ModPlain});
            if (level == at.end() || level->second.unicode == NoUnicode ||
                (level->second.flags & IsDead) || (m.flags & IsSystem) ||
                (plain != at.end() && (plain->second.flags & IsLetter)))
                continue;
            const bool exception = std::find(c.exceptions.begin(), c.exceptions.end(), m.keycode) !=
                                   c.exceptions.end();
            const auto found = at.find({m.keycode, m.modifiers});
            EXPECT_EQ(found != at.end() && found->second == m, !exception)
                << m.keycode << " " << int{m.modifiers};
            ++compared;
        }
        EXPECT_GE(compared, 4); // the comparison did look at records
    }
}
