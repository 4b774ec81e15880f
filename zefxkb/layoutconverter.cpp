#include "layoutconverter.h"

#include "consolerules.h"
#include "keysyms.h"
#include "letterrule.h"
#include "modifiernames.h"
#include "text.h"
#include "xkblayout.h"
#include "xkbnames.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>

using namespace ZefKeyboardMap;

namespace ZefXkb {

void Shortfall::add(const std::string &example)
{
    ++count;
    if (examples.size() < MaxExamples &&
        std::find(examples.begin(), examples.end(), example) == examples.end())
        examples.push_back(example);
}

namespace {

// "Not carried: 3 key-levels with ... (a, b, c)."; `one` and `many` name the
// things counted.
std::string line(const Shortfall &s, const char *one, const char *many, const char *what)
{
    std::string text = "Not carried: " + std::to_string(s.count) + " " +
                       (s.count == 1 ? one : many) + " " + what + " (";
    for (std::size_t i = 0; i < s.examples.size(); ++i)
        text += (i ? ", " : "") + s.examples[i];
    if (s.count > s.examples.size())
        text += ", ...";
    return text + ").";
}

} // namespace

std::vector<std::string> Summary::lines() const
{
    std::vector<std::string> out;
    if (beyondBmp.count)
        out.push_back(line(beyondBmp, "key-level", "key-levels", "with a character above U+FFFF"));
    if (noEquivalent.count)
        out.push_back(
            line(noEquivalent, "key-level", "key-levels", "with a keysym that has no equivalent"));
    if (otherDeadKeys.count)
        out.push_back(
            line(otherDeadKeys, "key-level", "key-levels", "with a dead key beyond dead_horn"));
    if (severalKeysyms.count)
        out.push_back(line(severalKeysyms, "key-level", "key-levels", "with more than one keysym"));
    if (composeResults.count)
        out.push_back(line(composeResults, "compose result", "compose results",
                           "whose text is not one BMP character"));
    if (layouts > 1)
        out.push_back("Not carried: " + std::to_string(layouts - 1) +
                      (layouts == 2 ? " layout" : " layouts") + " after the first of the keymap.");
    return out;
}

std::uint32_t LevelMasks::mask(std::uint8_t combination) const
{
    return ((combination & ModShift) ? shift : 0) | ((combination & ModAltGr) ? altgr : 0) |
           ((combination & ModControl) ? control : 0) | ((combination & ModAlt) ? alt : 0);
}

namespace {

struct StateDeleter {
    void operator()(xkb_state *s) const { xkb_state_unref(s); }
};
struct ComposeStateDeleter {
    void operator()(xkb_compose_state *s) const { xkb_compose_state_unref(s); }
};
using State = std::unique_ptr<xkb_state, StateDeleter>;

std::uint32_t modBit(xkb_keymap *keymap, const char *name)
{
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    return index == XKB_MOD_INVALID ? 0 : std::uint32_t{1} << index;
}

} // namespace

LevelMasks levelMasks(xkb_keymap *keymap)
{
    LevelMasks masks;
    masks.shift = modBit(keymap, XKB_MOD_NAME_SHIFT);
    masks.control = modBit(keymap, XKB_MOD_NAME_CTRL);
    masks.alt = modBit(keymap, XKB_MOD_NAME_ALT);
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
        if (!mask || *mask != 0)
            continue;
        State state(xkb_state_new(keymap));
        if (!state)
            break;
        xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
        if (mask == &masks.altgr) {
            *mask = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED);
        } else {
            xkb_state_update_key(state.get(), key, XKB_KEY_UP);
            *mask = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LOCKED);
        }
    }
    return masks;
}

namespace {

constexpr int Combinations = 16;

std::string keysymName(xkb_keysym_t sym)
{
    char name[64];
    if (xkb_keysym_get_name(sym, name, sizeof name) < 0)
        return "unnamed";
    return name;
}

// A character that a key types: a code point of the BMP that is no control.
bool isCharacter(std::uint32_t u)
{
    return u >= 0x20 && !(u >= 0x7f && u <= 0x9f) && u != 0;
}

std::string codePoint(std::uint32_t u)
{
    return Text::codePointText(u);
}

// The key code and flags the reader gives a character: its name's where the
// keysym's name (after the table of XKB names) is the vocabulary's name of it,
// a single ASCII letter's code for a letter, and the code-point form otherwise.
Mapping characterMapping(xkb_keysym_t sym, std::uint16_t u)
{
    // The name through the table of XKB names first (KP_Decimal is KP_Period).
    OtherKey named{};
    if (resolveOtherKey(keysymName(sym), named) && named.unicode == u && named.flags == 0 &&
        named.special == 0)
        return Mapping{0, named.unicode, named.zefcode, 0, 0, 0};
    Mapping m{};
    std::string form;
    if (isAsciiLetter(u))
        form = std::string(1, static_cast<char>(u));
    else
        form = codePoint(u);
    resolveKeysym(form, m.unicode, m.zefcode, m.flags, m.special);
    return m;
}

enum class Kind { None, Character, Dead, Other };

struct Level {
    Kind kind = Kind::None;
    xkb_keysym_t sym = XKB_KEY_NoSymbol;
    Mapping m{};
};

class Converter {
public:
    Converter(xkb_keymap *keymap, ComposeTable &compose) : m_keymap(keymap), m_compose(compose) {}

    Conversion run();

private:
    // The keysym of every key under every combination; NoSymbol for none,
    // and VoidSymbol for several.
    void readKeysyms();
    Level classify(xkb_keycode_t key, std::uint8_t combination, bool count);
    void convertKey(xkb_keycode_t key);
    void store(std::uint16_t keycode, std::uint8_t combination, Mapping m);
    void composeRules();

    xkb_keysym_t sym(xkb_keycode_t key, int combination) const
    {
        return m_syms[(key - m_min) * Combinations + combination];
    }

    xkb_keymap *m_keymap;
    ComposeTable &m_compose;
    LevelMasks m_masks;
    int m_levels = 4; // 2 when the layout has no third level
    xkb_keycode_t m_min = 0, m_max = 0;
    std::vector<xkb_keysym_t> m_syms;
    std::vector<Mapping> m_slots; // by scan code and combination
    std::vector<bool> m_used;
    std::vector<const DeadKey *> m_deadKeys; // on the layout, in key code order
    // Characters typed, each with its keysyms in the order met.
    std::map<std::uint16_t, std::vector<xkb_keysym_t>> m_typed;
    Conversion m_out;
};

void Converter::readKeysyms()
{
    m_min = xkb_keymap_min_keycode(m_keymap);
    m_max = xkb_keymap_max_keycode(m_keymap);
    m_syms.assign(std::size_t{m_max - m_min + 1} * Combinations, XKB_KEY_NoSymbol);
    State state(xkb_state_new(m_keymap));
    if (!state)
        return;
    for (int c = 0; c < Combinations; ++c) {
        if ((c & ModAltGr) && m_masks.altgr == 0)
            continue;
        xkb_state_update_mask(state.get(), m_masks.mask(static_cast<std::uint8_t>(c)), 0,
                              m_masks.numLock, 0, 0, 0);
        for (xkb_keycode_t key = m_min; key <= m_max; ++key) {
            const xkb_keysym_t *syms = nullptr;
            const int n = xkb_state_key_get_syms(state.get(), key, &syms);
            m_syms[(key - m_min) * Combinations + c] = n == 1  ? syms[0]
                                                       : n > 1 ? XKB_KEY_VoidSymbol
                                                               : XKB_KEY_NoSymbol;
        }
    }
}

Level Converter::classify(xkb_keycode_t key, std::uint8_t combination, bool count)
{
    Level level;
    level.sym = sym(key, combination);
    const auto where = [&] {
        const char *name = xkb_keymap_key_get_name(m_keymap, key);
        return std::string(name ? name : "?") + " " + combinationName(combination);
    };
    if (level.sym == XKB_KEY_NoSymbol)
        return level;
    if (level.sym == XKB_KEY_VoidSymbol) {
        // Several keysyms (a real VoidSymbol is nothing as well).
        const xkb_layout_index_t layout = 0;
        const xkb_keysym_t *syms = nullptr;
        State state(xkb_state_new(m_keymap));
        xkb_state_update_mask(state.get(), m_masks.mask(combination), 0, m_masks.numLock, 0, 0,
                              layout);
        if (count && xkb_state_key_get_syms(state.get(), key, &syms) > 1)
            m_out.summary.severalKeysyms.add(where());
        level.sym = XKB_KEY_NoSymbol;
        return level;
    }
    if (const DeadKey *dead = deadKey(level.sym)) {
        level.kind = Kind::Dead;
        level.m = Mapping{0, dead->unicode, dead->zefcode, 0, IsDead, 0};
        return level;
    }
    if (isDeadKeysym(level.sym)) {
        if (count)
            m_out.summary.otherDeadKeys.add(keysymName(level.sym));
        return level;
    }
    const std::uint32_t u = xkb_keysym_to_utf32(level.sym);
    if (isCharacter(u)) {
        if (u > 0xffff) {
            if (count)
                m_out.summary.beyondBmp.add(codePoint(u));
            return level;
        }
        level.kind = Kind::Character;
        level.m = characterMapping(level.sym, static_cast<std::uint16_t>(u));
        return level;
    }
    OtherKey other{};
    if (resolveOtherKey(keysymName(level.sym), other)) {
        level.kind = Kind::Other;
        level.m = Mapping{0, other.unicode, other.zefcode, 0, other.flags, other.special};
    } else if (count) {
        m_out.summary.noEquivalent.add(keysymName(level.sym));
    }
    return level;
}

void Converter::store(std::uint16_t keycode, std::uint8_t combination, Mapping m)
{
    m.keycode = keycode;
    m.modifiers = combination;
    const std::size_t slot = std::size_t{keycode} * Combinations + combination;
    m_slots[slot] = m;
    m_used[slot] = true;
}

void Converter::convertKey(xkb_keycode_t key)
{
    const auto keycode = static_cast<std::uint16_t>(key - 8);
    std::array<Level, 4> levels;
    for (int c = 0; c < m_levels; ++c)
        levels[c] = classify(key, static_cast<std::uint8_t>(c), true);

    // Case pairs on the plain and Shift levels, and on the two AltGr levels,
    // are letters.
    bool letterKey = false;
    for (int c = 0; c + 1 < m_levels; c += 2) {
        Level &lower = levels[c], &upper = levels[c + 1];
        if (lower.kind != Kind::Character || upper.kind != Kind::Character ||
            lower.m.unicode == upper.m.unicode ||
            xkb_keysym_to_utf32(xkb_keysym_to_upper(lower.sym)) != upper.m.unicode ||
            xkb_keysym_to_utf32(xkb_keysym_to_lower(upper.sym)) != lower.m.unicode)
            continue;
        lower.m.flags |= IsLetter;
        upper.m.flags |= IsLetter;
        if (c == 0)
            letterKey = isAsciiLetter(lower.m.unicode);
    }

    for (int c = 0; c < m_levels; ++c) {
        const Level &level = levels[c];
        if (level.kind == Kind::None)
            continue;
        store(keycode, static_cast<std::uint8_t>(c), level.m);
        if (level.kind == Kind::Character) {
            ++m_out.carried.characters;
            std::vector<xkb_keysym_t> &syms = m_typed[level.m.unicode];
            if (std::find(syms.begin(), syms.end(), level.sym) == syms.end())
                syms.push_back(level.sym);
        } else if (level.kind == Kind::Dead) {
            ++m_out.carried.deadKeys;
            const DeadKey *dead = deadKey(level.sym);
            if (std::find(m_deadKeys.begin(), m_deadKeys.end(), dead) == m_deadKeys.end())
                m_deadKeys.push_back(dead);
        }
    }

    // Control and Alt: a letter key as the single-letter rule has it, other
    // characters as the console keymaps make them, and any other key as the
    // layout has it where that differs from the level without them.
    if (letterKey) {
        for (std::uint8_t c = ModControl; c < Combinations; ++c)
            store(keycode, c,
                  letterRule(keycode, levels[0].m.unicode, letterCode(levels[0].m.unicode),
                             IsLetter, c));
        return;
    }
    for (int c = 0; c < m_levels; ++c) {
        const Level &level = levels[c];
        const auto base = static_cast<std::uint8_t>(c);
        if (level.kind == Kind::Character) {
            const std::optional<Mapping> control = controlOf(level.m.unicode);
            if (control) {
                store(keycode, base | ModControl, *control);
                store(keycode, base | ModControl | ModAlt, withAlt(*control));
            }
            // A key code to carry the Alt bit: the code-point form of a
            // character above Latin-1 has none.
            if (level.m.zefcode != KeyUnknown)
                store(keycode, base | ModAlt, withAlt(level.m));
            continue;
        }
        if (level.kind == Kind::Dead)
            continue;
        for (const std::uint8_t extra : ControlAltCombinations) {
            const auto combination = static_cast<std::uint8_t>(base | extra);
            if (sym(key, combination) == level.sym)
                continue;
            const Level other = classify(key, combination, false);
            if (other.kind == Kind::Other)
                store(keycode, combination, other.m);
        }
    }
}

void Converter::composeRules()
{
    if (m_deadKeys.empty())
        return;
    xkb_compose_table *table = m_compose.get();
    if (!table) {
        m_out.composeFailed = true;
        return;
    }
    std::unique_ptr<xkb_compose_state, ComposeStateDeleter> state(
        xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS));
    if (!state) {
        m_out.composeFailed = true;
        return;
    }
    std::sort(m_deadKeys.begin(), m_deadKeys.end(),
              [](const DeadKey *a, const DeadKey *b) { return a->keysym < b->keysym; });
    for (const DeadKey *dead : m_deadKeys) {
        // A character that several keysyms type composes as the first of
        // them that composes at all.
        for (const auto &[base, baseSyms] : m_typed) {
            for (const xkb_keysym_t baseSym : baseSyms) {
                xkb_compose_state_reset(state.get());
                xkb_compose_state_feed(state.get(), dead->keysym);
                xkb_compose_state_feed(state.get(), baseSym);
                if (xkb_compose_state_get_status(state.get()) != XKB_COMPOSE_COMPOSED)
                    continue;
                char text[64];
                std::vector<std::uint32_t> result;
                if (xkb_compose_state_get_utf8(state.get(), text, sizeof text) > 0) {
                    if (!Text::decodeUtf8(text, result))
                        result.clear();
                } else if (const std::uint32_t u =
                               xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(state.get()))) {
                    result.push_back(u);
                }
                if (result.size() == 1 && result[0] <= 0xffff && result[0] != 0) {
                    m_out.keycompose.push_back(
                        Composing{dead->unicode, base, static_cast<std::uint16_t>(result[0])});
                } else {
                    m_out.summary.composeResults.add(std::string(dead->name) + " " +
                                                     keysymName(baseSym));
                }
                break;
            }
        }
    }
    m_out.carried.composeRules = m_out.keycompose.size();
}

Conversion Converter::run()
{
    m_masks = levelMasks(m_keymap);
    m_levels = m_masks.altgr ? 4 : 2;
    m_out.summary.layouts = xkb_keymap_num_layouts(m_keymap);
    readKeysyms();
    m_slots.assign(std::size_t{MaxScanCode + 1} * Combinations, Mapping{});
    m_used.assign(m_slots.size(), false);
    for (xkb_keycode_t key = std::max<xkb_keycode_t>(m_min, 9);
         key <= m_max && key <= MaxScanCode + 8u; ++key)
        convertKey(key);
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        if (m_used[i])
            m_out.keymap.push_back(m_slots[i]);
    composeRules();
    return std::move(m_out);
}

} // namespace

Conversion convertLayout(xkb_keymap *keymap, ComposeTable &compose)
{
    return Converter(keymap, compose).run();
}

} // namespace ZefXkb
