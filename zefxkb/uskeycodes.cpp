#include "uskeycodes.h"

#include "keysymmapping.h"
#include "levelmasks.h"

#include <xkbcommon/xkbcommon.h>

#include <string>

using namespace ZefKeyboardMap;

namespace ZefXkb {

UsKeyCodes::~UsKeyCodes()
{
    for (xkb_state *state : m_states)
        xkb_state_unref(state);
    xkb_keymap_unref(m_keymap);
}

namespace {

// The keys that `us` gives characters on, as the evdev rules make it for a
// pc105 keyboard (pc+us+inet(evdev)): the main block, space, the key between
// left Shift and Z, the keypad's operators and the rules' extra keys (the
// euro sign's, the dollar's, ...), by their names in the XKB key code list,
// with their key codes (the kernel's scan codes plus 8). A key code list of
// these alone makes the layout's compile a fraction of one that reads the
// whole list.
struct CharacterKey {
    const char *name;
    std::uint16_t code;
};
constexpr CharacterKey characterKeys[] = {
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

constexpr bool hasCharacterKey(std::uint16_t scan)
{
    for (const CharacterKey &key : characterKeys)
        if (key.code == scan + 8u)
            return true;
    return false;
}

// us over those keys' key codes alone.
std::string characterKeysKeymap()
{
    std::string text = "xkb_keymap { xkb_keycodes { minimum = 8; maximum = 767; ";
    for (const CharacterKey &key : characterKeys)
        text += "<" + std::string(key.name) + "> = " + std::to_string(key.code) + "; ";
    text += "}; xkb_types { include \"complete\" }; xkb_compat { }; "
            "xkb_symbols { include \"pc+us+inet(evdev)\" }; };";
    return text;
}

} // namespace

std::uint32_t UsKeyCodes::get(std::uint16_t scan, bool shift)
{
    // `us` gives characters on those keys only: another key needs no
    // compile.
    if (scan > MaxScanCode || !hasCharacterKey(scan))
        return KeyUnknown;
    if (!m_tried) {
        m_tried = true;
        m_codes.assign(std::size_t{MaxScanCode + 1} * 2, NotRead);
        m_keymap = m_context ? xkb_keymap_new_from_string(m_context, characterKeysKeymap().c_str(),
                                                          XKB_KEYMAP_FORMAT_TEXT_V1,
                                                          XKB_KEYMAP_COMPILE_NO_FLAGS)
                             : nullptr;
        for (int s = 0; m_keymap && s < 2; ++s) {
            m_states[s] = xkb_state_new(m_keymap);
            if (m_states[s])
                xkb_state_update_mask(
                    m_states[s], s ? modifierBit(m_keymap, XKB_MOD_NAME_SHIFT) : 0, 0, 0, 0, 0, 0);
        }
    }
    xkb_state *state = m_states[shift ? 1 : 0];
    if (!state)
        return KeyUnknown;
    std::uint32_t &code = m_codes[std::size_t{scan} * 2 + (shift ? 1 : 0)];
    if (code == NotRead) {
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, scan + 8u);
        const std::uint32_t u = xkb_keysym_to_utf32(sym);
        code = isCharacter(u) && u <= 0xffff
                   ? characterMapping(sym, static_cast<std::uint16_t>(u)).zefcode
                   : KeyUnknown;
    }
    return code;
}

} // namespace ZefXkb
