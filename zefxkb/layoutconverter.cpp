/*
 * Turns one keymap into a Conversion by running the Converter's steps in a fixed order. The
 * modifier masks and the layout check come first, because reading the keysyms depends on both. The
 * keys read then get a block of slots each, convertKey works through them, and the used slots
 * become the key mapping table. The counts and compose rules come last, and a refused keymap
 * returns before any key is read.
 */
#include "converter.h"

#include "xkblayout.h"

#include <algorithm>
#include <string_view>

using namespace ZefKeyboardMap;

namespace ZefXkb {

namespace {

// True when a key of the keyboard (not the virtual <LVL3> that every evdev
// keymap has) is the first layout's third-level key.
bool hasAltGrKey(xkb_keymap *keymap)
{
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap);
         ++key) {
        const xkb_keysym_t *syms = nullptr;
        const char *name = xkb_keymap_key_get_name(keymap, key);
        if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &syms) == 1 &&
            syms[0] == XKB_KEY_ISO_Level3_Shift && !(name && std::string_view(name) == "LVL3"))
            return true;
    }
    return false;
}

} // namespace

// Sets m_second, which makes readKeysyms take the AltGr combinations from the second layout, so it
// must run before that.
bool Converter::acceptLayouts()
{
    const std::size_t layouts = xkb_keymap_num_layouts(m_keymap);
    m_out.summary.layouts = layouts;
    if (layouts > 2) {
        m_out.refusal = "The keymap has " + std::to_string(layouts) +
                        " layouts; a zefmap holds two at most, the second behind AltGr.";
        return false;
    }
    if (layouts == 2) {
        if (hasAltGrKey(m_keymap)) {
            m_out.refusal = "The first layout of the keymap has AltGr levels of its own; a zefmap "
                            "holds a second layout only behind AltGr, which it takes.";
            return false;
        }
        m_second = true;
        m_out.summary.secondBehindAltGr = true;
    }
    return true;
}

// Moves m_out into the result, so a Converter is good for one run.
Conversion Converter::run()
{
    m_masks = levelMasks(m_keymap);
    if (!acceptLayouts())
        return std::move(m_out);
    readKeysyms();
    // Slots for the scan codes of keys with a keysym alone, in their order.
    m_slotIndex.assign(MaxScanCode + 1, 0);
    std::size_t keys = 0;
    // Slots are numbered by key, not by scan code: keys with codes 9, 10 and 38 (scan codes 1, 2
    // and 30) get indexes 0, 1 and 2.
    for (const xkb_keycode_t key : m_keys)
        if (key >= 9 && key <= MaxScanCode + 8u)
            m_slotIndex[key - 8] = static_cast<std::uint16_t>(keys++);
    m_slots.reset(new Mapping[keys * Combinations]);
    m_used.assign(keys * Combinations, false);
    for (const xkb_keycode_t key : m_keys)
        if (key >= 9 && key <= MaxScanCode + 8u)
            convertKey(key);
    m_out.keymap.reserve(static_cast<std::size_t>(std::count(m_used.begin(), m_used.end(), true)));
    for (std::size_t i = 0; i < m_used.size(); ++i)
        if (m_used[i])
            m_out.keymap.push_back(m_slots[i]);
    countUnreachedLevels();
    countNumLockOff();
    composeRules();
    return std::move(m_out);
}

Conversion convertLayout(xkb_keymap *keymap, ComposeTable &compose, UsKeyCodes &us)
{
    return Converter(keymap, compose, us).run();
}

// The local key codes are only borrowed, and outlive the conversion that uses them.
Conversion convertLayout(xkb_keymap *keymap, ComposeTable &compose)
{
    UsKeyCodes us;
    return convertLayout(keymap, compose, us);
}

} // namespace ZefXkb
