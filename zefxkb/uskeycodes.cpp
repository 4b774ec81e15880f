#include "uskeycodes.h"

#include "keysymmapping.h"

#include <xkbcommon/xkbcommon.h>

using namespace ZefKeyboardMap;

namespace ZefXkb {

namespace {

// The keysyms of `us` as the evdev rules make it for a pc105 keyboard
// (pc+us+inet(evdev)) on the keys where it gives characters, by XKB key code
// (the kernel's scan code plus 8), without and with Shift; the XKB name of
// each key beside it. The rules' key I129 gives none there. The test beside
// this compares the table with libxkbcommon's compile of the layout.
struct UsKey {
    std::uint16_t code;
    xkb_keysym_t plain, shifted;
};
constexpr UsKey usKeys[] = {
    {49, XKB_KEY_grave, XKB_KEY_asciitilde},        // TLDE
    {10, XKB_KEY_1, XKB_KEY_exclam},                // AE01
    {11, XKB_KEY_2, XKB_KEY_at},                    // AE02
    {12, XKB_KEY_3, XKB_KEY_numbersign},            // AE03
    {13, XKB_KEY_4, XKB_KEY_dollar},                // AE04
    {14, XKB_KEY_5, XKB_KEY_percent},               // AE05
    {15, XKB_KEY_6, XKB_KEY_asciicircum},           // AE06
    {16, XKB_KEY_7, XKB_KEY_ampersand},             // AE07
    {17, XKB_KEY_8, XKB_KEY_asterisk},              // AE08
    {18, XKB_KEY_9, XKB_KEY_parenleft},             // AE09
    {19, XKB_KEY_0, XKB_KEY_parenright},            // AE10
    {20, XKB_KEY_minus, XKB_KEY_underscore},        // AE11
    {21, XKB_KEY_equal, XKB_KEY_plus},              // AE12
    {24, XKB_KEY_q, XKB_KEY_Q},                     // AD01
    {25, XKB_KEY_w, XKB_KEY_W},                     // AD02
    {26, XKB_KEY_e, XKB_KEY_E},                     // AD03
    {27, XKB_KEY_r, XKB_KEY_R},                     // AD04
    {28, XKB_KEY_t, XKB_KEY_T},                     // AD05
    {29, XKB_KEY_y, XKB_KEY_Y},                     // AD06
    {30, XKB_KEY_u, XKB_KEY_U},                     // AD07
    {31, XKB_KEY_i, XKB_KEY_I},                     // AD08
    {32, XKB_KEY_o, XKB_KEY_O},                     // AD09
    {33, XKB_KEY_p, XKB_KEY_P},                     // AD10
    {34, XKB_KEY_bracketleft, XKB_KEY_braceleft},   // AD11
    {35, XKB_KEY_bracketright, XKB_KEY_braceright}, // AD12
    {38, XKB_KEY_a, XKB_KEY_A},                     // AC01
    {39, XKB_KEY_s, XKB_KEY_S},                     // AC02
    {40, XKB_KEY_d, XKB_KEY_D},                     // AC03
    {41, XKB_KEY_f, XKB_KEY_F},                     // AC04
    {42, XKB_KEY_g, XKB_KEY_G},                     // AC05
    {43, XKB_KEY_h, XKB_KEY_H},                     // AC06
    {44, XKB_KEY_j, XKB_KEY_J},                     // AC07
    {45, XKB_KEY_k, XKB_KEY_K},                     // AC08
    {46, XKB_KEY_l, XKB_KEY_L},                     // AC09
    {47, XKB_KEY_semicolon, XKB_KEY_colon},         // AC10
    {48, XKB_KEY_apostrophe, XKB_KEY_quotedbl},     // AC11
    {51, XKB_KEY_backslash, XKB_KEY_bar},           // BKSL
    {52, XKB_KEY_z, XKB_KEY_Z},                     // AB01
    {53, XKB_KEY_x, XKB_KEY_X},                     // AB02
    {54, XKB_KEY_c, XKB_KEY_C},                     // AB03
    {55, XKB_KEY_v, XKB_KEY_V},                     // AB04
    {56, XKB_KEY_b, XKB_KEY_B},                     // AB05
    {57, XKB_KEY_n, XKB_KEY_N},                     // AB06
    {58, XKB_KEY_m, XKB_KEY_M},                     // AB07
    {59, XKB_KEY_comma, XKB_KEY_less},              // AB08
    {60, XKB_KEY_period, XKB_KEY_greater},          // AB09
    {61, XKB_KEY_slash, XKB_KEY_question},          // AB10
    {65, XKB_KEY_space, XKB_KEY_space},             // SPCE
    {94, XKB_KEY_less, XKB_KEY_greater},            // LSGT
    {63, XKB_KEY_KP_Multiply, XKB_KEY_KP_Multiply}, // KPMU
    {82, XKB_KEY_KP_Subtract, XKB_KEY_KP_Subtract}, // KPSU
    {86, XKB_KEY_KP_Add, XKB_KEY_KP_Add},           // KPAD
    {106, XKB_KEY_KP_Divide, XKB_KEY_KP_Divide},    // KPDV
    {125, XKB_KEY_KP_Equal, XKB_KEY_KP_Equal},      // KPEQ
    {126, XKB_KEY_plusminus, XKB_KEY_plusminus},    // I126
    {187, XKB_KEY_parenleft, XKB_KEY_parenleft},    // I187
    {188, XKB_KEY_parenright, XKB_KEY_parenright},  // I188
    {442, XKB_KEY_dollar, XKB_KEY_dollar},          // I442
    {443, XKB_KEY_EuroSign, XKB_KEY_EuroSign},      // I443
};

} // namespace

std::uint32_t UsKeyCodes::get(std::uint16_t scan, bool shift)
{
    if (scan > MaxScanCode)
        return KeyUnknown;
    if (m_codes.empty())
        m_codes.assign(std::size_t{MaxScanCode + 1} * 2, NotRead);
    std::uint32_t &code = m_codes[std::size_t{scan} * 2 + (shift ? 1 : 0)];
    if (code != NotRead)
        return code;
    code = KeyUnknown;
    for (const UsKey &key : usKeys) {
        if (key.code != scan + 8u)
            continue;
        const xkb_keysym_t sym = shift ? key.shifted : key.plain;
        const std::uint32_t u = xkb_keysym_to_utf32(sym);
        if (isCharacter(u) && u <= 0xffff)
            code = characterMapping(sym, static_cast<std::uint16_t>(u)).zefcode;
        break;
    }
    return code;
}

} // namespace ZefXkb
