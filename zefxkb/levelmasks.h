// The modifier masks of an XKB keymap that the zefmap's combinations stand for.
#pragma once

#include <cstdint>

struct xkb_keymap;

namespace ZefXkb {

// The modifier masks of the combinations in the keymap: Shift and the layout's
// third-level modifier, the one that a key with ISO_Level3_Shift sets (0 when
// no key does, and the layout has no AltGr levels), and Control and Alt. The
// keys are read with Num Lock on (the modifier a key with Num_Lock locks), so
// that the keypad gives its digits, as in the console keymaps.
struct LevelMasks {
    std::uint32_t shift = 0;
    std::uint32_t altgr = 0;
    std::uint32_t control = 0;
    std::uint32_t alt = 0;
    std::uint32_t numLock = 0;
    std::uint32_t capsLock = 0;

    // The mask of a combination of ModShift, ModAltGr, ModControl and ModAlt.
    std::uint32_t mask(std::uint8_t combination) const;
};
LevelMasks levelMasks(xkb_keymap *keymap);

// The mask of the keymap's modifier `name` (XKB_MOD_NAME_SHIFT, ...), 0 when
// it has none of that name.
std::uint32_t modifierBit(xkb_keymap *keymap, const char *name);

} // namespace ZefXkb
