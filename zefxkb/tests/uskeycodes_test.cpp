// The program's table of the `us` layout against libxkbcommon's compile of it
// from the installed XKB data.
#include "keysymmapping.h"
#include "levelmasks.h"
#include "uskeycodes.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace ZefKeyboardMap;

namespace {

// `us` as the evdev rules make it for a pc105 keyboard, over a key code list
// of the keys where it can give characters (by their XKB names): the main
// block, space, the key between left Shift and Z, the keypad's operators and
// the rules' extra keys.
std::string usKeymap()
{
    // These are XKB key codes, eight above the evdev scan codes that the test counts in: AE01 is
    // 10 here and scan code 2 there. A key left out of this list gets no symbol, so the test then
    // expects KeyUnknown for it.
    static const std::pair<const char *, int> keys[] = {
        {"TLDE", 49},  {"AE01", 10},  {"AE02", 11},  {"AE03", 12},  {"AE04", 13},  {"AE05", 14},
        {"AE06", 15},  {"AE07", 16},  {"AE08", 17},  {"AE09", 18},  {"AE10", 19},  {"AE11", 20},
        {"AE12", 21},  {"AD01", 24},  {"AD02", 25},  {"AD03", 26},  {"AD04", 27},  {"AD05", 28},
        {"AD06", 29},  {"AD07", 30},  {"AD08", 31},  {"AD09", 32},  {"AD10", 33},  {"AD11", 34},
        {"AD12", 35},  {"AC01", 38},  {"AC02", 39},  {"AC03", 40},  {"AC04", 41},  {"AC05", 42},
        {"AC06", 43},  {"AC07", 44},  {"AC08", 45},  {"AC09", 46},  {"AC10", 47},  {"AC11", 48},
        {"BKSL", 51},  {"AB01", 52},  {"AB02", 53},  {"AB03", 54},  {"AB04", 55},  {"AB05", 56},
        {"AB06", 57},  {"AB07", 58},  {"AB08", 59},  {"AB09", 60},  {"AB10", 61},  {"SPCE", 65},
        {"LSGT", 94},  {"KPMU", 63},  {"KPSU", 82},  {"KPAD", 86},  {"KPDV", 106}, {"KPEQ", 125},
        {"I126", 126}, {"I129", 129}, {"I187", 187}, {"I188", 188}, {"I442", 442}, {"I443", 443},
    };
    std::string text = "xkb_keymap { xkb_keycodes { minimum = 8; maximum = 767; ";
    for (const auto &[name, code] : keys)
        text += "<" + std::string(name) + "> = " + std::to_string(code) + "; ";
    // The symbols bind to keys by name, so only the keys declared above take part. An empty compat
    // section is enough because the test sets the modifier mask itself and presses no key.
    return text + "}; xkb_types { include \"complete\" }; xkb_compat { }; "
                  "xkb_symbols { include \"pc+us+inet(evdev)\" }; };";
}

} // namespace

// Works out the expected code of each scan code, plain and shifted, from the compiled keymap. Keys
// without a character are compared too, so a surplus entry in the table fails just as a missing
// one does.
TEST(UsKeyCodes, TheTableIsTheInstalledLayouts)
{
    if (!std::filesystem::exists("/usr/share/X11/xkb/symbols/us"))
        GTEST_SKIP() << "no XKB data (Debian: xkb-data)";
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), xkb_context_unref);
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_string(context.get(), usKeymap().c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                   XKB_KEYMAP_COMPILE_NO_FLAGS),
        xkb_keymap_unref);
    // A failed compile gives null, which the state below cannot be made from.
    ASSERT_TRUE(keymap);
    ZefXkb::UsKeyCodes us;
    int withCode = 0;
    for (int shift = 0; shift < 2; ++shift) {
        // A new state for each pass, so no modifier carries over.
        std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()),
                                                                     xkb_state_unref);
        xkb_state_update_mask(state.get(),
                              shift ? ZefXkb::modifierBit(keymap.get(), XKB_MOD_NAME_SHIFT) : 0, 0,
                              0, 0, 0, 0);
        for (std::uint16_t scan = 0; scan <= MaxScanCode; ++scan) {
            const xkb_keysym_t sym = xkb_state_key_get_one_sym(state.get(), scan + 8u);
            const std::uint32_t u = xkb_keysym_to_utf32(sym);
            // The bound comes before the cast, which would otherwise cut U+1F600 down to 0xf600.
            const std::uint32_t expected =
                ZefXkb::isCharacter(u) && u <= 0xffff
                    ? ZefXkb::characterMapping(sym, static_cast<std::uint16_t>(u)).zefcode
                    : KeyUnknown;
            EXPECT_EQ(us.get(scan, shift), expected) << "scan code " << scan << " shift " << shift;
            withCode += expected != KeyUnknown;
        }
    }
    // Guards against a keymap that compiles but gives hardly any characters, where KeyUnknown
    // would match KeyUnknown. The 60 keys over two passes allow 120 at most.
    EXPECT_GT(withCode, 100);
    // One past the loop's last scan code: the lookup has to answer this itself.
    EXPECT_EQ(us.get(MaxScanCode + 1, false), KeyUnknown);
}
