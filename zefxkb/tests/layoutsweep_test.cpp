// Every layout of the evdev rules' list, and the first variant of each,
// converted and typed on, checked against libxkbcommon's own answers: every
// key in every one of the 64 states (Shift, AltGr, Control, Alt, Caps Lock,
// Num Lock), its text and its shortcut, then the dead keys and the Compose
// key through libxkbcommon's Compose state. The keys are pressed for real
// (the locks pressed once, Shift_L, the third-level key, Control_L and Alt_L
// held) rather than set by mask, on libxkbcommon and on the keyboard model
// alike. Each state falls into a class: agreeing, a limit of the format, a
// documented choice, or wrong; the table of classes is printed, and no state
// may be wrong.
#include "keyboardmodel.h"
#include "keymapparser.h"
#include "keysymmapping.h"
#include "layoutconverter.h"
#include "layoutlist.h"
#include "layoutpairs.h"
#include "outputfile.h"
#include "testutil.h"
#include "xkblayout.h"
#include "xkbnames.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace ZefKeyboardMap;
using ZefXkb::Conversion;

namespace {

struct StateDeleter {
    void operator()(xkb_state *s) const { xkb_state_unref(s); }
};
using State = std::unique_ptr<xkb_state, StateDeleter>;

xkb_keycode_t keyWithKeysym(xkb_keymap *keymap, xkb_keysym_t wanted)
{
    for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap);
         ++k) {
        const xkb_keysym_t *syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, k, 0, 0, &syms) == 1 && syms[0] == wanted)
            return k;
    }
    return XKB_KEYCODE_INVALID;
}

// The layout's zefmap, written and checked by zefdump --check, as a user
// would check it: its exit code and what it printed.
testutil::RunResult checkedByZefdump(const Conversion &c)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zefxkb-sweep-" + std::to_string(getpid()) + ".zefmap"))
                                 .string();
    {
        OutputFile out(path);
        EXPECT_TRUE(out.open());
        EXPECT_TRUE(writeZefmap(c.keymap, c.keycompose, out));
        EXPECT_TRUE(out.close());
    }
    testutil::RunResult check = testutil::run(ZEFDUMP_BINARY, {"--check", path});
    std::filesystem::remove(path);
    return check;
}

// The text of a compose result when it is one character of the BMP, else 0.
std::uint32_t composed(xkb_compose_state *cs)
{
    char text[64];
    std::uint32_t result = 0;
    int units = 0;
    if (xkb_compose_state_get_utf8(cs, text, sizeof text) > 0) {
        for (const char *p = text; *p; ++p) {
            const auto b = static_cast<unsigned char>(*p);
            if ((b & 0xc0) != 0x80) {
                ++units;
                result = b < 0x80 ? b : b < 0xe0 ? b & 0x1f : b < 0xf0 ? b & 0x0f : b & 0x07;
            } else {
                result = (result << 6) | (b & 0x3f);
            }
        }
    } else {
        result = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(cs));
        units = result != 0;
    }
    return units == 1 && result <= 0xffff ? result : 0;
}

// The classes of what was compared, with the states (or sequences) of each,
// the pairs where they were met, and a few examples. A class begins with
// "ok", "limit" (the format cannot hold it), "choice" (a documented choice)
// or "wrong".
struct Classes {
    struct Class {
        std::size_t count = 0;
        std::set<std::string> pairs;
        std::vector<std::string> examples;
    };
    std::map<std::string, Class> classes;
    std::string pair; // the pair being swept

    void add(const std::string &name, const std::string &example)
    {
        Class &c = classes[name];
        ++c.count;
        c.pairs.insert(pair);
        if (c.examples.size() < 3)
            c.examples.push_back(pair + ": " + example);
    }
    std::size_t wrong() const
    {
        std::size_t n = 0;
        for (const auto &[name, c] : classes)
            n += name.rfind("wrong", 0) == 0 ? c.count : 0;
        return n;
    }
    void print() const
    {
        std::printf("%-78s %9s %6s  example\n", "class", "count", "pairs");
        for (const auto &[name, c] : classes)
            std::printf("%-78s %9zu %6zu  %s\n", name.c_str(), c.count, c.pairs.size(),
                        c.examples.empty() ? "" : c.examples.front().c_str());
    }
};

struct Totals {
    std::size_t pairs = 0, mappings = 0, rules = 0, bytes = 0;
};

// A key and the combination it is pressed with.
struct Place {
    std::uint16_t scan;
    std::uint8_t combination;
    xkb_keysym_t sym;
};

std::string keysymName(xkb_keysym_t sym)
{
    char name[64];
    return xkb_keysym_get_name(sym, name, sizeof name) < 0 ? "unnamed" : name;
}

// The key code that a character without one of its own takes with Control
// and Alt: the character's of the same key of the whole `us` layout (its
// main block and the rules' keys), with Shift where Shift is held.
class UsLayout {
public:
    explicit UsLayout(xkb_context *context)
    {
        xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        m_keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    ~UsLayout() { xkb_keymap_unref(m_keymap); }
    UsLayout(const UsLayout &) = delete;
    UsLayout &operator=(const UsLayout &) = delete;

    std::uint32_t code(std::uint16_t scan, bool shift) const
    {
        if (!m_keymap)
            return KeyUnknown;
        State state(xkb_state_new(m_keymap));
        if (shift)
            xkb_state_update_mask(state.get(),
                                  1u << xkb_keymap_mod_get_index(m_keymap, XKB_MOD_NAME_SHIFT), 0,
                                  0, 0, 0, 0);
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(state.get(), scan + 8u);
        const std::uint32_t u = xkb_keysym_to_utf32(sym);
        return ZefXkb::isCharacter(u) && u <= 0xffff
                   ? ZefXkb::characterMapping(sym, static_cast<std::uint16_t>(u)).zefcode
                   : KeyUnknown;
    }

private:
    xkb_keymap *m_keymap = nullptr;
};

// What the desktop gives at one key in one state.
struct Desktop {
    int syms = 0;                        // how many keysyms
    xkb_keysym_t sym = XKB_KEY_NoSymbol; // the one keysym, Caps Lock's capitals applied
    std::uint32_t bits = 0;              // Control and Alt held and not consumed by the level
    std::string text;                    // libxkbcommon's text, Control's transformation applied
};

// What the device does at the key.
struct Device {
    const Mapping *m = nullptr;
    KeyResult r;
    bool nothing() const
    {
        return !m ||
               (r.effect == KeyResult::Key && m->unicode == NoUnicode && m->zefcode == KeyUnknown);
    }
};

struct StateName {
    std::uint16_t scan;
    int combination;
    bool caps, num;
    std::string text() const
    {
        std::string s = std::to_string(scan) + "/" + std::to_string(combination);
        return s + (caps ? " caps" : "") + (num ? "" : " numlock-off");
    }
};

// The class of one state.
std::string classify(const Desktop &d, const Device &v, const StateName &at, const UsLayout &us,
                     xkb_keysym_t capsOff, xkb_keysym_t shiftedCapsOff, bool numOnSame)
{
    const bool numOff = !at.num && !numOnSame;
    if (v.m && (v.m->flags & IsSystem)) {
        ZefXkb::OtherKey other{};
        if (d.syms == 1 && ZefXkb::resolveOtherKey(keysymName(d.sym), other) &&
            (other.flags & IsSystem))
            return other.special == v.m->special ? "ok: system key" : "wrong: system key";
        return "choice: the console's action (Alt+F1, Control+Alt+Delete, ...)";
    }
    if (numOff)
        return v.nothing() && d.syms == 0
                   ? "ok: nothing"
                   : "limit: the keypad with Num Lock off (the zefmap holds it with Num Lock on)";
    if (at.caps && d.sym != capsOff && d.sym != shiftedCapsOff)
        return v.m && v.m->unicode == xkb_keysym_to_utf32(capsOff) && v.m->unicode != NoUnicode
                   ? "limit: Caps Lock gives what Shift does not give, types its level"
                   : "wrong: Caps Lock gives what Shift does not give";
    const auto nothingOr = [&](const char *limit) -> std::string {
        return v.nothing() ? std::string("limit: ") + limit + ", types nothing"
                           : std::string("wrong: ") + limit + ", the plain record serves";
    };
    if (d.syms == 0 || d.sym == XKB_KEY_VoidSymbol)
        return v.nothing() ? "ok: nothing"
                           : "wrong: the layout has nothing, the plain record serves";
    if (d.syms > 1)
        return nothingOr("several keysyms");
    if (const ZefXkb::DeadKey *dead = ZefXkb::deadKey(d.sym))
        return v.m && v.r.effect == KeyResult::Dead && v.m->zefcode == dead->zefcode &&
                       v.m->unicode == dead->unicode
                   ? "ok: dead key"
                   : "wrong: dead key";
    if (ZefXkb::isDeadKeysym(d.sym))
        return nothingOr("a dead key beyond the nineteen");
    const std::uint32_t u = xkb_keysym_to_utf32(d.sym);
    if (ZefXkb::isCharacter(u)) {
        // The keypad's characters carry the keypad bit, as KP_0 to KP_9 do,
        // KP_Equal too.
        if (d.sym >= XKB_KEY_KP_Space && d.sym <= XKB_KEY_KP_Equal && v.m &&
            !(v.m->zefcode & KeypadModifier))
            return "wrong: a keypad character without the keypad bit";
        if (u > 0xffff)
            return nothingOr("a character above U+FFFF");
        if (!d.bits) {
            if (v.r.effect == KeyResult::Character &&
                v.r.text == std::u16string(1, static_cast<char16_t>(u)))
                return "ok: character";
            return "wrong: character";
        }
        // A shortcut: the Control and Alt bits left after the level's own,
        // on the character's key code, or the us layout's where it has none.
        const std::uint32_t own =
            ZefXkb::characterMapping(d.sym, static_cast<std::uint16_t>(u)).zefcode;
        const std::uint32_t code =
            own != KeyUnknown ? own : us.code(at.scan, at.combination & ModShift);
        const std::uint32_t held = v.m ? v.m->zefcode & (ControlModifier | AltModifier) : 0;
        const std::uint32_t base = v.m ? v.m->zefcode & ~KeyModifierMask : 0;
        if (!v.m || v.r.effect != KeyResult::Shortcut || held != d.bits)
            return code == KeyUnknown && v.m && v.m->zefcode == KeyUnknown
                       ? "limit: a shortcut on a character without a key code, in the layout and "
                         "in us"
                       : "wrong: shortcut";
        if (base != (code & ~KeyModifierMask) && at.caps && v.r.combination != at.combination)
            return "limit: Caps Lock under Control or Alt, the Shift record's key code (one "
                   "record serves both)";
        if (base != (code & ~KeyModifierMask))
            return code == KeyUnknown ? "limit: a shortcut on a character without a key code, in "
                                        "the layout and in us"
                                      : "wrong: shortcut key code";
        return own != KeyUnknown ? "ok: shortcut (the character's key code)"
                                 : "choice: shortcut with the us layout's key code";
    }
    ZefXkb::OtherKey other{};
    const std::string name = keysymName(d.sym);
    if (!ZefXkb::resolveOtherKey(name, other) && v.m && (v.m->flags & IsModifier))
        return "limit: a modifier key's level without an equivalent (the key stays the modifier)";
    if (!ZefXkb::resolveOtherKey(name, other))
        return nothingOr(ZefXkb::isKeyOfNoConsole(d.sym, name) ? "a key no console has"
                                                               : "a keysym without an equivalent");
    if (other.flags & IsModifier)
        return v.m && (v.m->flags & IsModifier) && v.m->special == other.special
                   ? "ok: modifier key"
                   : "wrong: modifier key";
    const std::uint32_t expected =
        (other.zefcode & ~KeyModifierMask) == (KeyUnknown & ~KeyModifierMask)
            ? other.zefcode
            : other.zefcode | d.bits;
    return v.m && v.m->zefcode == expected ? "ok: key without a character"
                                           : "wrong: key without a character";
}

// Types on every key of one layout in every state through the keyboard model
// and classes each state by what libxkbcommon gives there.
void sweep(xkb_keymap *keymap, ZefXkb::ComposeTable &compose, const Conversion &c,
           const UsLayout &us, Classes &classes)
{
    KeyboardModel model(c.keymap, c.keycompose);
    const xkb_keycode_t numLockKey = keyWithKeysym(keymap, XKB_KEY_Num_Lock);
    const xkb_keycode_t capsKey = keyWithKeysym(keymap, XKB_KEY_Caps_Lock);
    const xkb_mod_index_t controlIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
    const xkb_mod_index_t altIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_ALT);
    // The held keys of the four modifiers.
    const xkb_keycode_t held[4] = {
        keyWithKeysym(keymap, XKB_KEY_Shift_L), keyWithKeysym(keymap, XKB_KEY_ISO_Level3_Shift),
        keyWithKeysym(keymap, XKB_KEY_Control_L), keyWithKeysym(keymap, XKB_KEY_Alt_L)};
    ASSERT_NE(held[0], XKB_KEYCODE_INVALID);
    // The keys held for a combination, and then `scan`, as one chord.
    const auto chord = [&](std::uint8_t combination, std::uint16_t scan) {
        KeyChord keys;
        for (int bit = 0; bit < 4; ++bit)
            if (combination & (1 << bit))
                keys.push_back(static_cast<std::uint16_t>(held[bit] - 8));
        keys.push_back(scan);
        return keys;
    };
    const xkb_keycode_t last =
        std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), MaxScanCode + 8u);
    // The desktop's keysyms with Num Lock on, and with Caps Lock off too, by
    // combination and key.
    std::vector<xkb_keysym_t> numOn(std::size_t{2} * 16 * (last + 1), XKB_KEY_NoSymbol);
    std::vector<xkb_keysym_t> capsOff(std::size_t{2} * 16 * (last + 1), 0);
    const auto slot = [&](int caps, int combination, xkb_keycode_t k) {
        return (std::size_t{static_cast<std::size_t>(caps)} * 16 + combination) * (last + 1) + k;
    };

    std::map<std::uint32_t, std::vector<Place>> typed; // character, where it is typed
    std::map<xkb_keysym_t, Place> deadKeys;
    std::size_t numLockOffStates = 0; // Caps Lock off, as the summary counts them
    // The key-levels of each limit (Caps Lock off, Num Lock on; Caps Lock's
    // own with Caps Lock on), as the summary counts them.
    std::map<std::string,
             std::set<std::tuple<xkb_keycode_t, xkb_layout_index_t, xkb_level_index_t>>>
        keyLevels;
    // Without a Num Lock key, the keypad is as it is.
    for (int num = 1; num >= (numLockKey == XKB_KEYCODE_INVALID ? 1 : 0); --num) {
        for (int caps = 0; caps < 2; ++caps) {
            if (caps && capsKey == XKB_KEYCODE_INVALID)
                continue;
            for (int combination = 0; combination < 16; ++combination) {
                bool missing = false;
                for (int bit = 0; bit < 4; ++bit)
                    missing |= (combination & (1 << bit)) && held[bit] == XKB_KEYCODE_INVALID;
                if (missing)
                    continue;
                // The same keys pressed on both: the locks pressed and
                // released, the modifiers held.
                State state(xkb_state_new(keymap));
                const auto prepareModel = [&] {
                    model.reset();
                    for (const xkb_keycode_t lock : {num ? numLockKey : XKB_KEYCODE_INVALID,
                                                     caps ? capsKey : XKB_KEYCODE_INVALID}) {
                        if (lock == XKB_KEYCODE_INVALID)
                            continue;
                        model.press(static_cast<std::uint16_t>(lock - 8));
                        model.release(static_cast<std::uint16_t>(lock - 8));
                    }
                    for (int bit = 0; bit < 4; ++bit)
                        if (combination & (1 << bit))
                            model.press(static_cast<std::uint16_t>(held[bit] - 8));
                };
                for (const xkb_keycode_t lock : {num ? numLockKey : XKB_KEYCODE_INVALID,
                                                 caps ? capsKey : XKB_KEYCODE_INVALID}) {
                    if (lock == XKB_KEYCODE_INVALID)
                        continue;
                    xkb_state_update_key(state.get(), lock, XKB_KEY_DOWN);
                    xkb_state_update_key(state.get(), lock, XKB_KEY_UP);
                }
                for (int bit = 0; bit < 4; ++bit)
                    if (combination & (1 << bit))
                        xkb_state_update_key(state.get(), held[bit], XKB_KEY_DOWN);
                prepareModel();
                // The combination the handler sees: the OR of the held keys' bits.
                const std::uint8_t seen = model.heldModifiers();
                ASSERT_EQ(seen, combination);
                ASSERT_EQ(model.locks().caps, caps == 1);

                for (xkb_keycode_t k = 9; k <= last; ++k) {
                    const auto scan = static_cast<std::uint16_t>(k - 8);
                    Desktop d;
                    const xkb_keysym_t *syms = nullptr;
                    d.syms = xkb_state_key_get_syms(state.get(), k, &syms);
                    d.sym = xkb_state_key_get_one_sym(state.get(), k);
                    if ((combination & ModControl) &&
                        !xkb_state_mod_index_is_consumed2(state.get(), k, controlIndex,
                                                          XKB_CONSUMED_MODE_GTK))
                        d.bits |= ControlModifier;
                    if ((combination & ModAlt) &&
                        !xkb_state_mod_index_is_consumed2(state.get(), k, altIndex,
                                                          XKB_CONSUMED_MODE_GTK))
                        d.bits |= AltModifier;
                    if (num) {
                        numOn[slot(caps, combination, k)] = d.sym;
                        if (!caps)
                            capsOff[slot(0, combination, k)] = d.sym;
                    }
                    Device v;
                    v.m = model.recordFor(scan, seen, caps);
                    v.r = model.press(scan);
                    model.release(scan);
                    if (v.r.effect == KeyResult::Lock || v.r.effect == KeyResult::Dead ||
                        v.r.effect == KeyResult::Modifier || model.waitingDead() != NoUnicode)
                        prepareModel();
                    const StateName at{scan, combination, caps == 1, num == 1};
                    const std::string name =
                        classify(d, v, at, us, capsOff[slot(0, combination, k)],
                                 capsOff[slot(0, combination ^ ModShift, k)],
                                 numOn[slot(caps, combination, k)] == d.sym);
                    if (num && (!caps || name.rfind("limit: Caps Lock gives", 0) == 0) &&
                        name.rfind("limit: ", 0) == 0) {
                        const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), k);
                        keyLevels[name].insert(
                            {k, layout, xkb_state_key_get_level(state.get(), k, layout)});
                    }
                    numLockOffStates +=
                        !caps && name.rfind("limit: the keypad with Num Lock off", 0) == 0;
                    classes.add(name, at.text() + " " + keysymName(d.sym) +
                                          (v.m ? " " + testing::PrintToString(*v.m) : ""));
                    if (num && !caps && !d.bits && name == "ok: character")
                        typed[xkb_keysym_to_utf32(d.sym)].push_back(Place{scan, seen, d.sym});
                    if (num && !caps && !d.bits && name == "ok: dead key")
                        deadKeys.try_emplace(d.sym, Place{scan, seen, d.sym});
                }
            }
        }
    }
    EXPECT_EQ(numLockOffStates, c.summary.numLockOff.count);
    const ZefXkb::Summary &summary = c.summary;
    const std::pair<const char *, const ZefXkb::Shortfall *> counted[] = {
        {"limit: a dead key beyond the nineteen, types nothing", &summary.otherDeadKeys},
        {"limit: a character above U+FFFF, types nothing", &summary.beyondBmp},
        {"limit: several keysyms, types nothing", &summary.severalKeysyms},
        {"limit: a keysym without an equivalent, types nothing", &summary.noEquivalent},
        {"limit: a key no console has, types nothing", &summary.launcherKeys},
        {"limit: Caps Lock gives what Shift does not give, types its level", &summary.capsLock},
    };
    // A modifier key's level without an equivalent is one too.
    keyLevels["limit: a keysym without an equivalent, types nothing"].merge(
        keyLevels["limit: a modifier key's level without an equivalent (the key stays the "
                  "modifier)"]);
    for (const auto &[name, shortfall] : counted)
        EXPECT_EQ(keyLevels[name].size(), shortfall->count) << name;
    model.reset();

    std::unique_ptr<xkb_compose_state, decltype(&xkb_compose_state_unref)> cs(
        xkb_compose_state_new(compose.get(), XKB_COMPOSE_STATE_NO_FLAGS), xkb_compose_state_unref);
    const auto feed = [&](std::initializer_list<xkb_keysym_t> keysyms) -> std::uint32_t {
        xkb_compose_state_reset(cs.get());
        for (const xkb_keysym_t sym : keysyms)
            xkb_compose_state_feed(cs.get(), sym);
        return xkb_compose_state_get_status(cs.get()) == XKB_COMPOSE_COMPOSED ? composed(cs.get())
                                                                              : 0;
    };
    // The dead key, then each character the layout types (and the dead key
    // again), typed for real. Where several keys type the same character,
    // the text may be any of their results.
    for (const auto &[dead, place] : deadKeys) {
        auto bases = typed;
        bases[ZefXkb::deadKey(dead)->unicode].push_back(place);
        for (const auto &[base, places] : bases) {
            std::set<std::u16string> results;
            for (const Place &p : places)
                if (const std::uint32_t r = feed({dead, p.sym}))
                    results.insert(std::u16string(1, static_cast<char16_t>(r)));
            if (results.empty())
                continue;
            const Place &second = places.front();
            model.reset();
            std::u16string text = model.type(chord(place.combination, place.scan));
            text += model.type(chord(second.combination, second.scan));
            classes.add(results.count(text) ? "ok: dead key + character"
                                            : "wrong: dead key + character",
                        keysymName(dead) + " " + keysymName(second.sym) + " types " + toUtf8(text));
        }
    }
    // Two dead keys and a character: the compose rules are pairs, so such a
    // sequence is beyond them, and the summary counts each.
    std::size_t deadKeySequences = 0;
    for (const auto &[first, firstPlace] : deadKeys) {
        for (const auto &[second, secondPlace] : deadKeys) {
            for (const auto &[base, places] : typed) {
                const xkb_keysym_t deads[2] = {first, second};
                const auto composes =
                    std::find_if(places.begin(), places.end(), [&](const Place &p) {
                        xkb_compose_state_reset(cs.get());
                        for (const xkb_keysym_t sym : {deads[0], deads[1], p.sym})
                            xkb_compose_state_feed(cs.get(), sym);
                        return xkb_compose_state_get_status(cs.get()) == XKB_COMPOSE_COMPOSED;
                    });
                if (composes == places.end())
                    continue;
                ++deadKeySequences;
                const std::uint32_t r = feed({first, second, composes->sym});
                model.reset();
                std::u16string text = model.type(chord(firstPlace.combination, firstPlace.scan));
                text += model.type(chord(secondPlace.combination, secondPlace.scan));
                text += model.type(chord(composes->combination, composes->scan));
                classes.add(r && text == std::u16string(1, static_cast<char16_t>(r))
                                ? "ok: two dead keys + character"
                                : "limit: two dead keys + character (the rules hold pairs)",
                            keysymName(first) + " " + keysymName(second) + " " +
                                keysymName(composes->sym) + " types " + toUtf8(text));
            }
        }
    }
    EXPECT_EQ(deadKeySequences, c.summary.deadKeySequences.count);

    // The Compose key, then two characters: what the Compose table gives,
    // unless a dead key's rule takes the pair.
    ZefXkb::OtherKey composeKey{};
    ASSERT_TRUE(ZefXkb::resolveOtherKey("Multi_key", composeKey));
    const auto composeMapping =
        std::find_if(c.keymap.begin(), c.keymap.end(), [&](const Mapping &m) {
            return m.modifiers == ModPlain && m.zefcode == composeKey.zefcode;
        });
    if (composeMapping == c.keymap.end())
        return;
    for (const auto &[first, firstPlaces] : typed) {
        for (const auto &[second, secondPlaces] : typed) {
            std::set<std::u16string> results;
            for (const Place &a : firstPlaces)
                for (const Place &b : secondPlaces)
                    if (const std::uint32_t r = feed({XKB_KEY_Multi_key, a.sym, b.sym}))
                        results.insert(std::u16string(1, static_cast<char16_t>(r)));
            if (results.empty())
                continue;
            const Place &a = firstPlaces.front(), &b = secondPlaces.front();
            model.reset();
            std::u16string text = model.type({composeMapping->keycode});
            text += model.type(chord(a.combination, a.scan));
            text += model.type(chord(b.combination, b.scan));
            const std::string example = "Multi_key " + keysymName(a.sym) + " " + keysymName(b.sym) +
                                        " types " + toUtf8(text);
            if (results.count(text)) {
                classes.add("ok: Compose key + two characters", example);
                continue;
            }
            // The first rule of the pair is a dead key's.
            const std::uint16_t taken = model.compose(static_cast<std::uint16_t>(first),
                                                      static_cast<std::uint16_t>(second));
            classes.add(taken != NoUnicode &&
                                text == std::u16string(1, static_cast<char16_t>(taken))
                            ? "limit: Compose key + a pair a dead key's rule takes"
                            : "wrong: Compose key + two characters",
                        example);
        }
    }
}

// Sweeps the pairs: converts each, checks its zefmap, types on it; prints the
// totals and the table of classes.
void sweepPairs(const std::vector<std::pair<std::string, std::string>> &pairs)
{
    Totals totals;
    Classes classes;
    ZefXkb::XkbLayout layout;
    ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
    ZefXkb::UsKeyCodes usCodes;
    const UsLayout us(layout.context());
    for (const auto &[name, variant] : pairs) {
        classes.pair = name + (variant.empty() ? "" : "(" + variant + ")");
        SCOPED_TRACE(classes.pair);
        ZefXkb::LayoutNames names;
        names.layout = name;
        names.variant = variant;
        if (!layout.compile(names)) {
            ADD_FAILURE() << layout.error();
            continue;
        }
        const Conversion c = ZefXkb::convertLayout(layout.keymap(), compose, usCodes);
        ASSERT_FALSE(c.composeFailed);
        if (!c.refusal.empty())
            continue; // a variant of two layouts whose first has AltGr levels
        ++totals.pairs;
        totals.mappings += c.keymap.size();
        totals.rules += c.keycompose.size();
        sweep(layout.keymap(), compose, c, us, classes);
        totals.bytes +=
            HeaderSize + MappingSize * c.keymap.size() + ComposingSize * c.keycompose.size();
        const testutil::RunResult check = checkedByZefdump(c);
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    }
    std::printf("layout/variant pairs: %zu; written: %zu mappings, %zu compose rules, %zu bytes\n",
                totals.pairs, totals.mappings, totals.rules, totals.bytes);
    classes.print();
    EXPECT_EQ(classes.wrong(), 0u);
    for (const auto &[name, cls] : classes.classes)
        if (name.rfind("wrong", 0) == 0)
            for (const std::string &example : cls.examples)
                ADD_FAILURE() << name << ": " << example;
}

} // namespace

TEST(LayoutSweep, EveryLayoutAndFirstVariantTypesWhatLibxkbcommonGives)
{
    if (!std::filesystem::exists(ZefXkb::DefaultRulesList))
        GTEST_SKIP() << ZefXkb::DefaultRulesList << " is missing (Debian: xkb-data)";
    const auto pairs = ZefXkb::layoutPairs();
    EXPECT_GT(pairs.size(), 150u);
    sweepPairs(pairs);
}

// Every variant of ten layouts with many of them.
TEST(LayoutSweep, EveryVariantOfTenLayoutsTypesWhatLibxkbcommonGives)
{
    if (!std::filesystem::exists(ZefXkb::DefaultRulesList))
        GTEST_SKIP() << ZefXkb::DefaultRulesList << " is missing (Debian: xkb-data)";
    const std::set<std::string> ten = {"de", "fr", "us", "gb", "ru", "ua", "es", "it", "pl", "cz"};
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto &[name, variant] : ZefXkb::layoutVariants())
        if (ten.count(name))
            pairs.emplace_back(name, variant);
    EXPECT_GT(pairs.size(), 100u);
    sweepPairs(pairs);
}

// Cases of the layouts typed through the keyboard model: what a user presses,
// what it types, the key code and action of the last key, and what the
// summary says.
TEST(LayoutSweep, CasesTypeWhatTheLayoutTypes)
{
    if (!std::filesystem::exists(ZefXkb::DefaultRulesList))
        GTEST_SKIP() << ZefXkb::DefaultRulesList << " is missing (Debian: xkb-data)";
    // Scan codes.
    constexpr std::uint16_t Ctrl = 29, Alt = 56, Shift = 42, RightAlt = 100, Caps = 58, F2 = 60,
                            Delete = 111, C = 46, E2 = 3, Q = 16, Acute = 13, Space = 57,
                            Apostrophe = 40, E = 18, O = 24, E1 = 2, E6 = 7, LeftBrace = 26, L = 38,
                            KP5 = 76, KPEqual = 117, KPDot = 83, Pause = 119;
    struct Case {
        const char *layout; // with its variant in brackets, and its options after a space
        std::vector<KeyChord> presses;
        std::u16string text;
        std::uint16_t unicode; // of the last key's record
        std::uint32_t zefcode; // of the last key's record; 0: not checked
        std::uint16_t special; // 0: not checked
        const char *summary;   // part of a summary line; nullptr: not checked
    };
    const Case cases[] = {
        // Control+C on a Cyrillic layout: the letter с with the key code of C.
        {"ru", {{Ctrl, C}}, u"", 0x441, 'C' | ControlModifier, 0, nullptr},
        {"ru", {{C}}, u"с", 0x441, KeyUnknown, 0, nullptr},
        {"ru", {{Ctrl, Shift, C}}, u"", 0x421, 'C' | ControlModifier, 0, nullptr},
        {"de", {{Alt, F2}}, u"", NoUnicode, KeyEscape, SystemConsoleFirst + 1, nullptr},
        {"de", {{Ctrl, Alt, F2}}, u"", NoUnicode, KeyEscape, SystemConsoleFirst + 1, nullptr},
        {"de", {{Ctrl, Alt, Delete}}, u"", NoUnicode, KeyEscape, SystemReboot, nullptr},
        // Dead acute twice, and followed by space.
        {"de", {{Acute}, {Acute}}, u"´", 0x27, 0x01001251, 0, nullptr},
        {"de", {{Acute}, {Space}}, u"'", ' ', ' ', 0, nullptr},
        // Caps Lock on the French digit row gives É there: counted, and é typed.
        {"fr",
         {{Caps}, {E2}},
         u"é",
         0xe9,
         0xe9,
         0,
         "where Caps Lock gives what Shift does not give (AE02 plain U+00C9"},
        {"fr", {{Caps}, {Q}}, u"A", 'A', 'A', 0, nullptr},
        // The second layout behind AltGr, the right Alt key.
        {"us,ru",
         {{RightAlt, C}},
         u"с",
         0x441,
         KeyUnknown,
         0,
         "The second layout is behind AltGr: the right Alt key."},
        {"us,ru", {{C}, {Shift, RightAlt, C}}, u"cС", 0x421, KeyUnknown, 0, nullptr},
        {"us,ru", {{Caps}, {RightAlt, C}}, u"С", 0x421, KeyUnknown, 0, nullptr},
        {"us,ru", {{Ctrl, RightAlt, C}}, u"", 0x441, 'C' | ControlModifier, 0, nullptr},
        // Where the layout has nothing, nothing is typed: not the plain
        // record's character, nor its dead key.
        {"af", {{Shift, RightAlt, E1}}, u"", NoUnicode, KeyUnknown, 0, nullptr},
        {"ca", {{Shift, RightAlt, LeftBrace}, {E}}, u"e", 'e', 'E', 0, nullptr},
        // What the format cannot hold types nothing: KP_Begin, Break, a
        // dead key beyond the nineteen (counted).
        {"us", {{Shift, KP5}}, u"", NoUnicode, KeyUnknown, 0, nullptr},
        {"us", {{Ctrl, Pause}}, u"", NoUnicode, KeyUnknown, 0, nullptr},
        {"fi",
         {{RightAlt, L}, {O}},
         u"o",
         'o',
         'O',
         0,
         "with a dead key beyond dead_horn (dead_greek, dead_stroke"},
        // Shortcuts: the full us layout's key code where us(basic) has
        // none, KP_Equal's keypad bit, Caps Lock leaving the key code.
        {"ir", {{Ctrl, Shift, Space}}, u"", 0x200c, ' ' | ControlModifier, 0, nullptr},
        {"us", {{Ctrl, KPEqual}}, u"", '=', '=' | ControlModifier | KeypadModifier, 0, nullptr},
        {"ru", {{Caps}, {Ctrl, LeftBrace}}, u"", 0x445, '[' | ControlModifier, 0, nullptr},
        // Caps Lock on a dead key whose Shift level is a digit.
        {"fr(dvorak)", {{E6}, {Caps}, {E6}}, u"⁶", '6', '6', 0, nullptr},
        {"fr(dvorak)", {{Caps}, {E6}}, u"6", '6', '6', 0, nullptr},
        // Control+Alt on the keypad's Delete key reboots whatever the layout
        // puts there.
        {"la(stea)", {{Ctrl, Alt, KPDot}}, u"", NoUnicode, KeyEscape, SystemReboot, nullptr},
        {"de(neo)", {{Ctrl, Alt, KPDot}}, u"", NoUnicode, KeyEscape, SystemReboot, nullptr},
        // The Compose key, then two characters; longer sequences are counted.
        {"us compose:ralt", {{RightAlt}, {Apostrophe}, {E}}, u"é", 'e', 'E', 0, nullptr},
        {"us compose:ralt",
         {{RightAlt}, {O}, {C}},
         u"©",
         'c',
         'C',
         0,
         "Compose-key sequences that no compose rule holds (longer than three keys"},
    };
    ZefXkb::XkbLayout layout;
    ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
    for (const Case &t : cases) {
        SCOPED_TRACE(std::string(t.layout) + " " + testing::PrintToString(t.presses));
        ZefXkb::LayoutNames names;
        names.layout = t.layout;
        if (const std::size_t space = names.layout.find(' '); space != std::string::npos) {
            names.options = names.layout.substr(space + 1);
            names.layout.resize(space);
        }
        if (const std::size_t open = names.layout.find('('); open != std::string::npos) {
            names.variant = names.layout.substr(open + 1, names.layout.size() - open - 2);
            names.layout.resize(open);
        }
        ASSERT_TRUE(layout.compile(names)) << layout.error();
        const Conversion c = ZefXkb::convertLayout(layout.keymap(), compose);
        ASSERT_TRUE(c.refusal.empty()) << c.refusal;
        KeyboardModel model(c.keymap, c.keycompose);
        std::u16string text;
        KeyResult last;
        for (const KeyChord &keys : t.presses) {
            std::vector<KeyResult> events;
            text += model.type(keys, &events);
            last = events[keys.size() - 1];
        }
        EXPECT_EQ(toUtf8(text), toUtf8(t.text));
        ASSERT_NE(last.record, nullptr);
        EXPECT_EQ(last.record->unicode, t.unicode);
        if (t.zefcode) {
            EXPECT_EQ(last.zefcode, t.zefcode);
        }
        if (t.special) {
            EXPECT_EQ(last.special, t.special);
        }
        if (t.summary) {
            const std::vector<std::string> lines = c.summary.lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string &l) {
                return l.find(t.summary) != std::string::npos;
            })) << testing::PrintToString(lines);
        }
    }
}
