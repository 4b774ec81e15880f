// Every layout of the evdev rules' list, and the first variant of each,
// converted and typed on, checked against libxkbcommon's own answers: every
// key in every combination of Shift, AltGr, Control and Alt, with Caps Lock
// off and on, Num Lock on. The keys are pressed for real (Num Lock and Caps
// Lock pressed once, Shift_L, the third-level key, Control_L and Alt_L held)
// rather than set by mask, and the zefmap is typed on as the keyboard handler
// types: the held modifiers' bits OR'ed, the mapping of the key and that
// combination (Shift toggled first under Caps Lock when it is a letter), the
// plain mapping where the combination has none, dead keys through the compose
// rules (the first that matches), a dead key by itself typing its character.
#include "check.h"
#include "consolerules.h"
#include "keymapparser.h"
#include "layoutconverter.h"
#include "layoutlist.h"
#include "outputfile.h"
#include "xkblayout.h"
#include "xkbnames.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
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

std::vector<unsigned char> zefmapBytes(const Conversion &c)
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
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// The zefmap as the handler reads it.
class Typist {
public:
    explicit Typist(const Conversion &c) : m_rules(c.keycompose)
    {
        for (const Mapping &m : c.keymap)
            m_map[{m.keycode, m.modifiers}] = m;
    }
    const Mapping *record(std::uint16_t scan, std::uint8_t combination) const
    {
        auto found = m_map.find({scan, combination});
        if (found == m_map.end())
            found = m_map.find({scan, ModPlain});
        return found == m_map.end() ? nullptr : &found->second;
    }
    const Mapping *press(std::uint16_t scan, std::uint8_t combination, bool caps) const
    {
        const Mapping *m = record(scan, combination);
        if (caps && m && (m->flags & IsLetter))
            m = record(scan, combination ^ ModShift);
        return m;
    }
    // What a dead key's character followed by `second` types: the first rule
    // that matches, or nothing.
    std::uint32_t compose(std::uint16_t first, std::uint16_t second) const
    {
        for (const Composing &r : m_rules)
            if (r.first == first && r.second == second)
                return r.result;
        return 0;
    }

private:
    std::map<std::pair<std::uint16_t, std::uint8_t>, Mapping> m_map;
    std::vector<Composing> m_rules;
};

bool isCharacter(std::uint32_t u)
{
    return u >= 0x20 && !(u >= 0x7f && u <= 0x9f);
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

struct Totals {
    std::size_t pairs = 0, consoleActions = 0, states = 0, statesTyped = 0, capsOnly = 0,
                otherKeys = 0, otherKeysTyped = 0, deadKeys = 0, deadKeysTyped = 0,
                composeResults = 0, composeTyped = 0, mappings = 0, rules = 0, beyondBmp = 0,
                noEquivalent = 0, launcherKeys = 0, otherDeadKeys = 0, severalKeysyms = 0,
                composeNotCarried = 0, capsLock = 0, beyondLevels = 0, composeSequences = 0;
};

// Types on every key of one layout in every state and compares with what
// libxkbcommon gives there.
void sweep(xkb_keymap *keymap, ZefXkb::ComposeTable &compose, const Conversion &c, Totals &totals)
{
    const Typist typist(c);
    const xkb_keycode_t numLockKey = keyWithKeysym(keymap, XKB_KEY_Num_Lock);
    const xkb_keycode_t capsKey = keyWithKeysym(keymap, XKB_KEY_Caps_Lock);
    // The held keys of the four modifiers.
    const xkb_keycode_t held[4] = {
        keyWithKeysym(keymap, XKB_KEY_Shift_L), keyWithKeysym(keymap, XKB_KEY_ISO_Level3_Shift),
        keyWithKeysym(keymap, XKB_KEY_Control_L), keyWithKeysym(keymap, XKB_KEY_Alt_L)};
    ASSERT_NE(held[0], XKB_KEYCODE_INVALID);

    std::map<std::uint32_t, std::set<xkb_keysym_t>> typed; // character, its keysyms
    std::set<xkb_keysym_t> deadKeys;
    std::size_t failures = 0;
    for (int caps = 0; caps < 2; ++caps) {
        if (caps && capsKey == XKB_KEYCODE_INVALID)
            continue;
        for (int combination = 0; combination < 16; ++combination) {
            std::unique_ptr<xkb_state, StateDeleter> state(xkb_state_new(keymap));
            for (const xkb_keycode_t lock : {numLockKey, caps ? capsKey : XKB_KEYCODE_INVALID}) {
                if (lock == XKB_KEYCODE_INVALID)
                    continue;
                xkb_state_update_key(state.get(), lock, XKB_KEY_DOWN);
                xkb_state_update_key(state.get(), lock, XKB_KEY_UP);
            }
            // The combination the handler sees: the OR of the held keys' bits.
            std::uint8_t seen = 0;
            bool missing = false;
            for (int bit = 0; bit < 4; ++bit) {
                if (!(combination & (1 << bit)))
                    continue;
                if (held[bit] == XKB_KEYCODE_INVALID) {
                    missing = true;
                    break;
                }
                xkb_state_update_key(state.get(), held[bit], XKB_KEY_DOWN);
                const Mapping *m = typist.record(static_cast<std::uint16_t>(held[bit] - 8), 0);
                ASSERT_TRUE(m && (m->flags & IsModifier)) << "held key " << held[bit];
                seen |= static_cast<std::uint8_t>(m->special);
            }
            if (missing)
                continue;
            ASSERT_EQ(seen, combination);
            const std::uint32_t bits = ((combination & ModControl) ? ControlModifier : 0) |
                                       ((combination & ModAlt) ? AltModifier : 0);

            for (xkb_keycode_t k = 9; k <= xkb_keymap_max_keycode(keymap) && k <= 0x2ff + 8; ++k) {
                const auto scan = static_cast<std::uint16_t>(k - 8);
                const Mapping *m = typist.press(scan, seen, caps);
                const xkb_keysym_t sym = xkb_state_key_get_one_sym(state.get(), k);
                if (const ZefXkb::DeadKey *dead = ZefXkb::deadKey(sym)) {
                    ++totals.deadKeys;
                    deadKeys.insert(sym);
                    const bool ok = m && m->flags == IsDead && m->zefcode == dead->zefcode &&
                                    m->unicode == dead->unicode;
                    totals.deadKeysTyped += ok;
                    if (!ok && failures++ < 10)
                        ADD_FAILURE() << "dead key " << dead->name << " at " << scan << "/"
                                      << combination << (caps ? " caps" : "");
                    continue;
                }
                const std::uint32_t u = xkb_keysym_to_utf32(sym);
                if (u == 0 || !isCharacter(u) || u > 0xffff) {
                    // A key that types no character: its key code with the
                    // held Control and Alt bits, but for the console's actions
                    // and the modifier keys.
                    ZefXkb::OtherKey other{};
                    char name[64];
                    if (sym == XKB_KEY_NoSymbol ||
                        xkb_keysym_get_name(sym, name, sizeof name) < 0 ||
                        !ZefXkb::resolveOtherKey(name, other) ||
                        (other.flags & (IsModifier | IsSystem)) || !m || (m->flags & IsSystem))
                        continue;
                    ++totals.otherKeys;
                    const bool ok = m->zefcode == (other.zefcode | bits);
                    totals.otherKeysTyped += ok;
                    if (!ok && failures++ < 10)
                        ADD_FAILURE() << name << " at " << scan << "/" << combination
                                      << (caps ? " caps" : "") << ": " << std::hex << m->zefcode;
                    continue;
                }
                if (caps) {
                    // Caps Lock giving what neither this combination nor its
                    // Shift gives: the format cannot hold it.
                    const std::uint32_t off = typist.press(scan, seen, false)
                                                  ? typist.press(scan, seen, false)->unicode
                                                  : 0;
                    const Mapping *shifted = typist.press(scan, seen ^ ModShift, false);
                    if (u != off && !(shifted && shifted->unicode == u)) {
                        ++totals.capsOnly;
                        continue;
                    }
                } else {
                    typed[u].insert(sym);
                }
                // The console's actions (Control+Alt+Delete on the keypad's
                // decimal key) come before the character.
                if (m && (m->flags & IsSystem)) {
                    ++totals.consoleActions;
                    continue;
                }
                ++totals.states;
                const bool ok =
                    m && m->unicode == u && (m->zefcode & (ControlModifier | AltModifier)) == bits;
                totals.statesTyped += ok;
                if (!ok && failures++ < 10)
                    ADD_FAILURE() << "U+" << std::hex << u << std::dec << " at " << scan << "/"
                                  << combination << (caps ? " caps" : "") << ": "
                                  << (m ? testing::PrintToString(*m) : "nothing");
            }
        }
    }

    std::unique_ptr<xkb_compose_state, decltype(&xkb_compose_state_unref)> cs(
        xkb_compose_state_new(compose.get(), XKB_COMPOSE_STATE_NO_FLAGS), xkb_compose_state_unref);
    // Where several keysyms type the same character, the rule may be any of
    // their results. The dead key pressed twice comes last.
    for (const xkb_keysym_t dead : deadKeys) {
        const std::uint16_t first = ZefXkb::deadKey(dead)->unicode;
        auto bases = typed;
        bases[first].insert(dead);
        for (const auto &[base, syms] : bases) {
            std::set<std::uint32_t> results;
            for (const xkb_keysym_t sym : syms) {
                xkb_compose_state_reset(cs.get());
                xkb_compose_state_feed(cs.get(), dead);
                xkb_compose_state_feed(cs.get(), sym);
                if (xkb_compose_state_get_status(cs.get()) == XKB_COMPOSE_COMPOSED)
                    if (const std::uint32_t r = composed(cs.get()))
                        results.insert(r);
            }
            if (results.empty())
                continue;
            ++totals.composeResults;
            std::uint32_t result = typist.compose(first, static_cast<std::uint16_t>(base));
            if (!result && base == first)
                result = first; // a dead key by itself types its character
            const bool ok = results.count(result) == 1;
            totals.composeTyped += ok;
            if (!ok && failures++ < 10)
                ADD_FAILURE() << ZefXkb::deadKey(dead)->name << " + U+" << std::hex << base
                              << " gives U+" << result;
        }
    }
}

} // namespace

TEST(LayoutSweep, EveryLayoutAndFirstVariantTypesWhatLibxkbcommonGives)
{
    if (!std::filesystem::exists(ZefXkb::DefaultRulesList))
        GTEST_SKIP() << ZefXkb::DefaultRulesList << " is missing (Debian: xkb-data)";
    const auto pairs = ZefXkb::layoutPairs();
    ASSERT_GT(pairs.size(), 150u);

    Totals totals;
    ZefXkb::XkbLayout layout;
    ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
    ZefXkb::UsKeyCodes us(layout.context());
    for (const auto &[name, variant] : pairs) {
        SCOPED_TRACE(name + (variant.empty() ? "" : "(" + variant + ")"));
        ZefXkb::LayoutNames names;
        names.layout = name;
        names.variant = variant;
        ASSERT_TRUE(layout.compile(names)) << layout.error();
        const Conversion c = ZefXkb::convertLayout(layout.keymap(), compose, us);
        ASSERT_FALSE(c.composeFailed);
        ASSERT_TRUE(c.refusal.empty()) << c.refusal;
        ++totals.pairs;
        totals.mappings += c.keymap.size();
        totals.rules += c.keycompose.size();
        const ZefXkb::Summary &s = c.summary;
        totals.beyondBmp += s.beyondBmp.count;
        totals.noEquivalent += s.noEquivalent.count;
        totals.launcherKeys += s.launcherKeys.count;
        totals.otherDeadKeys += s.otherDeadKeys.count;
        totals.severalKeysyms += s.severalKeysyms.count;
        totals.composeNotCarried += s.composeResults.count;
        totals.capsLock += s.capsLock.count;
        totals.beyondLevels += s.beyondLevels.count;
        totals.composeSequences += s.composeSequences.count;
        sweep(layout.keymap(), compose, c, totals);
        for (const ZefDump::Problem &p : ZefDump::checkZefmap(zefmapBytes(c)))
            ADD_FAILURE() << ZefDump::problemLine("zefmap", p);
    }

    std::printf(
        "layout/variant pairs: %zu\n"
        "states (key, combination, Caps Lock) with one BMP character the format holds: %zu, "
        "typed: %zu\n"
        "states with a character where the console's action is written: %zu\n"
        "states of keys without a character, key code with the held bits: %zu, typed: %zu\n"
        "states with one of the nineteen dead keys: %zu, typed: %zu\n"
        "dead key + character (or twice) of one BMP character: %zu, typed: %zu\n"
        "written: %zu mappings, %zu compose rules\n"
        "not held by the format: %zu states where Caps Lock gives a character Shift does not "
        "give (%zu key-levels)\n"
        "not carried, key-levels: %zu above U+FFFF, %zu without an equivalent, %zu launcher and "
        "media keys, %zu other dead keys, %zu with several keysyms; %zu keysyms beyond the "
        "levels reached; %zu compose results; %zu Compose-key sequences\n",
        totals.pairs, totals.states, totals.statesTyped, totals.consoleActions, totals.otherKeys,
        totals.otherKeysTyped, totals.deadKeys, totals.deadKeysTyped, totals.composeResults,
        totals.composeTyped, totals.mappings, totals.rules, totals.capsOnly, totals.capsLock,
        totals.beyondBmp, totals.noEquivalent, totals.launcherKeys, totals.otherDeadKeys,
        totals.severalKeysyms, totals.beyondLevels, totals.composeNotCarried,
        totals.composeSequences);
    EXPECT_EQ(totals.states, totals.statesTyped);
    EXPECT_EQ(totals.otherKeys, totals.otherKeysTyped);
    EXPECT_EQ(totals.deadKeys, totals.deadKeysTyped);
    EXPECT_EQ(totals.composeResults, totals.composeTyped);
}
