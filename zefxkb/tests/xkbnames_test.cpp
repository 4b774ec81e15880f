// The dead keys and the XKB names the vocabulary spells differently.
#include "keyboardmap.h"
#include "keysyms.h"
#include "xkbnames.h"

#include <gtest/gtest.h>

#include <set>

using namespace ZefKeyboardMap;
using namespace ZefXkb;

// The whole block of X11 dead keys, the nineteen and those beyond them.
TEST(XkbNames, DeadKeysymBlock)
{
    EXPECT_TRUE(isDeadKeysym(0xfe50)); // dead_grave
    EXPECT_TRUE(isDeadKeysym(0xfe63)); // dead_stroke
    EXPECT_EQ(deadKey(0xfe63), nullptr);
    EXPECT_FALSE(isDeadKeysym(0xfe03)); // ISO_Level3_Shift
}

TEST(XkbNames, OtherKeys)
{
    struct Case {
        const char *xkb;
        std::uint32_t zefcode;
        std::uint8_t flags;
        std::uint16_t special;
    };
    const Case cases[] = {
        {"ISO_Level3_Shift", 0x01001103, IsModifier, ModAltGr},
        {"Alt_R", 0x01000023, IsModifier, ModAlt},
        {"Meta_L", 0x01000023, IsModifier, ModAlt},
        {"Shift_R", 0x01000020, IsModifier, ModShift},
        {"Control_L", 0x01000021, IsModifier, ModControl},
        {"Multi_key", 0x01001120, 0, 0},
        {"Delete", 0x01000007, 0, 0},
        {"BackSpace", 0x01000003, 0, 0},
        {"Prior", 0x01000016, 0, 0},
        {"Page_Down", 0x01000017, 0, 0},
        {"Home", 0x01000010, 0, 0},
        {"KP_Home", 0x01000010 | KeypadModifier, 0, 0},
        {"KP_Enter", 0x21000005, 0, 0},
        {"ISO_Left_Tab", 0x01000001, 0, 0},
        {"F12", 0x0100003b, 0, 0},
        {"XF86Switch_VT_3", KeyEscape, IsSystem, SystemConsoleFirst + 2},
        {"Terminate_Server", KeyEscape, IsSystem, SystemZap},
        {"XF86AudioRaiseVolume", 0x01000072, 0, 0},
        {"XF86HangupPhone", 0x01100005, 0, 0},
        {"XF86WebCam", 0x01100020, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xkb);
        OtherKey key{};
        ASSERT_TRUE(resolveOtherKey(c.xkb, key));
        EXPECT_EQ(key.zefcode, c.zefcode);
        EXPECT_EQ(key.flags, c.flags);
        EXPECT_EQ(key.special, c.special);
        EXPECT_EQ(key.unicode, NoUnicode);
    }
    // No equivalent: unknown names, the vocabulary's Find and Select (its Home
    // and End), names it would take apart (Meta_ + a letter), dead keys by name,
    // consoles out of range, and the void symbol.
    for (const char *none : {"Print", "Menu", "Find", "Select", "Shift_Lock", "dead_caron",
                             "dead_acute", "XF86Switch_VT_0", "XF86Switch_VT_", "XF86Switch_VT_1x",
                             "Hyper_L", "VoidSymbol", "KP_Begin", "Meta_x"}) {
        OtherKey key{};
        EXPECT_FALSE(resolveOtherKey(none, key)) << none;
    }
}
