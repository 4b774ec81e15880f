// Each key's records: its levels, the console's actions, Caps Lock's letters,
// and none where the plain record serves.
#include "converter.h"

#include "consolerules.h"
#include "keysymmapping.h"
#include "keysyms.h"
#include "text.h"

#include <algorithm>

using namespace ZefKeyboardMap;

namespace ZefXkb {

void Converter::store(std::uint16_t keycode, std::uint8_t c, Mapping m)
{
    m.keycode = keycode;
    m.modifiers = c;
    const std::size_t at = slot(keycode, c);
    m_slots[at] = m;
    m_used[at] = true;
}

void Converter::convertKey(xkb_keycode_t key)
{
    const auto keycode = static_cast<std::uint16_t>(key - 8);
    // Behind AltGr the second layout: the right Alt key is AltGr, as on the
    // console keymaps that shift to a second alphabet with it.
    if (m_second && keycode == 100) {
        OtherKey altgr{};
        if (resolveOtherKey("ISO_Level3_Shift", altgr)) {
            store(keycode, 0,
                  Mapping{0, altgr.unicode, altgr.zefcode, 0, altgr.flags, altgr.special});
            return;
        }
    }
    KeyLevelsByCombination levels;
    for (int c = 0; c < Combinations; ++c)
        if (active(c))
            levels[c] = classify(key, static_cast<std::uint8_t>(c));
    storeLevels(keycode, levels);
    storeConsoleActions(key, keycode);
    markCapsLockLetters(key, keycode, levels);
    storeNothing(keycode, levels);
    dropPlainCopies(keycode);
}

void Converter::storeLevels(std::uint16_t keycode, const KeyLevelsByCombination &levels)
{
    for (int c = 0; c < Combinations; ++c) {
        const auto combination = static_cast<std::uint8_t>(c);
        const Level &level = levels[c];
        const std::uint32_t bits = keyCodeBits(combination);
        Mapping m = level.m;
        switch (level.kind) {
        case Kind::None:
            continue;
        case Kind::Character: {
            if (bits && m.zefcode == KeyUnknown)
                m.zefcode = m_us.get(keycode, c & ModShift);
            m.zefcode |= bits;
            ++m_out.carried.characters;
            std::vector<xkb_keysym_t> &syms = m_typed[m.unicode];
            if (std::find(syms.begin(), syms.end(), level.sym) == syms.end())
                syms.push_back(level.sym);
            break;
        }
        case Kind::Dead: {
            // The dead key's own code: Control and Alt do not change it.
            ++m_out.carried.deadKeys;
            const DeadKey *dead = deadKey(level.sym);
            if (std::find(m_deadKeys.begin(), m_deadKeys.end(), dead) == m_deadKeys.end())
                m_deadKeys.push_back(dead);
            break;
        }
        case Kind::Other: {
            if (!(m.flags & (IsModifier | IsSystem)))
                m.zefcode |= bits;
            break;
        }
        }
        store(keycode, combination, m);
    }
}

void Converter::storeConsoleActions(xkb_keycode_t key, std::uint16_t keycode)
{
    // The console's actions on Alt and Control+Alt, by the key's first
    // keysym; the keypad's Delete key (scan code 83, as the console keymaps
    // bind it) reboots whatever the layout puts there (comma on la(stea),
    // KP_Separator first on de(neo)), and so does a key with KP_Delete at a
    // level of its own.
    constexpr std::uint16_t KeypadDeleteKey = 83;
    const xkb_keysym_t *syms = nullptr;
    const xkb_keysym_t first = xkb_keymap_key_get_syms_by_level(m_keymap, key, 0, 0, &syms) == 1
                                   ? syms[0]
                                   : XKB_KEY_NoSymbol;
    bool keypadDelete = keycode == KeypadDeleteKey;
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(m_keymap, key, 0);
    for (xkb_level_index_t level = 0; level < levels && !keypadDelete; ++level)
        keypadDelete = xkb_keymap_key_get_syms_by_level(m_keymap, key, 0, level, &syms) == 1 &&
                       syms[0] == XKB_KEY_KP_Delete;
    const std::uint8_t held[] = {ModAlt, ModControl | ModAlt};
    for (const std::uint8_t c : held) {
        std::uint16_t action = consoleAction(first, c);
        if (!action && keypadDelete)
            action = consoleAction(XKB_KEY_KP_Delete, c);
        Mapping m{};
        if (action &&
            resolveKeysym(systemActionName(action), m.unicode, m.zefcode, m.flags, m.special))
            store(keycode, c, m);
    }
}

void Converter::storeNothing(std::uint16_t keycode, const KeyLevelsByCombination &levels)
{
    // Where the layout gives nothing (NoSymbol) or what the zefmap cannot
    // hold, the plain record would serve and type its character: a record
    // that types nothing stands there instead. A modifier or lock key keeps
    // its plain record everywhere, as the held combination depends on it.
    const Mapping *plain = stored(keycode, 0);
    if (!plain || (plain->flags & (IsModifier | IsSystem)))
        return;
    if (plain->unicode == NoUnicode && plain->zefcode == KeyUnknown && !(plain->flags & IsLetter))
        return; // it types nothing itself
    const xkb_keysym_t first = levels[0].sym;
    if (first == XKB_KEY_Caps_Lock || first == XKB_KEY_Num_Lock || first == XKB_KEY_Scroll_Lock)
        return;
    for (int c = 1; c < Combinations; ++c) {
        const auto combination = static_cast<std::uint8_t>(c);
        if (active(c) && levels[c].kind == Kind::None && !stored(keycode, combination))
            store(keycode, combination, Mapping{0, NoUnicode, KeyUnknown, 0, 0, 0});
    }
}

void Converter::markCapsLockLetters(xkb_keycode_t key, std::uint16_t keycode,
                                    const KeyLevelsByCombination &levels)
{
    // Caps Lock: a mapping whose Caps Lock gives what Shift gives is a letter
    // (the handler toggles Shift for it): a character, a dead key, or a
    // record that types nothing; one where Caps Lock gives another character
    // still is not carried.
    for (int c = 0; c < Combinations; ++c) {
        const xkb_keysym_t capsSym = sym(key, c, true);
        if (!active(c) || capsSym == sym(key, c))
            continue;
        const std::uint32_t capital = xkb_keysym_to_utf32(capsSym);
        if (levels[c].kind == Kind::Character && capital == levels[c].m.unicode)
            continue;
        const int shifted = c ^ ModShift;
        const auto partnerCombination = static_cast<std::uint8_t>(shifted);
        const bool givesShift =
            active(shifted) &&
            (capsSym == sym(key, shifted) ||
             (levels[shifted].kind == Kind::Character && levels[shifted].m.unicode == capital));
        // Where one of the two gives nothing the zefmap holds, a record that
        // types nothing stands for it, so that the letter can toggle.
        for (const int at : {c, shifted}) {
            const auto combination = static_cast<std::uint8_t>(at);
            if (givesShift && levels[at].kind == Kind::None && !stored(keycode, combination))
                store(keycode, combination, Mapping{0, NoUnicode, KeyUnknown, 0, 0, 0});
        }
        Mapping *m = stored(keycode, static_cast<std::uint8_t>(c));
        const Mapping *partner = stored(keycode, partnerCombination);
        if (m && partner && givesShift) {
            // A shortcut on the us layout's key code keeps it: Caps Lock
            // does not turn Control+[ into Control+{.
            if (keyCodeBits(static_cast<std::uint8_t>(c)) && levels[c].m.zefcode == KeyUnknown &&
                levels[shifted].m.zefcode == KeyUnknown && partner->zefcode != m->zefcode)
                continue;
            m->flags |= IsLetter;
        } else if (levels[c].kind == Kind::Character && m_capsLockKey &&
                   m_countedCaps.insert(key, m_where[index(key, c, true)])) {
            // What Caps Lock gives may be no character the zefmap holds
            // (libxkbcommon's capital of ß on some layouts is no keysym).
            m_out.summary.capsLock.add(where(key, c) + " " +
                                       (isCharacter(capital) && capital <= 0xffff
                                            ? Text::codePointText(capital)
                                            : keysymName(capsSym)));
        }
    }
}

void Converter::dropPlainCopies(std::uint16_t keycode)
{
    // Where the plain mapping serves, none is written: a mapping the same as
    // the plain one, unless Caps Lock on its Shift partner, a letter that is
    // not the same, toggles to it.
    const Mapping *plain = stored(keycode, 0);
    if (!plain)
        return;
    const auto samePlain = [&](const Mapping *m) {
        return m && m->unicode == plain->unicode && m->zefcode == plain->zefcode &&
               m->flags == plain->flags && m->special == plain->special;
    };
    for (int c = 1; c < Combinations; ++c) {
        const Mapping *partner = stored(keycode, static_cast<std::uint8_t>(c ^ ModShift));
        if (samePlain(stored(keycode, static_cast<std::uint8_t>(c))) &&
            !(partner && (partner->flags & IsLetter) && !samePlain(partner)))
            m_used[slot(keycode, c)] = false;
    }
}

} // namespace ZefXkb
