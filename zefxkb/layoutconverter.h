// An XKB keymap turned into the key mapping table and the compose rules of a
// zefmap, with an account of what could not be carried.
#pragma once

#include "keyboardmap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct xkb_keymap;

namespace ZefXkb {

class ComposeTable;

// One kind of thing that could not be carried: how many, and a few examples.
struct Shortfall {
    static constexpr std::size_t MaxExamples = 5;

    std::size_t count = 0;
    std::vector<std::string> examples; // distinct, in the order met

    void add(const std::string &example);
};

struct Summary {
    Shortfall beyondBmp;      // key-levels whose character lies above U+FFFF
    Shortfall noEquivalent;   // key-levels whose keysym the vocabulary has no key for
    Shortfall otherDeadKeys;  // key-levels with a dead key beyond the nineteen
    Shortfall severalKeysyms; // key-levels that give more than one keysym
    Shortfall composeResults; // compose results of more than one or no BMP character
    std::size_t layouts = 1;  // layouts (groups) in the keymap; the first is carried

    // One line for each kind that occurred, none when everything was carried.
    std::vector<std::string> lines() const;
};

// Counts of what was carried, for the summary of a sweep and the tests.
struct Carried {
    std::size_t characters = 0; // key-levels at the four levels carrying their character
    std::size_t deadKeys = 0;   // key-levels at the four levels carrying one of the nineteen
    std::size_t composeRules = 0;
};

struct Conversion {
    std::vector<ZefKeyboardMap::Mapping> keymap; // ordered by scan code, then combination
    std::vector<ZefKeyboardMap::Composing> keycompose;
    Summary summary;
    Carried carried;
    bool composeFailed = false; // the layout has dead keys and the Compose table could not be read
};

// The modifier masks of the four levels in the keymap: Shift and the layout's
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

    // The mask of a combination of ModShift, ModAltGr, ModControl and ModAlt.
    std::uint32_t mask(std::uint8_t combination) const;
};
LevelMasks levelMasks(xkb_keymap *keymap);

// Scan codes are XKB key codes minus 8, within 1 to 0x2ff. The Compose table
// is read only when the layout has a dead key.
Conversion convertLayout(xkb_keymap *keymap, ComposeTable &compose);

} // namespace ZefXkb
