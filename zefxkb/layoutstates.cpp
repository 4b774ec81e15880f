// The keysyms of every key in every state of the keymap, and what each keysym
// is in a zefmap.
#include "converter.h"

#include "keysymmapping.h"
#include "modifiernames.h"
#include "text.h"
#include "xkbstate.h"

#include <algorithm>

using namespace ZefKeyboardMap;

namespace ZefXkb {

void Converter::readKeysyms()
{
    m_min = xkb_keymap_min_keycode(m_keymap);
    m_max = xkb_keymap_max_keycode(m_keymap);
    for (KeyLevels *set : {&m_reached, &m_counted, &m_countedCaps})
        set->reset(m_min, m_max);
    m_keyIndex.assign(m_max - m_min + 1, 0);
    // Most key codes of the evdev rules have no keysym at all.
    for (xkb_keycode_t key = m_min; key <= m_max; ++key) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(m_keymap, key);
        if (layouts == 0)
            continue;
        m_keyIndex[key - m_min] = static_cast<std::uint16_t>(m_keys.size());
        m_keys.push_back(key);
        // A key of one layout and one level (most keys beyond the main
        // block) gives its one level in every state, whatever is held: it is
        // read in the first state of each Caps Lock and copied to the others.
        m_fixed.push_back(layouts == 1 && xkb_keymap_num_levels_for_key(m_keymap, key, 0) == 1);
        // Without a Caps Lock key (workman's is BackSpace) no state of it is
        // reached, and none is counted.
        const xkb_keysym_t *syms = nullptr;
        m_capsLockKey |= xkb_keymap_key_get_syms_by_level(m_keymap, key, 0, 0, &syms) == 1 &&
                         syms[0] == XKB_KEY_Caps_Lock;
    }
    m_syms.assign(m_keys.size() * States, XKB_KEY_NoSymbol);
    m_where.assign(m_syms.size(), 0xffff);
    State state(xkb_state_new(m_keymap));
    if (!state)
        return;
    for (int caps = 0; caps < 2; ++caps) {
        int firstRead = -1; // the combination whose states the fixed keys copy
        for (int c = 0; c < Combinations; ++c) {
            if (!active(c))
                continue;
            // Behind AltGr, the second layout's first two levels.
            const bool second = m_second && (c & ModAltGr);
            const auto held = static_cast<std::uint8_t>(second ? c & ~ModAltGr : c);
            xkb_state_update_mask(state.get(), m_masks.mask(held), 0,
                                  m_masks.numLock | (caps ? m_masks.capsLock : 0), 0, 0,
                                  second ? 1 : 0);
            for (std::size_t k = 0; k < m_keys.size(); ++k) {
                const xkb_keycode_t key = m_keys[k];
                if (m_fixed[k] && firstRead >= 0) {
                    const std::size_t from = index(key, firstRead, caps);
                    m_syms[index(key, c, caps)] = m_syms[from];
                    m_where[index(key, c, caps)] = m_where[from];
                    continue;
                }
                // The keysyms of the level that the state gives, as
                // xkb_state_key_get_syms finds them.
                const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), key);
                const xkb_level_index_t level = xkb_state_key_get_level(state.get(), key, layout);
                const xkb_keysym_t *syms = nullptr;
                const int n =
                    layout == XKB_LAYOUT_INVALID || level == XKB_LEVEL_INVALID
                        ? 0
                        : xkb_keymap_key_get_syms_by_level(m_keymap, key, layout, level, &syms);
                const std::size_t i = index(key, c, caps);
                // Caps Lock's capitals are what the one-keysym call gives: the
                // keysym or its capital, so only a keysym with a capital asks.
                m_syms[i] = n == 1  ? (caps && xkb_keysym_to_upper(syms[0]) != syms[0]
                                           ? xkb_state_key_get_one_sym(state.get(), key)
                                           : syms[0])
                            : n > 1 ? XKB_KEY_VoidSymbol
                                    : XKB_KEY_NoSymbol;
                m_where[i] = static_cast<std::uint16_t>(((layout & 0xff) << 8) | (level & 0xff));
                m_reached.insert(key, m_where[i]);
            }
            if (firstRead < 0)
                firstRead = c;
        }
    }
}

bool Converter::givesElsewhere(xkb_keycode_t key, xkb_keysym_t sym) const
{
    const auto begin = m_syms.begin() + static_cast<std::ptrdiff_t>(index(key, 0, false));
    return std::find(begin, begin + States, sym) != begin + States;
}

std::string Converter::where(xkb_keycode_t key, int c) const
{
    const char *name = xkb_keymap_key_get_name(m_keymap, key);
    return std::string(name ? name : "?") + " " + combinationName(static_cast<std::uint8_t>(c));
}

const Converter::Keysym &Converter::keysym(xkb_keysym_t sym)
{
    // The combinations of a key mostly give the keysym of the one before.
    if (m_lastKeysym && m_lastSym == sym)
        return *m_lastKeysym;
    const auto [at, fresh] = m_keysyms.try_emplace(sym);
    m_lastSym = sym;
    m_lastKeysym = &at->second;
    Keysym &k = at->second;
    if (!fresh)
        return k;
    Level &level = k.level;
    level.sym = sym;
    if (const DeadKey *dead = deadKey(sym)) {
        level.kind = Kind::Dead;
        level.m = Mapping{0, dead->unicode, dead->zefcode, 0, IsDead, 0};
        return k;
    }
    if (isDeadKeysym(sym)) {
        k.shortfall = &m_out.summary.otherDeadKeys;
        k.example = keysymName(sym);
        return k;
    }
    const std::uint32_t u = xkb_keysym_to_utf32(sym);
    if (isCharacter(u)) {
        if (u > 0xffff) {
            k.shortfall = &m_out.summary.beyondBmp;
            k.example = Text::codePointText(u);
            return k;
        }
        level.kind = Kind::Character;
        level.m = characterMapping(sym, static_cast<std::uint16_t>(u));
        return k;
    }
    const std::string name = keysymName(sym);
    OtherKey other{};
    if (resolveOtherKey(name, other)) {
        level.kind = Kind::Other;
        level.m = Mapping{0, other.unicode, other.zefcode, 0, other.flags, other.special};
    } else {
        k.shortfall =
            isKeyOfNoConsole(sym, name) ? &m_out.summary.launcherKeys : &m_out.summary.noEquivalent;
        k.example = name;
    }
    return k;
}

Level Converter::classify(xkb_keycode_t key, std::uint8_t c)
{
    const xkb_keysym_t sym = this->sym(key, c);
    if (sym == XKB_KEY_NoSymbol)
        return Level{};
    if (sym == XKB_KEY_VoidSymbol) {
        // Several keysyms (a real VoidSymbol is nothing as well).
        const xkb_keysym_t *syms = nullptr;
        const std::uint16_t at = m_where[index(key, c, false)];
        if (xkb_keymap_key_get_syms_by_level(m_keymap, key, at >> 8, at & 0xff, &syms) > 1 &&
            firstMeeting(key, c))
            m_out.summary.severalKeysyms.addMade([&] { return where(key, c); });
        return Level{};
    }
    if (sym == XKB_KEY_Multi_key)
        m_composeKey = true;
    const Keysym &k = keysym(sym);
    if (k.shortfall && firstMeeting(key, c))
        k.shortfall->add(k.example);
    return k.level;
}

} // namespace ZefXkb
