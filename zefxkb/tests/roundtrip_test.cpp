// Every layout of the rules' list and the first variant of each, converted
// and written back as a keymap source: the source, read by the converter's
// reader, gives the same records and every compose rule, save the mappings
// named as left out, each a record the keymap language has no symbol for: a
// dead key beyond the six it names, a keypad key it has no name for (such as
// KP_Home), a character under Control or Alt with the key code of the us
// layout's key, a character without a name whose unknown key code carries
// modifier bits.
#include "keymapsource.h"
#include "layoutconverter.h"
#include "layoutpairs.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

using namespace ZefKeyboardMap;

namespace {

// The kinds of record that no token of the keymap language makes, as zefxkb
// writes them; nullptr for any other record.
const char *kindLeftOut(const Mapping &m)
{
    const std::uint32_t bare = m.zefcode & ~KeyModifierMask;
    if (m.unicode == NoUnicode && m.zefcode == KeyUnknown && (m.flags & ~IsLetter) == 0)
        return "records that type nothing, where the layout has nothing the format holds";
    if (m.flags & IsDead)
        return "dead keys beyond the six the language names";
    if (m.zefcode & KeypadModifier)
        return "keypad keys without a name";
    if (bare == (KeyUnknown & ~KeyModifierMask) && (m.zefcode & KeyModifierMask) != 0)
        return "characters without a name whose unknown key code has modifier bits";
    if ((m.zefcode & (ControlModifier | AltModifier)) && m.unicode != NoUnicode)
        return "characters under Control or Alt with the us layout's key code";
    return nullptr;
}

} // namespace

TEST(LayoutRoundTrip, EveryLayoutAndFirstVariantComesBackSaveWhatIsNamed)
{
    if (!std::filesystem::exists(ZefXkb::DefaultRulesList))
        GTEST_SKIP() << ZefXkb::DefaultRulesList << " is missing (Debian: xkb-data)";
    ZefXkb::XkbLayout layout;
    ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
    std::size_t whole = 0, mappings = 0, mappingsLeft = 0, rules = 0;
    std::map<std::string, std::size_t> kinds;
    const std::size_t pairs = xkbtest::eachLayoutPair(layout, [&] {
        const ZefXkb::Conversion c = ZefXkb::convertLayout(layout.keymap(), compose);

        std::string source;
        const std::vector<SourceProblem> problems = writeKeymapSource(
            c.keymap, c.keycompose, [&source](std::string_view part) { source.append(part); });
        std::set<std::size_t> mappingOut;
        for (const SourceProblem &p : problems) {
            if (p.kind == SourceProblem::MappingLeftOut &&
                p.text.find(": no symbol gives ") != std::string::npos &&
                kindLeftOut(c.keymap[p.index])) {
                mappingOut.insert(p.index);
                ++kinds[kindLeftOut(c.keymap[p.index])];
            } else {
                ADD_FAILURE() << p.text; // zefxkb's records are sound
            }
        }
        std::vector<Mapping> expectedKeymap;
        for (std::size_t k = 0; k < c.keymap.size(); ++k)
            if (!mappingOut.count(k))
                expectedKeymap.push_back(c.keymap[k]);

        testutil::ParsedText parsed(source);
        ASSERT_TRUE(parsed.result);
        EXPECT_TRUE(parsed.warnings().empty()) << parsed.warnings().front();
        EXPECT_EQ(parsed.keymap(), expectedKeymap);
        EXPECT_EQ(parsed.compose(), c.keycompose);

        whole += problems.empty();
        mappings += c.keymap.size();
        mappingsLeft += mappingOut.size();
        rules += c.keycompose.size();
    });
    std::printf("%zu layout pairs, %zu written back whole; %zu of %zu mappings left out, as no "
                "source line makes them; all %zu compose rules written\n",
                pairs, whole, mappingsLeft, mappings, rules);
    for (const auto &[kind, count] : kinds)
        std::printf("  %zu %s\n", count, kind.c_str());
}
