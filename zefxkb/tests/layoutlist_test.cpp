// The layout pairs of a rules list.
#include "layoutlist.h"
#include "testutil.h"

#include <gtest/gtest.h>

// Writes a small rules list and a symbols directory into a temporary directory, then compares the
// pairs read from them with an exact, ordered result. A second call covers a list that does not
// exist.
TEST(LayoutList, EachLayoutThenWithItsFirstVariant)
{
    testutil::TempDir dir;
    // The model and option sections must add no pairs, and the variant line without a colon names
    // no layout, so it must add none either.
    const std::string list = dir.write("rules.lst", "! model\n"
                                                    "  pc105           Generic 105-key PC\n"
                                                    "\n"
                                                    "! layout\n"
                                                    "  us              English (US)\n"
                                                    "  de              German\n"
                                                    "  custom          A user-defined layout\n"
                                                    "  fr              French\n"
                                                    "\n"
                                                    "! variant\n"
                                                    "  chr             us: Cherokee\n"
                                                    "  euro            us: English (US, euro)\n"
                                                    "  nodeadkeys      de: German (no dead keys)\n"
                                                    "  broken          no colon here\n"
                                                    "\n"
                                                    "! option\n"
                                                    "  grp             Switching\n");
    // No symbols file is written for custom, and the expected pairs leave it out although the list
    // has it.
    for (const char *layout : {"us", "de", "fr"})
        dir.write(std::string("symbols/") + layout, "");
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Order counts in this comparison: the list has us, de, fr, but the result starts with de. For
    // us, chr is kept and the later euro dropped; fr has no variant and gives one pair.
    EXPECT_EQ(ZefXkb::layoutPairs(list, dir / "symbols"),
              (Pairs{{"de", ""}, {"de", "nodeadkeys"}, {"fr", ""}, {"us", ""}, {"us", "chr"}}));
    EXPECT_TRUE(ZefXkb::layoutPairs(dir / "missing.lst", dir / "symbols").empty());
}
