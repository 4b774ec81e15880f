// Levels of the keymap that other modifiers reach (a fifth level, ...) and
// Shift, AltGr, Control and Alt do not: counted, as the zefmap cannot hold them.
#include "converter.h"

#include "keysymmapping.h"
#include "xkbstate.h"

using namespace ZefKeyboardMap;

namespace ZefXkb {

std::vector<xkb_keycode_t> Converter::keysWithUnreachedLevels() const
{
    // The keys with a level that no combination reaches and a keysym that
    // the key gives nowhere else; for most layouts, none.
    std::vector<xkb_keycode_t> keys;
    const int layouts = m_second ? 2 : 1;
    for (const xkb_keycode_t key : m_keys) {
        if (key < 9 || key > MaxScanCode + 8u)
            continue;
        bool unreached = false;
        for (int layout = 0; layout < layouts && !unreached; ++layout) {
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(m_keymap, key, layout);
            for (xkb_level_index_t level = 0; level < levels && !unreached; ++level) {
                const auto id = static_cast<std::uint16_t>((layout << 8) | (level & 0xff));
                if (m_reached.contains(key, id))
                    continue;
                const xkb_keysym_t *syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(m_keymap, key, layout, level, &syms);
                for (int i = 0; i < n && !unreached; ++i)
                    unreached = syms[i] != XKB_KEY_NoSymbol && syms[i] != XKB_KEY_VoidSymbol &&
                                !givesElsewhere(key, syms[i]);
            }
        }
        if (unreached)
            keys.push_back(key);
    }
    return keys;
}

std::set<std::uint32_t> Converter::otherModifiers() const
{
    // The modifiers that the keymap's keys set, beyond the combinations' and
    // the two locks (a fifth level, ...). With a second layout behind AltGr,
    // the AltGr levels of both are out of reach as well.
    const std::uint32_t known = m_masks.shift | m_masks.altgr | m_masks.control | m_masks.alt |
                                m_masks.numLock | m_masks.capsLock;
    std::set<std::uint32_t> others;
    for (const xkb_keycode_t key : m_keys) {
        State state(xkb_state_new(m_keymap));
        if (!state)
            return {};
        xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
        const std::uint32_t mods = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_EFFECTIVE);
        if (mods & ~known)
            others.insert(mods & ~known);
    }
    if (m_second)
        others.insert(m_masks.altgr);
    return others;
}

void Converter::countUnreachedLevels()
{
    // What is out of reach is counted where other modifiers of the keymap
    // reach it.
    const std::vector<xkb_keycode_t> keys = keysWithUnreachedLevels();
    if (keys.empty())
        return;
    const std::set<std::uint32_t> others = otherModifiers();
    const int layouts = m_second ? 2 : 1;
    State state(xkb_state_new(m_keymap));
    KeyLevels seen;
    seen.reset(m_min, m_max);
    for (const std::uint32_t other : others) {
        for (int layout = 0; layout < layouts; ++layout) {
            for (int c = 0; c < Combinations; ++c) {
                if (!active(c) || (c & ModAltGr && m_second))
                    continue;
                xkb_state_update_mask(state.get(),
                                      m_masks.mask(static_cast<std::uint8_t>(c)) | other, 0,
                                      m_masks.numLock, 0, 0, layout);
                for (const xkb_keycode_t key : keys) {
                    const xkb_layout_index_t at = xkb_state_key_get_layout(state.get(), key);
                    const xkb_level_index_t level = xkb_state_key_get_level(state.get(), key, at);
                    const auto id = static_cast<std::uint16_t>(((at & 0xff) << 8) | (level & 0xff));
                    if (m_reached.contains(key, id) || !seen.insert(key, id))
                        continue;
                    const xkb_keysym_t *syms = nullptr;
                    const int n = xkb_keymap_key_get_syms_by_level(m_keymap, key, at, level, &syms);
                    for (int i = 0; i < n; ++i) {
                        if (syms[i] == XKB_KEY_NoSymbol || syms[i] == XKB_KEY_VoidSymbol ||
                            givesElsewhere(key, syms[i]))
                            continue;
                        const char *name = xkb_keymap_key_get_name(m_keymap, key);
                        m_out.summary.beyondLevels.add(std::string(name ? name : "?") + " " +
                                                       keysymName(syms[i]));
                    }
                }
            }
        }
    }
}

void Converter::countNumLockOff()
{
    // The keys are read with Num Lock on; where Num Lock off gives another
    // keysym (the keypad's cursor keys), the zefmap cannot follow: each such
    // key and combination (Caps Lock off) is counted, unless the console's
    // action stands there.
    if (m_masks.numLock == 0)
        return;
    State state(xkb_state_new(m_keymap));
    if (!state)
        return;
    // What each key gives with Num Lock off, kept for the keys of one level.
    constexpr xkb_keysym_t NotRead = 0xffffffff;
    std::vector<xkb_keysym_t> fixedOff(m_keys.size(), NotRead);
    for (int c = 0; c < Combinations; ++c) {
        if (!active(c))
            continue;
        const bool second = m_second && (c & ModAltGr);
        const auto held = static_cast<std::uint8_t>(second ? c & ~ModAltGr : c);
        xkb_state_update_mask(state.get(), m_masks.mask(held), 0, 0, 0, 0, second ? 1 : 0);
        for (std::size_t k = 0; k < m_keys.size(); ++k) {
            const xkb_keycode_t key = m_keys[k];
            if (key < 9 || key > MaxScanCode + 8u)
                continue;
            // The one keysym there (no Caps Lock to apply); a key of one
            // level gives that level with Num Lock off too, in every
            // combination.
            if (!m_fixed[k] || fixedOff[k] == NotRead) {
                const xkb_keysym_t *syms = nullptr;
                const int n = m_fixed[k]
                                  ? xkb_keymap_key_get_syms_by_level(m_keymap, key, 0, 0, &syms)
                                  : xkb_state_key_get_syms(state.get(), key, &syms);
                fixedOff[k] = n == 1 ? syms[0] : XKB_KEY_NoSymbol;
            }
            const xkb_keysym_t off = fixedOff[k];
            const auto keycode = static_cast<std::uint16_t>(key - 8);
            const Mapping *m = stored(keycode, static_cast<std::uint8_t>(c));
            if (!m)
                m = stored(keycode, 0);
            if (off == sym(key, c) || (m && (m->flags & IsSystem)))
                continue;
            m_out.summary.numLockOff.addMade([&] { return where(key, c) + " " + keysymName(off); });
        }
    }
}

} // namespace ZefXkb
