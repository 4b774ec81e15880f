// Every layout of the evdev rules' list, and the first variant of each,
// converted and checked against libxkbcommon's own answers: the character of
// every key-level at plain, Shift, AltGr and Shift+AltGr that is one BMP
// character, every dead key of the nineteen, and every dead key + character
// result of the Compose table that fits. The keys are pressed for real
// (Num Lock pressed once, Shift_L and the layout's ISO_Level3_Shift key held)
// rather than set by mask.
#include "check.h"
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

struct Totals {
    std::size_t pairs = 0, characters = 0, charactersCarried = 0, deadKeys = 0, deadKeysCarried = 0,
                composeResults = 0, composeCarried = 0, mappings = 0, rules = 0, beyondBmp = 0,
                noEquivalent = 0, otherDeadKeys = 0, composeNotCarried = 0;
};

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

} // namespace

TEST(LayoutSweep, EveryLayoutAndFirstVariantCarriesWhatLibxkbcommonGives)
{
    if (!std::filesystem::exists(ZefXkb::DefaultRulesList))
        GTEST_SKIP() << ZefXkb::DefaultRulesList << " is missing (Debian: xkb-data)";
    const auto pairs = ZefXkb::layoutPairs();
    ASSERT_GT(pairs.size(), 150u);

    Totals totals;
    ZefXkb::XkbLayout layout;
    ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
    for (const auto &[name, variant] : pairs) {
        SCOPED_TRACE(name + (variant.empty() ? "" : "(" + variant + ")"));
        ZefXkb::LayoutNames names;
        names.layout = name;
        names.variant = variant;
        ASSERT_TRUE(layout.compile(names)) << layout.error();
        xkb_keymap *keymap = layout.keymap();
        const Conversion c = ZefXkb::convertLayout(keymap, compose);
        ASSERT_FALSE(c.composeFailed);
        ++totals.pairs;
        totals.mappings += c.keymap.size();
        totals.rules += c.keycompose.size();
        totals.beyondBmp += c.summary.beyondBmp.count;
        totals.noEquivalent += c.summary.noEquivalent.count;
        totals.otherDeadKeys += c.summary.otherDeadKeys.count;
        totals.composeNotCarried += c.summary.composeResults.count;

        std::map<std::pair<std::uint16_t, std::uint8_t>, Mapping> mappings;
        for (const Mapping &m : c.keymap)
            mappings[{m.keycode, m.modifiers}] = m;
        const std::set<std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>> rules = [&] {
            std::set<std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>> s;
            for (const Composing &r : c.keycompose)
                s.insert({r.first, r.second, r.result});
            return s;
        }();

        const xkb_keycode_t shiftKey = keyWithKeysym(keymap, XKB_KEY_Shift_L);
        const xkb_keycode_t level3Key = keyWithKeysym(keymap, XKB_KEY_ISO_Level3_Shift);
        ASSERT_NE(shiftKey, XKB_KEYCODE_INVALID);
        const xkb_keycode_t numLockKey = keyWithKeysym(keymap, XKB_KEY_Num_Lock);
        const int levels = level3Key == XKB_KEYCODE_INVALID ? 2 : 4;

        std::map<std::uint32_t, std::set<xkb_keysym_t>> typed; // character, its keysyms
        std::set<xkb_keysym_t> deadKeys;
        for (int level = 0; level < levels; ++level) {
            std::unique_ptr<xkb_state, StateDeleter> state(xkb_state_new(keymap));
            // Num Lock on, as the keypad is read.
            if (numLockKey != XKB_KEYCODE_INVALID) {
                xkb_state_update_key(state.get(), numLockKey, XKB_KEY_DOWN);
                xkb_state_update_key(state.get(), numLockKey, XKB_KEY_UP);
            }
            if (level & 1)
                xkb_state_update_key(state.get(), shiftKey, XKB_KEY_DOWN);
            if (level & 2)
                xkb_state_update_key(state.get(), level3Key, XKB_KEY_DOWN);
            for (xkb_keycode_t k = 9; k <= xkb_keymap_max_keycode(keymap) && k <= 0x2ff + 8; ++k) {
                const auto scan = static_cast<std::uint16_t>(k - 8);
                const auto found = mappings.find({scan, static_cast<std::uint8_t>(level)});
                const std::uint32_t u = xkb_state_key_get_utf32(state.get(), k);
                const xkb_keysym_t sym = xkb_state_key_get_one_sym(state.get(), k);
                if (const ZefXkb::DeadKey *dead = ZefXkb::deadKey(sym)) {
                    ++totals.deadKeys;
                    deadKeys.insert(sym);
                    const bool carried = found != mappings.end() && found->second.flags == IsDead &&
                                         found->second.zefcode == dead->zefcode &&
                                         found->second.unicode == dead->unicode;
                    EXPECT_TRUE(carried)
                        << "dead key " << dead->name << " at " << scan << "/" << level;
                    totals.deadKeysCarried += carried;
                    continue;
                }
                if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u > 0xffff)
                    continue;
                ++totals.characters;
                typed[u].insert(sym);
                const bool carried = found != mappings.end() && found->second.unicode == u;
                EXPECT_TRUE(carried)
                    << "U+" << std::hex << u << std::dec << " at " << scan << "/" << level;
                totals.charactersCarried += carried;
            }
        }

        std::unique_ptr<xkb_compose_state, decltype(&xkb_compose_state_unref)> cs(
            xkb_compose_state_new(compose.get(), XKB_COMPOSE_STATE_NO_FLAGS),
            xkb_compose_state_unref);
        // Where several keysyms type the same character, the rule may be any
        // of their results.
        for (const xkb_keysym_t dead : deadKeys) {
            for (const auto &[base, syms] : typed) {
                std::set<std::uint32_t> results;
                for (const xkb_keysym_t sym : syms) {
                    xkb_compose_state_reset(cs.get());
                    xkb_compose_state_feed(cs.get(), dead);
                    xkb_compose_state_feed(cs.get(), sym);
                    if (xkb_compose_state_get_status(cs.get()) != XKB_COMPOSE_COMPOSED)
                        continue;
                    // Fits when the text is one character of the BMP.
                    char text[64];
                    std::uint32_t result = 0;
                    int units = 0;
                    if (xkb_compose_state_get_utf8(cs.get(), text, sizeof text) > 0) {
                        for (const char *p = text; *p; ++p) {
                            const auto b = static_cast<unsigned char>(*p);
                            if ((b & 0xc0) != 0x80) {
                                ++units;
                                result = b < 0x80   ? b
                                         : b < 0xe0 ? b & 0x1f
                                         : b < 0xf0 ? b & 0x0f
                                                    : b & 0x07;
                            } else {
                                result = (result << 6) | (b & 0x3f);
                            }
                        }
                    } else {
                        result = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(cs.get()));
                        units = result != 0;
                    }
                    if (units == 1 && result <= 0xffff)
                        results.insert(result);
                }
                if (results.empty())
                    continue;
                ++totals.composeResults;
                const std::uint16_t first = ZefXkb::deadKey(dead)->unicode;
                const auto second = static_cast<std::uint16_t>(base);
                const bool carried = std::any_of(results.begin(), results.end(), [&](auto r) {
                    return rules.count({first, second, static_cast<std::uint16_t>(r)}) == 1;
                });
                EXPECT_TRUE(carried) << ZefXkb::deadKey(dead)->name << " + U+" << std::hex << base;
                totals.composeCarried += carried;
            }
        }

        const std::vector<unsigned char> bytes = zefmapBytes(c);
        for (const ZefDump::Problem &p : ZefDump::checkZefmap(bytes))
            if (!p.note)
                ADD_FAILURE() << ZefDump::problemLine("zefmap", p);
    }

    std::printf("layout/variant pairs: %zu\n"
                "key-levels with one BMP character: %zu, carried: %zu\n"
                "key-levels with one of the nineteen dead keys: %zu, carried: %zu\n"
                "dead key + character compose results of one BMP character: %zu, carried: %zu\n"
                "written: %zu mappings, %zu compose rules\n"
                "not carried: %zu key-levels above U+FFFF, %zu key-levels without an "
                "equivalent, %zu key-levels with other dead keys, %zu compose results\n",
                totals.pairs, totals.characters, totals.charactersCarried, totals.deadKeys,
                totals.deadKeysCarried, totals.composeResults, totals.composeCarried,
                totals.mappings, totals.rules, totals.beyondBmp, totals.noEquivalent,
                totals.otherDeadKeys, totals.composeNotCarried);
    EXPECT_EQ(totals.characters, totals.charactersCarried);
    EXPECT_EQ(totals.deadKeys, totals.deadKeysCarried);
    EXPECT_EQ(totals.composeResults, totals.composeCarried);
}
