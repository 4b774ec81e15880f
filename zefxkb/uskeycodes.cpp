#include "uskeycodes.h"

#include "keysymmapping.h"
#include "levelmasks.h"

#include <xkbcommon/xkbcommon.h>

using namespace ZefKeyboardMap;

namespace ZefXkb {

UsKeyCodes::~UsKeyCodes()
{
    for (xkb_state *state : m_states)
        xkb_state_unref(state);
    xkb_keymap_unref(m_keymap);
}

std::uint32_t UsKeyCodes::get(std::uint16_t scan, bool shift)
{
    if (!m_tried) {
        m_tried = true;
        m_codes.assign(std::size_t{MaxScanCode + 1} * 2, NotRead);
        // The keys of us as the evdev rules give them for a pc105 keyboard
        // (the main block, space, the key between Shift and Z, the keypad and
        // the rules' extra keys such as the euro sign's), without the
        // compatibility section that the key codes do not need.
        static const char usKeys[] =
            "xkb_keymap { xkb_keycodes { include \"evdev\" }; xkb_types { include \"complete\" }; "
            "xkb_compat { }; xkb_symbols { include \"pc+us+inet(evdev)\" }; };";
        m_keymap = m_context
                       ? xkb_keymap_new_from_string(m_context, usKeys, XKB_KEYMAP_FORMAT_TEXT_V1,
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
    if (scan > MaxScanCode || !state)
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
