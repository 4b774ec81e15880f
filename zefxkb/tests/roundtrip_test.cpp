// Every layout of the rules' list and the first variant of each, converted
// and written back as a keymap source: the source, read by the converter's
// reader, gives the same records, save those named as left out, each a record
// the keymap language has no symbol for (a dead key beyond the six it names,
// a keypad key it has no name for, such as KP_Home, a character without a
// name whose key code carries modifier bits) or a compose rule whose
// characters no single-byte character set holds.
#include "keymapsource.h"
#include "layoutconverter.h"
#include "layoutlist.h"
#include "testutil.h"
#include "xkblayout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

using namespace ZefKeyboardMap;

TEST(LayoutRoundTrip, EveryLayoutAndFirstVariantComesBackSaveWhatIsNamed)
{
    if (!std::filesystem::exists(ZefXkb::DefaultRulesList))
        GTEST_SKIP() << ZefXkb::DefaultRulesList << " is missing (Debian: xkb-data)";
    const auto pairs = ZefXkb::layoutPairs();
    ASSERT_GT(pairs.size(), 150u);

    ZefXkb::XkbLayout layout;
    ZefXkb::ComposeTable compose(layout.context(), "en_US.UTF-8");
    std::size_t whole = 0, mappings = 0, mappingsLeft = 0, rules = 0, rulesLeft = 0;
    for (const auto &[name, variant] : pairs) {
        SCOPED_TRACE(name + (variant.empty() ? "" : "(" + variant + ")"));
        ZefXkb::LayoutNames names;
        names.layout = name;
        names.variant = variant;
        ASSERT_TRUE(layout.compile(names)) << layout.error();
        const ZefXkb::Conversion c = ZefXkb::convertLayout(layout.keymap(), compose);

        std::string source;
        const std::vector<SourceProblem> problems = writeKeymapSource(
            c.keymap, c.keycompose, [&source](std::string_view part) { source.append(part); });
        std::set<std::size_t> mappingOut, ruleOut;
        for (const SourceProblem &p : problems) {
            if (p.kind == SourceProblem::MappingLeftOut &&
                p.text.find(": no symbol gives ") != std::string::npos)
                mappingOut.insert(p.index);
            else if (p.kind == SourceProblem::RuleLeftOut &&
                     p.text.find(": no single-byte character set") != std::string::npos)
                ruleOut.insert(p.index);
            else
                ADD_FAILURE() << p.text; // zefxkb's records are sound
        }
        std::vector<Mapping> expectedKeymap;
        for (std::size_t k = 0; k < c.keymap.size(); ++k)
            if (!mappingOut.count(k))
                expectedKeymap.push_back(c.keymap[k]);
        std::vector<Composing> expectedCompose;
        for (std::size_t k = 0; k < c.keycompose.size(); ++k)
            if (!ruleOut.count(k))
                expectedCompose.push_back(c.keycompose[k]);

        testutil::ParsedText parsed(source);
        ASSERT_TRUE(parsed.result);
        EXPECT_TRUE(parsed.warnings().empty()) << parsed.warnings().front();
        EXPECT_EQ(parsed.keymap(), expectedKeymap);
        EXPECT_EQ(parsed.compose(), expectedCompose);

        whole += problems.empty();
        mappings += c.keymap.size();
        mappingsLeft += mappingOut.size();
        rules += c.keycompose.size();
        rulesLeft += ruleOut.size();
    }
    std::printf("%zu layout pairs, %zu written back whole; %zu of %zu mappings and %zu of %zu "
                "compose rules left out, as no source line makes them\n",
                pairs.size(), whole, mappingsLeft, mappings, rulesLeft, rules);
}
