// An XKB keymap turned into the key mapping table and the compose rules of a
// zefmap, with an account of what could not be carried.
#pragma once

#include "keyboardmap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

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
    Shortfall beyondBmp;            // key-levels whose character lies above U+FFFF
    Shortfall noEquivalent;         // key-levels whose keysym the vocabulary has no key for
    Shortfall launcherKeys;         // key-levels of launcher, media and other keys no console has
    Shortfall otherDeadKeys;        // key-levels with a dead key beyond the nineteen
    Shortfall severalKeysyms;       // key-levels that give more than one keysym
    Shortfall composeResults;       // compose results of more than one or no BMP character
    Shortfall capsLock;             // key-levels where Caps Lock gives what Shift does not give
    Shortfall beyondLevels;         // keysyms at levels that no combination reaches (level 5...)
    Shortfall composeSequences;     // sequences of the Compose key and two more keys
    std::size_t layouts = 1;        // layouts (groups) in the keymap
    bool secondBehindAltGr = false; // the second layout is carried behind AltGr

    // One line for each kind that occurred, none when everything was carried.
    std::vector<std::string> lines() const;
};

// Counts of what was carried, for the summary of a sweep and the tests.
struct Carried {
    std::size_t characters = 0; // key combinations (Caps Lock off) carrying their character
    std::size_t deadKeys = 0;   // key combinations carrying one of the nineteen
    std::size_t composeRules = 0;
};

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

// The key codes of the `us` layout by scan code, without and with Shift:
// what Control and Alt carry on a key whose character has no key code of its
// own (Control+C on a Cyrillic layout). The layout is compiled the first time
// a code is asked for.
class UsKeyCodes {
public:
    explicit UsKeyCodes(xkb_context *context) : m_context(context) {}
    ~UsKeyCodes();
    UsKeyCodes(const UsKeyCodes &) = delete;
    UsKeyCodes &operator=(const UsKeyCodes &) = delete;

    // KeyUnknown where `us` has no character with a key code there.
    std::uint32_t get(std::uint16_t scan, bool shift);

private:
    static constexpr std::uint32_t NotRead = 0;

    xkb_context *m_context;
    xkb_keymap *m_keymap = nullptr;
    xkb_state *m_states[2] = {nullptr, nullptr}; // without and with Shift
    std::vector<std::uint32_t> m_codes;          // by scan code, then Shift; NotRead at first
    bool m_tried = false;
};

// Scan codes are XKB key codes minus 8, within 1 to 0x2ff. The Compose table
// is read only when the layout has a dead key or a Compose key.
Conversion convertLayout(xkb_keymap *keymap, ComposeTable &compose, UsKeyCodes &us);
// The same with the `us` layout compiled in the Compose table's context.
Conversion convertLayout(xkb_keymap *keymap, ComposeTable &compose);

} // namespace ZefXkb
