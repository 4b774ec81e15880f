/*
 * Finds which real modifier bits of a keymap stand for the modifiers of a zefmap combination.
 * Shift, Control, Alt and Caps Lock are looked up by name, while AltGr and Num Lock are found by
 * pressing their keys in a trial state. LevelMasks::mask then joins the bits for a combination.
 */
#include "levelmasks.h"

#include "keyboardmap.h"
#include "xkbstate.h"

#include <xkbcommon/xkbcommon.h>

using namespace ZefKeyboardMap;

namespace ZefXkb {

std::uint32_t LevelMasks::mask(std::uint8_t combination) const
{
    return ((combination & ModShift) ? shift : 0) | ((combination & ModAltGr) ? altgr : 0) |
           ((combination & ModControl) ? control : 0) | ((combination & ModAlt) ? alt : 0);
}

// A modifier the keymap lacks gives 0, which adds nothing to a mask; index 3 gives 8.
std::uint32_t modifierBit(xkb_keymap *keymap, const char *name)
{
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    return index == XKB_MOD_INVALID ? 0 : std::uint32_t{1} << index;
}

LevelMasks levelMasks(xkb_keymap *keymap)
{
    LevelMasks masks;
    masks.shift = modifierBit(keymap, XKB_MOD_NAME_SHIFT);
    masks.control = modifierBit(keymap, XKB_MOD_NAME_CTRL);
    masks.alt = modifierBit(keymap, XKB_MOD_NAME_ALT);
    masks.capsLock = modifierBit(keymap, XKB_MOD_NAME_CAPS);
    // The first key whose first level is ISO_Level3_Shift: what it sets when
    // held is the third-level modifier; and what the first Num_Lock key
    // locks when pressed and released.
    const xkb_keycode_t min = xkb_keymap_min_keycode(keymap), max = xkb_keymap_max_keycode(keymap);
    for (xkb_keycode_t key = min; key <= max && (masks.altgr == 0 || masks.numLock == 0); ++key) {
        const xkb_keysym_t *syms = nullptr;
        const int n = xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &syms);
        if (n != 1)
            continue;
        std::uint32_t *mask = syms[0] == XKB_KEY_ISO_Level3_Shift ? &masks.altgr
                              : syms[0] == XKB_KEY_Num_Lock       ? &masks.numLock
                                                                  : nullptr;
        // The first key that yields a nonzero mask wins; later ones are skipped.
        if (!mask || *mask != 0)
            continue;
        // A fresh state for each key keeps modifiers held or locked by an earlier one out of the
        // result.
        State state(xkb_state_new(keymap));
        if (!state)
            break;
        xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
        // Depressed modifiers last only while the key is down, so they are read before any
        // release.
        if (mask == &masks.altgr) {
            *mask = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED);
        } else {
            xkb_state_update_key(state.get(), key, XKB_KEY_UP);
            *mask = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LOCKED);
        }
    }
    return masks;
}

} // namespace ZefXkb
