// Every layout of the evdev rules' list, and the first variant of each,
// converted and typed on, checked against libxkbcommon's own answers: every
// key in every combination of Shift, AltGr, Control and Alt, with Caps Lock
// off and on, Num Lock on. The keys are pressed for real (Num Lock and Caps
// Lock pressed once, Shift_L, the third-level key, Control_L and Alt_L held)
// rather than set by mask, on libxkbcommon and on the keyboard model alike.
#include "keyboardmodel.h"
#include "keymapparser.h"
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
                composeNotCarried = 0, capsLock = 0, beyondLevels = 0, composeSequences = 0,
                composeKeySequences = 0, composeKeyTyped = 0, composeKeyTaken = 0;
};

// A key and the combination it is pressed with.
struct Place {
    std::uint16_t scan;
    std::uint8_t combination;
    xkb_keysym_t sym;
};

// Types on every key of one layout in every state through the keyboard model
// and compares with what libxkbcommon gives there.
void sweep(xkb_keymap *keymap, ZefXkb::ComposeTable &compose, const Conversion &c, Totals &totals)
{
    KeyboardModel model(c.keymap, c.keycompose);
    const xkb_keycode_t numLockKey = keyWithKeysym(keymap, XKB_KEY_Num_Lock);
    const xkb_keycode_t capsKey = keyWithKeysym(keymap, XKB_KEY_Caps_Lock);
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

    std::map<std::uint32_t, std::vector<Place>> typed; // character, where it is typed
    std::map<xkb_keysym_t, Place> deadKeys;
    std::size_t failures = 0;
    for (int caps = 0; caps < 2; ++caps) {
        if (caps && capsKey == XKB_KEYCODE_INVALID)
            continue;
        for (int combination = 0; combination < 16; ++combination) {
            bool missing = false;
            for (int bit = 0; bit < 4; ++bit)
                missing |= (combination & (1 << bit)) && held[bit] == XKB_KEYCODE_INVALID;
            if (missing)
                continue;
            // The same keys pressed on both: the locks pressed and released,
            // the modifiers held.
            std::unique_ptr<xkb_state, StateDeleter> state(xkb_state_new(keymap));
            model.reset();
            for (const xkb_keycode_t lock : {numLockKey, caps ? capsKey : XKB_KEYCODE_INVALID}) {
                if (lock == XKB_KEYCODE_INVALID)
                    continue;
                xkb_state_update_key(state.get(), lock, XKB_KEY_DOWN);
                xkb_state_update_key(state.get(), lock, XKB_KEY_UP);
                model.press(static_cast<std::uint16_t>(lock - 8));
                model.release(static_cast<std::uint16_t>(lock - 8));
            }
            for (int bit = 0; bit < 4; ++bit) {
                if (!(combination & (1 << bit)))
                    continue;
                xkb_state_update_key(state.get(), held[bit], XKB_KEY_DOWN);
                model.press(static_cast<std::uint16_t>(held[bit] - 8));
            }
            // The combination the handler sees: the OR of the held keys' bits.
            const std::uint8_t seen = model.heldModifiers();
            ASSERT_EQ(seen, combination);
            ASSERT_EQ(model.locks().caps, caps == 1);
            const std::uint32_t bits = ((combination & ModControl) ? ControlModifier : 0) |
                                       ((combination & ModAlt) ? AltModifier : 0);

            for (xkb_keycode_t k = 9; k <= xkb_keymap_max_keycode(keymap) && k <= 0x2ff + 8; ++k) {
                const auto scan = static_cast<std::uint16_t>(k - 8);
                const Mapping *m = model.recordFor(scan, seen, caps);
                const xkb_keysym_t sym = xkb_state_key_get_one_sym(state.get(), k);
                if (const ZefXkb::DeadKey *dead = ZefXkb::deadKey(sym)) {
                    ++totals.deadKeys;
                    if (!caps && !bits)
                        deadKeys.try_emplace(sym, Place{scan, seen, sym});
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
                    const Mapping *off = model.recordFor(scan, seen, false);
                    const Mapping *shifted =
                        model.recordFor(scan, static_cast<std::uint8_t>(seen ^ ModShift), false);
                    if (!(off && off->unicode == u) && !(shifted && shifted->unicode == u)) {
                        ++totals.capsOnly;
                        continue;
                    }
                } else if (!bits) {
                    typed[u].push_back(Place{scan, seen, sym});
                }
                // The console's actions (Control+Alt+Delete on the keypad's
                // decimal key) come before the character.
                if (m && (m->flags & IsSystem)) {
                    ++totals.consoleActions;
                    continue;
                }
                ++totals.states;
                bool ok =
                    m && m->unicode == u && (m->zefcode & (ControlModifier | AltModifier)) == bits;
                // Without Control and Alt, the press types the character.
                if (ok && !bits) {
                    const KeyResult r = model.press(scan);
                    model.release(scan);
                    ok = r.text == std::u16string(1, static_cast<char16_t>(u));
                }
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
    // The dead key, then each character the layout types (and the dead key
    // again), typed for real. Where several keys type the same character,
    // the text may be any of their results.
    for (const auto &[dead, place] : deadKeys) {
        auto bases = typed;
        bases[ZefXkb::deadKey(dead)->unicode].push_back(place);
        for (const auto &[base, places] : bases) {
            std::set<std::u16string> results;
            for (const Place &p : places) {
                xkb_compose_state_reset(cs.get());
                xkb_compose_state_feed(cs.get(), dead);
                xkb_compose_state_feed(cs.get(), p.sym);
                if (xkb_compose_state_get_status(cs.get()) == XKB_COMPOSE_COMPOSED)
                    if (const std::uint32_t r = composed(cs.get()))
                        results.insert(std::u16string(1, static_cast<char16_t>(r)));
            }
            if (results.empty())
                continue;
            ++totals.composeResults;
            const Place &second = places.front();
            model.reset();
            std::u16string text = model.type(chord(place.combination, place.scan));
            text += model.type(chord(second.combination, second.scan));
            const bool ok = results.count(text) == 1;
            totals.composeTyped += ok;
            if (!ok && failures++ < 10)
                ADD_FAILURE() << ZefXkb::deadKey(dead)->name << " + U+" << std::hex << base
                              << " types " << toUtf8(text);
        }
    }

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
            for (const Place &a : firstPlaces) {
                for (const Place &b : secondPlaces) {
                    xkb_compose_state_reset(cs.get());
                    for (const xkb_keysym_t sym : {xkb_keysym_t{XKB_KEY_Multi_key}, a.sym, b.sym})
                        xkb_compose_state_feed(cs.get(), sym);
                    if (xkb_compose_state_get_status(cs.get()) == XKB_COMPOSE_COMPOSED)
                        if (const std::uint32_t r = composed(cs.get()))
                            results.insert(std::u16string(1, static_cast<char16_t>(r)));
                }
            }
            if (results.empty())
                continue;
            ++totals.composeKeySequences;
            const Place &a = firstPlaces.front(), &b = secondPlaces.front();
            model.reset();
            std::u16string text = model.type({composeMapping->keycode});
            text += model.type(chord(a.combination, a.scan));
            text += model.type(chord(b.combination, b.scan));
            if (results.count(text)) {
                ++totals.composeKeyTyped;
                continue;
            }
            // The first rule of the pair is a dead key's.
            const std::uint16_t taken = model.compose(static_cast<std::uint16_t>(first),
                                                      static_cast<std::uint16_t>(second));
            if (taken != NoUnicode && text == std::u16string(1, static_cast<char16_t>(taken))) {
                ++totals.composeKeyTaken;
                continue;
            }
            if (failures++ < 10)
                ADD_FAILURE() << "Compose U+" << std::hex << first << " U+" << second << " types "
                              << toUtf8(text);
        }
    }
}

} // namespace

TEST(LayoutSweep, EveryLayoutAndFirstVariantTypesWhatLibxkbcommonGives)
{
    if (!std::filesystem::exists(ZefXkb::DefaultRulesList))
        GTEST_SKIP() << ZefXkb::DefaultRulesList << " is missing (Debian: xkb-data)";
    Totals totals;
    ZefXkb::XkbLayout layout;
    ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
    ZefXkb::UsKeyCodes us(layout.context());
    xkbtest::eachLayoutPair(layout, [&] {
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
        const testutil::RunResult check = checkedByZefdump(c);
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    });

    std::printf(
        "layout/variant pairs: %zu\n"
        "states (key, combination, Caps Lock) with one BMP character the format holds: %zu, "
        "typed: %zu\n"
        "states with a character where the console's action is written: %zu\n"
        "states of keys without a character, key code with the held bits: %zu, typed: %zu\n"
        "states with one of the nineteen dead keys: %zu, typed: %zu\n"
        "dead key + character (or twice) of one BMP character: %zu, typed: %zu\n"
        "Compose key + two characters of one BMP character: %zu, typed: %zu, "
        "the pair a dead key's rule: %zu\n"
        "written: %zu mappings, %zu compose rules\n"
        "not held by the format: %zu states where Caps Lock gives a character Shift does not "
        "give (%zu key-levels)\n"
        "not carried, key-levels: %zu above U+FFFF, %zu without an equivalent, %zu launcher and "
        "media keys, %zu other dead keys, %zu with several keysyms; %zu keysyms beyond the "
        "levels reached; %zu compose results; %zu Compose-key sequences that no rule holds\n",
        totals.pairs, totals.states, totals.statesTyped, totals.consoleActions, totals.otherKeys,
        totals.otherKeysTyped, totals.deadKeys, totals.deadKeysTyped, totals.composeResults,
        totals.composeTyped, totals.composeKeySequences, totals.composeKeyTyped,
        totals.composeKeyTaken, totals.mappings, totals.rules, totals.capsOnly, totals.capsLock,
        totals.beyondBmp, totals.noEquivalent, totals.launcherKeys, totals.otherDeadKeys,
        totals.severalKeysyms, totals.beyondLevels, totals.composeNotCarried,
        totals.composeSequences);
    EXPECT_EQ(totals.states, totals.statesTyped);
    EXPECT_EQ(totals.otherKeys, totals.otherKeysTyped);
    EXPECT_EQ(totals.deadKeys, totals.deadKeysTyped);
    EXPECT_EQ(totals.composeResults, totals.composeTyped);
    EXPECT_EQ(totals.composeKeySequences, totals.composeKeyTyped + totals.composeKeyTaken);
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
                            Apostrophe = 40, E = 18, O = 24;
    struct Case {
        const char *layout; // and its options after a space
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
         "where Caps Lock gives a character that Shift does not give (AE02 plain U+00C9"},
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
