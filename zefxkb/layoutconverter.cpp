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
#include <set>
#include <string_view>
#include <unordered_map>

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
    if (capsLock.count)
        out.push_back(line(capsLock, "key-level", "key-levels",
                           "where Caps Lock gives a character that Shift does not give"));
    if (beyondLevels.count)
        out.push_back(line(beyondLevels, "keysym", "keysyms",
                           "at levels that Shift, AltGr, Control and Alt do not reach"));
    if (composeResults.count)
        out.push_back(line(composeResults, "compose result", "compose results",
                           "whose text is not one BMP character"));
    if (composeSequences.count)
        out.push_back(line(composeSequences, "Compose-key sequence", "Compose-key sequences",
                           "that no compose rule holds (longer than three keys, not one BMP "
                           "character, or a pair that a dead key's rule takes)"));
    if (layouts > 2 || (layouts == 2 && !secondBehindAltGr))
        out.push_back("Not carried: " + std::to_string(layouts - 1) +
                      (layouts == 2 ? " layout" : " layouts") + " after the first of the keymap.");
    // Last and short: keys that no console keymap has either.
    if (secondBehindAltGr)
        out.push_back("The second layout is behind AltGr: the right Alt key.");
    if (launcherKeys.count)
        out.push_back("Not carried: " + std::to_string(launcherKeys.count) +
                      " key-levels of launcher, media and other keys that no console has.");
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
    masks.capsLock = modBit(keymap, XKB_MOD_NAME_CAPS);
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
constexpr int States = 2 * Combinations; // Caps Lock off, then on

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

// The key bits that a combination's Control and Alt put into a key code.
std::uint32_t keyCodeBits(std::uint8_t c)
{
    return ((c & ModControl) ? ControlModifier : 0) | ((c & ModAlt) ? AltModifier : 0);
}

// The keys of the keyboard beyond what a console has, which every layout
// has from the rules' common symbols: launcher and media keys (XF86...), the
// vendor's (Sun...), and the function block's keys without a console name
// (Menu, Super_L, Hyper_L, Undo, Help, KP_Begin, the input method keys), and
// the key that switches to the next layout (a zefmap has no layout switch).
bool isKeyOfNoConsole(xkb_keysym_t sym, const std::string &name)
{
    return name.rfind("XF86", 0) == 0 || (sym >= 0xff00 && sym <= 0xffff) ||
           sym == XKB_KEY_ISO_Next_Group || (sym >= 0x1000ff00 && sym <= 0x1008ffff);
}

enum class Kind { None, Character, Dead, Other };

struct Level {
    Kind kind = Kind::None;
    xkb_keysym_t sym = XKB_KEY_NoSymbol;
    Mapping m{};
};

// The one character of a compose result of the BMP, or 0.
std::uint32_t composedCharacter(xkb_compose_state *state)
{
    char text[64];
    std::vector<std::uint32_t> result;
    if (xkb_compose_state_get_utf8(state, text, sizeof text) > 0) {
        if (!Text::decodeUtf8(text, result))
            result.clear();
    } else if (const std::uint32_t u = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(state))) {
        result.push_back(u);
    }
    return result.size() == 1 && result[0] <= 0xffff ? result[0] : 0;
}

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

// Key-levels of a keymap (key, layout 0 or 1, level) as bits.
class KeyLevels {
public:
    void reset(xkb_keycode_t min, xkb_keycode_t max)
    {
        m_min = min;
        m_bits.assign(std::size_t{max - min + 1} * 2, 0);
    }
    // `where` is layout << 8 | level. True when the key-level was not there.
    bool insert(xkb_keycode_t key, std::uint16_t where)
    {
        std::uint32_t &word = m_bits[slot(key, where)];
        const std::uint32_t bit = std::uint32_t{1} << (where & 31);
        const bool fresh = !(word & bit);
        word |= bit;
        return fresh;
    }
    bool contains(xkb_keycode_t key, std::uint16_t where) const
    {
        return m_bits[slot(key, where)] & (std::uint32_t{1} << (where & 31));
    }

private:
    std::size_t slot(xkb_keycode_t key, std::uint16_t where) const
    {
        return std::size_t{key - m_min} * 2 + ((where >> 8) & 1);
    }
    xkb_keycode_t m_min = 0;
    std::vector<std::uint32_t> m_bits;
};

class Converter {
public:
    Converter(xkb_keymap *keymap, ComposeTable &compose, UsKeyCodes &us)
        : m_keymap(keymap), m_compose(compose), m_us(us)
    {
    }

    Conversion run();

private:
    // The keysym of every key in every state, NoSymbol for none and
    // VoidSymbol for several, with the layout and level that give it.
    void readKeysyms();
    // Levels that other modifiers of the keymap (a fifth level, ...) reach
    // and the combinations do not.
    void countUnreachedLevels();
    // True when the key gives `sym` in one of the states read.
    bool givesElsewhere(xkb_keycode_t key, xkb_keysym_t sym) const;
    bool active(int c) const { return !(c & ModAltGr) || m_masks.altgr != 0 || m_second; }
    std::size_t index(xkb_keycode_t key, int c, bool caps) const
    {
        return std::size_t{key - m_min} * States + (caps ? Combinations : 0) + c;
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
    void convertKey(xkb_keycode_t key);
    void store(std::uint16_t keycode, std::uint8_t c, Mapping m);
    Mapping *stored(std::uint16_t keycode, std::uint8_t c)
    {
        const std::size_t slot = std::size_t{keycode} * Combinations + c;
        return m_used[slot] ? &m_slots[slot] : nullptr;
    }
    void composeRules();
    void composeKeyRules(xkb_compose_state *state);

    xkb_keymap *m_keymap;
    ComposeTable &m_compose;
    UsKeyCodes &m_us;
    LevelMasks m_masks;
    bool m_second = false; // the second layout behind AltGr
    xkb_keycode_t m_min = 0, m_max = 0;
    std::vector<xkb_keycode_t> m_keys; // those with a keysym
    std::vector<xkb_keysym_t> m_syms;
    std::vector<std::uint16_t> m_where; // layout << 8 | level
    KeyLevels m_reached, m_counted, m_countedCaps;
    std::unordered_map<xkb_keysym_t, Keysym> m_keysyms;
    std::vector<Mapping> m_slots; // by scan code and combination
    std::vector<bool> m_used;
    std::vector<const DeadKey *> m_deadKeys; // on the layout, in key code order
    bool m_composeKey = false;               // Multi_key on the layout
    // Characters typed, each with its keysyms in the order met.
    std::map<std::uint16_t, std::vector<xkb_keysym_t>> m_typed;
    Conversion m_out;
};

void Converter::readKeysyms()
{
    m_min = xkb_keymap_min_keycode(m_keymap);
    m_max = xkb_keymap_max_keycode(m_keymap);
    m_syms.assign(std::size_t{m_max - m_min + 1} * States, XKB_KEY_NoSymbol);
    for (KeyLevels *set : {&m_reached, &m_counted, &m_countedCaps})
        set->reset(m_min, m_max);
    m_where.assign(m_syms.size(), 0xffff);
    // Most key codes of the evdev rules have no keysym at all.
    for (xkb_keycode_t key = m_min; key <= m_max; ++key)
        if (xkb_keymap_num_layouts_for_key(m_keymap, key) > 0)
            m_keys.push_back(key);
    State state(xkb_state_new(m_keymap));
    if (!state)
        return;
    for (int caps = 0; caps < 2; ++caps) {
        for (int c = 0; c < Combinations; ++c) {
            if (!active(c))
                continue;
            // Behind AltGr, the second layout's first two levels.
            const bool second = m_second && (c & ModAltGr);
            const auto held = static_cast<std::uint8_t>(second ? c & ~ModAltGr : c);
            xkb_state_update_mask(state.get(), m_masks.mask(held), 0,
                                  m_masks.numLock | (caps ? m_masks.capsLock : 0), 0, 0,
                                  second ? 1 : 0);
            for (const xkb_keycode_t key : m_keys) {
                const xkb_keysym_t *syms = nullptr;
                const int n = xkb_state_key_get_syms(state.get(), key, &syms);
                const std::size_t i = index(key, c, caps);
                // Caps Lock's capitals are what the one-keysym call gives.
                m_syms[i] = n == 1  ? (caps ? xkb_state_key_get_one_sym(state.get(), key) : syms[0])
                            : n > 1 ? XKB_KEY_VoidSymbol
                                    : XKB_KEY_NoSymbol;
                const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), key);
                const xkb_level_index_t level = xkb_state_key_get_level(state.get(), key, layout);
                m_where[i] = static_cast<std::uint16_t>(((layout & 0xff) << 8) | (level & 0xff));
                m_reached.insert(key, m_where[i]);
            }
        }
    }
}

bool Converter::givesElsewhere(xkb_keycode_t key, xkb_keysym_t sym) const
{
    const auto begin = m_syms.begin() + static_cast<std::ptrdiff_t>(index(key, 0, false));
    return std::find(begin, begin + States, sym) != begin + States;
}

void Converter::countUnreachedLevels()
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
    if (keys.empty())
        return;

    // What is out of reach is counted where other modifiers of the keymap
    // reach it: those that its keys set, beyond the combinations' and the two
    // locks (a fifth level, ...). With a second layout behind AltGr, the
    // AltGr levels of both are out of reach as well.
    const std::uint32_t known = m_masks.shift | m_masks.altgr | m_masks.control | m_masks.alt |
                                m_masks.numLock | m_masks.capsLock;
    std::set<std::uint32_t> others;
    for (const xkb_keycode_t key : m_keys) {
        State state(xkb_state_new(m_keymap));
        if (!state)
            return;
        xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
        const std::uint32_t mods = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_EFFECTIVE);
        if (mods & ~known)
            others.insert(mods & ~known);
    }
    if (m_second)
        others.insert(m_masks.altgr);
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

std::string Converter::where(xkb_keycode_t key, int c) const
{
    const char *name = xkb_keymap_key_get_name(m_keymap, key);
    return std::string(name ? name : "?") + " " + combinationName(static_cast<std::uint8_t>(c));
}

const Converter::Keysym &Converter::keysym(xkb_keysym_t sym)
{
    const auto [at, fresh] = m_keysyms.try_emplace(sym);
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
            k.example = codePoint(u);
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
            m_out.summary.severalKeysyms.add(where(key, c));
        return Level{};
    }
    if (sym == XKB_KEY_Multi_key)
        m_composeKey = true;
    const Keysym &k = keysym(sym);
    if (k.shortfall && firstMeeting(key, c))
        k.shortfall->add(k.example);
    return k.level;
}

void Converter::store(std::uint16_t keycode, std::uint8_t c, Mapping m)
{
    m.keycode = keycode;
    m.modifiers = c;
    const std::size_t slot = std::size_t{keycode} * Combinations + c;
    m_slots[slot] = m;
    m_used[slot] = true;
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
    std::array<Level, Combinations> levels;
    for (int c = 0; c < Combinations; ++c)
        if (active(c))
            levels[c] = classify(key, static_cast<std::uint8_t>(c));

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

    // The console's actions on Alt and Control+Alt.
    const xkb_keysym_t *first = nullptr;
    if (xkb_keymap_key_get_syms_by_level(m_keymap, key, 0, 0, &first) == 1) {
        const std::uint8_t held[] = {ModAlt, ModControl | ModAlt};
        for (const std::uint8_t c : held) {
            Mapping m{};
            if (const char *action = consoleAction(first[0], c))
                if (resolveKeysym(action, m.unicode, m.zefcode, m.flags, m.special))
                    store(keycode, c, m);
        }
    }

    // Caps Lock: a mapping whose Caps Lock gives what Shift gives is a letter
    // (the handler toggles Shift for it); one where Caps Lock gives another
    // character still is not carried.
    for (int c = 0; c < Combinations; ++c) {
        if (levels[c].kind != Kind::Character)
            continue;
        const std::uint32_t capital = xkb_keysym_to_utf32(sym(key, c, true));
        if (capital == levels[c].m.unicode || !isCharacter(capital) || capital > 0xffff)
            continue;
        const int shifted = c ^ ModShift;
        Mapping *m = stored(keycode, static_cast<std::uint8_t>(c));
        if (m && active(shifted) && levels[shifted].kind == Kind::Character &&
            levels[shifted].m.unicode == capital) {
            m->flags |= IsLetter;
        } else if (m_countedCaps.insert(key, m_where[index(key, c, true)])) {
            m_out.summary.capsLock.add(where(key, c) + " " + codePoint(capital));
        }
    }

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
        const std::size_t slot = std::size_t{keycode} * Combinations + c;
        const Mapping *partner = stored(keycode, static_cast<std::uint8_t>(c ^ ModShift));
        if (samePlain(stored(keycode, static_cast<std::uint8_t>(c))) &&
            !(partner && (partner->flags & IsLetter) && !samePlain(partner)))
            m_used[slot] = false;
    }
}

void Converter::composeRules()
{
    if (m_deadKeys.empty() && !m_composeKey)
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
        std::vector<Composing> rules; // in the order of the second character
        // A character that several keysyms type composes as the first of
        // them that composes at all.
        for (const auto &[base, baseSyms] : m_typed) {
            for (const xkb_keysym_t baseSym : baseSyms) {
                xkb_compose_state_reset(state.get());
                xkb_compose_state_feed(state.get(), dead->keysym);
                xkb_compose_state_feed(state.get(), baseSym);
                if (xkb_compose_state_get_status(state.get()) != XKB_COMPOSE_COMPOSED)
                    continue;
                if (const std::uint32_t result = composedCharacter(state.get())) {
                    rules.push_back(
                        Composing{dead->unicode, base, static_cast<std::uint16_t>(result)});
                } else {
                    m_out.summary.composeResults.add(std::string(dead->name) + " " +
                                                     keysymName(baseSym));
                }
                break;
            }
        }
        // The dead key pressed twice: the handler sees its character a
        // second time; a character typed on the layout already decides.
        const auto at = std::lower_bound(
            rules.begin(), rules.end(), dead->unicode,
            [](const Composing &r, std::uint16_t second) { return r.second < second; });
        if (at == rules.end() || at->second != dead->unicode) {
            xkb_compose_state_reset(state.get());
            xkb_compose_state_feed(state.get(), dead->keysym);
            xkb_compose_state_feed(state.get(), dead->keysym);
            if (xkb_compose_state_get_status(state.get()) == XKB_COMPOSE_COMPOSED)
                if (const std::uint32_t result = composedCharacter(state.get()))
                    rules.insert(at, Composing{dead->unicode, dead->unicode,
                                               static_cast<std::uint16_t>(result)});
        }
        m_out.keycompose.insert(m_out.keycompose.end(), rules.begin(), rules.end());
    }
    // The Compose key: the handler makes the character after it wait as a
    // dead key's, so a sequence of three keys is a rule of its two characters.
    if (m_composeKey)
        composeKeyRules(state.get());
    m_out.carried.composeRules = m_out.keycompose.size();
}

void Converter::composeKeyRules(xkb_compose_state *state)
{
    // The pairs that the dead keys' rules hold: the first rule of a pair is
    // the one the handler takes.
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint16_t> taken;
    for (const Composing &r : m_out.keycompose)
        taken.try_emplace({r.first, r.second}, r.result);
    const auto feed = [&](std::initializer_list<xkb_keysym_t> syms) {
        xkb_compose_state_reset(state);
        for (const xkb_keysym_t sym : syms)
            xkb_compose_state_feed(state, sym);
        return xkb_compose_state_get_status(state);
    };
    for (const auto &[first, firstSyms] : m_typed) {
        // The keysyms of the character that begin a sequence after Compose.
        std::vector<xkb_keysym_t> starts;
        for (const xkb_keysym_t sym : firstSyms)
            if (feed({XKB_KEY_Multi_key, sym}) == XKB_COMPOSE_COMPOSING)
                starts.push_back(sym);
        if (starts.empty())
            continue;
        for (const auto &[second, secondSyms] : m_typed) {
            // As for the dead keys: the first keysyms that compose at all.
            bool decided = false;
            for (const xkb_keysym_t a : starts) {
                for (const xkb_keysym_t b : secondSyms) {
                    const xkb_compose_status status = feed({XKB_KEY_Multi_key, a, b});
                    if (status != XKB_COMPOSE_COMPOSED && status != XKB_COMPOSE_COMPOSING)
                        continue;
                    decided = true;
                    const std::string example = "Multi_key " + keysymName(a) + " " + keysymName(b);
                    const std::uint32_t result =
                        status == XKB_COMPOSE_COMPOSED ? composedCharacter(state) : 0;
                    const auto at = taken.find({first, second});
                    if (!result)
                        m_out.summary.composeSequences.add(
                            example + (status == XKB_COMPOSE_COMPOSING ? " ..." : ""));
                    else if (at == taken.end())
                        m_out.keycompose.push_back(
                            Composing{first, second, static_cast<std::uint16_t>(result)});
                    else if (at->second != result)
                        m_out.summary.composeSequences.add(example);
                    break;
                }
                if (decided)
                    break;
            }
        }
    }
}

Conversion Converter::run()
{
    m_masks = levelMasks(m_keymap);
    const std::size_t layouts = xkb_keymap_num_layouts(m_keymap);
    m_out.summary.layouts = layouts;
    if (layouts > 2) {
        m_out.refusal = "The keymap has " + std::to_string(layouts) +
                        " layouts; a zefmap holds two at most, the second behind AltGr.";
        return std::move(m_out);
    }
    if (layouts == 2) {
        if (hasAltGrKey(m_keymap)) {
            m_out.refusal = "The first layout of the keymap has AltGr levels of its own; a zefmap "
                            "holds a second layout only behind AltGr, which it takes.";
            return std::move(m_out);
        }
        m_second = true;
        m_out.summary.secondBehindAltGr = true;
    }
    readKeysyms();
    m_slots.assign(std::size_t{MaxScanCode + 1} * Combinations, Mapping{});
    m_used.assign(m_slots.size(), false);
    for (const xkb_keycode_t key : m_keys)
        if (key >= 9 && key <= MaxScanCode + 8u)
            convertKey(key);
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        if (m_used[i])
            m_out.keymap.push_back(m_slots[i]);
    countUnreachedLevels();
    composeRules();
    return std::move(m_out);
}

} // namespace

UsKeyCodes::~UsKeyCodes()
{
    for (xkb_state *state : m_states)
        xkb_state_unref(state);
    xkb_keymap_unref(m_keymap);
}

std::uint32_t UsKeyCodes::get(std::uint16_t scan, bool shift)
{
    if (!m_tried) {
        m_tried = true;
        m_codes.assign(std::size_t{MaxScanCode + 1} * 2, NotRead);
        // The main block of us alone, without the rules' extra keys: a
        // fraction of the whole layout's compile.
        static const char usMainBlock[] =
            "xkb_keymap { xkb_keycodes { include \"evdev\" }; xkb_types { include \"basic\" }; "
            "xkb_compat { }; xkb_symbols { include \"us(basic)\" }; };";
        m_keymap = m_context ? xkb_keymap_new_from_string(m_context, usMainBlock,
                                                          XKB_KEYMAP_FORMAT_TEXT_V1,
                                                          XKB_KEYMAP_COMPILE_NO_FLAGS)
                             : nullptr;
        for (int s = 0; m_keymap && s < 2; ++s) {
            m_states[s] = xkb_state_new(m_keymap);
            if (m_states[s])
                xkb_state_update_mask(m_states[s], s ? modBit(m_keymap, XKB_MOD_NAME_SHIFT) : 0, 0,
                                      0, 0, 0, 0);
        }
    }
    xkb_state *state = m_states[shift ? 1 : 0];
    if (scan > MaxScanCode || !state)
        return KeyUnknown;
    std::uint32_t &code = m_codes[std::size_t{scan} * 2 + (shift ? 1 : 0)];
    if (code == NotRead) {
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, scan + 8u);
        const std::uint32_t u = xkb_keysym_to_utf32(sym);
        code = isCharacter(u) && u <= 0xffff
                   ? characterMapping(sym, static_cast<std::uint16_t>(u)).zefcode
                   : KeyUnknown;
    }
    return code;
}

Conversion convertLayout(xkb_keymap *keymap, ComposeTable &compose, UsKeyCodes &us)
{
    return Converter(keymap, compose, us).run();
}

Conversion convertLayout(xkb_keymap *keymap, ComposeTable &compose)
{
    UsKeyCodes us(compose.context());
    return convertLayout(keymap, compose, us);
}

} // namespace ZefXkb
