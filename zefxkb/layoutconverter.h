// An XKB keymap turned into the key mapping table and the compose rules of a
// zefmap, with an account of what could not be carried.
#pragma once

#include "conversionsummary.h"
#include "keyboardmap.h"
#include "levelmasks.h"
#include "uskeycodes.h"

#include <string>
#include <vector>

struct xkb_keymap;

namespace ZefXkb {

class ComposeTable;

struct Conversion {
    std::vector<ZefKeyboardMap::Mapping> keymap; // ordered by scan code, then combination
    std::vector<ZefKeyboardMap::Composing> keycompose;
    Summary summary;
    Carried carried;
    bool composeFailed = false; // the layout has dead keys or a Compose key, and the Compose
                                // table could not be read
    // Why the keymap cannot be carried at all (empty when it can): a keymap
    // of more than two layouts, or of two where the first has AltGr levels.
    std::string refusal;
};

// Scan codes are XKB key codes minus 8, within 1 to 0x2ff. The Compose table
// is read only when the layout has a dead key or a Compose key.
Conversion convertLayout(xkb_keymap *keymap, ComposeTable &compose, UsKeyCodes &us);
// The same with the `us` layout's key codes made for this conversion alone.
Conversion convertLayout(xkb_keymap *keymap, ComposeTable &compose);

} // namespace ZefXkb
