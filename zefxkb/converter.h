// The conversion of one XKB keymap, step by step: the keysyms of every key in
// every state (layoutstates.cpp), each key's records (keyconversion.cpp), the
// levels no combination reaches (unreachedlevels.cpp) and the compose rules
// (composerules.cpp); layoutconverter.cpp runs the steps.
#pragma once

#include "keylevels.h"
#include "layoutconverter.h"
#include "xkbnames.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZefXkb {

constexpr int Combinations = 16;
constexpr int States = 2 * Combinations; // Caps Lock off, then on

enum class Kind { None, Character, Dead, Other };

// What a key gives in one combination, as the zefmap holds it.
struct Level {
    Kind kind = Kind::None;
    xkb_keysym_t sym = XKB_KEY_NoSymbol;
    ZefKeyboardMap::Mapping m{};
};
using KeyLevelsByCombination = std::array<Level, Combinations>;

class Converter {
public:
    Converter(xkb_keymap *keymap, ComposeTable &compose, UsKeyCodes &us)
        : m_keymap(keymap), m_compose(compose), m_us(us)
    {
    }

    Conversion run();

private:
    using Mapping = ZefKeyboardMap::Mapping;

    // False (with the refusal said) when the keymap's layouts cannot be carried.
    bool acceptLayouts();

    // The keysym of every key in every state, NoSymbol for none and
    // VoidSymbol for several, with the layout and level that give it.
    void readKeysyms();
    // True when the key gives `sym` in one of the states read.
    bool givesElsewhere(xkb_keycode_t key, xkb_keysym_t sym) const;
    bool active(int c) const
    {
        return !(c & ZefKeyboardMap::ModAltGr) || m_masks.altgr != 0 || m_second;
    }
    // The place of a key's state among those read (keys with a keysym only).
    std::size_t index(xkb_keycode_t key, int c, bool caps) const
    {
        return std::size_t{m_keyIndex[key - m_min]} * States + (caps ? Combinations : 0) + c;
    }
    xkb_keysym_t sym(xkb_keycode_t key, int c, bool caps = false) const
    {
        return m_syms[index(key, c, caps)];
    }
    // True the first time a key-level is met: what is not carried is
    // counted once for each.
    bool firstMeeting(xkb_keycode_t key, int c)
    {
        return m_counted.insert(key, m_where[index(key, c, false)]);
    }
    std::string where(xkb_keycode_t key, int c) const;
    // What a keysym is, read once for each: its kind and mapping, or the
    // kind of shortfall that it is counted as, with the example to give.
    struct Keysym {
        Level level;
        Shortfall *shortfall = nullptr;
        std::string example;
    };
    const Keysym &keysym(xkb_keysym_t sym);
    Level classify(xkb_keycode_t key, std::uint8_t c);

    // A key's records, in the steps that make them.
    void convertKey(xkb_keycode_t key);
    void storeLevels(std::uint16_t keycode, const KeyLevelsByCombination &levels);
    void storeConsoleActions(xkb_keycode_t key, std::uint16_t keycode);
    void storeNothing(std::uint16_t keycode, const KeyLevelsByCombination &levels);
    void markCapsLockLetters(xkb_keycode_t key, std::uint16_t keycode,
                             const KeyLevelsByCombination &levels);
    void dropPlainCopies(std::uint16_t keycode);
    void store(std::uint16_t keycode, std::uint8_t c, Mapping m);
    // The slot of a scan code's combination (scan codes of keys with a
    // keysym only).
    std::size_t slot(std::uint16_t keycode, int c) const
    {
        return std::size_t{m_slotIndex[keycode]} * Combinations + c;
    }
    Mapping *stored(std::uint16_t keycode, std::uint8_t c)
    {
        const std::size_t at = slot(keycode, c);
        return m_used[at] ? &m_slots[at] : nullptr;
    }

    // Levels that other modifiers of the keymap (a fifth level, ...) reach
    // and the combinations do not.
    void countUnreachedLevels();
    std::vector<xkb_keycode_t> keysWithUnreachedLevels() const;
    std::set<std::uint32_t> otherModifiers() const;
    // Keys and combinations that Num Lock off changes.
    void countNumLockOff();

    void composeRules();
    std::vector<ZefKeyboardMap::Composing> deadKeyRules(const DeadKey &dead,
                                                        xkb_compose_state *state);
    void composeKeyRules(xkb_compose_state *state);
    void countDeadKeySequences(xkb_compose_state *state);

    xkb_keymap *m_keymap;
    ComposeTable &m_compose;
    UsKeyCodes &m_us;
    LevelMasks m_masks;
    bool m_second = false; // the second layout behind AltGr
    xkb_keycode_t m_min = 0, m_max = 0;
    std::vector<xkb_keycode_t> m_keys;     // those with a keysym
    std::vector<bool> m_fixed;             // by m_keys: one layout of one level
    std::vector<std::uint16_t> m_keyIndex; // by key code - m_min: the place in m_keys
    std::vector<xkb_keysym_t> m_syms;      // by index()
    std::vector<std::uint16_t> m_where;    // by index(): layout << 8 | level
    KeyLevels m_reached, m_counted, m_countedCaps;
    std::unordered_map<xkb_keysym_t, Keysym> m_keysyms; // its nodes stay where they are
    xkb_keysym_t m_lastSym = 0;
    const Keysym *m_lastKeysym = nullptr;   // the entry of m_lastSym
    std::vector<std::uint16_t> m_slotIndex; // by scan code: the place of its slots
    // By slot(), in scan code order; only the slots of m_used hold a
    // mapping (the others are not even written, so that the memory of the
    // keys without any stays untouched).
    std::unique_ptr<Mapping[]> m_slots;
    std::vector<bool> m_used;
    std::vector<const DeadKey *> m_deadKeys; // on the layout, in key code order
    bool m_composeKey = false;               // Multi_key on the layout
    bool m_capsLockKey = false;              // a key whose first keysym is Caps_Lock
    // Characters typed, each with its keysyms in the order met.
    std::map<std::uint16_t, std::vector<xkb_keysym_t>> m_typed;
    Conversion m_out;
};

} // namespace ZefXkb
