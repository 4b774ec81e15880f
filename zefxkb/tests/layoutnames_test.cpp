// The names of a layout checked against the rules' lists of the XKB trees,
// in a tree of the test's own: a .lst, the extras' .xml, and a layout of the
// user's own in a tree without lists.
#include "layoutnames.h"
#include "testutil.h"

#include <gtest/gtest.h>

namespace {

// Two trees in one temporary folder: "own" has a symbols file and no rules lists, "tree" has the
// lists and no symbols. The members are initialised in the order they are declared, so dir has to
// stay first: the paths after it are built from it.
struct Trees {
    testutil::TempDir dir;
    std::string own = dir / "own";
    std::string tree = dir / "tree";
    std::string lst = dir / "tree/rules/evdev.lst";
    std::string zt = dir / "own/symbols/zt";
    Trees()
    {
        // In the option section "caps" is the heading of a group and "caps:escape" an option in
        // it. The last test relies on that difference.
        dir.write("tree/rules/evdev.lst", "! model\n"
                                          "  pc105           Generic 105-key PC\n"
                                          "  pc104           Generic 104-key PC\n"
                                          "\n"
                                          "! layout\n"
                                          "  us              English (US)\n"
                                          "  de              German\n"
                                          "\n"
                                          "! variant\n"
                                          "  intl            us: English (US, intl.)\n"
                                          "  nodeadkeys      de: German (no dead keys)\n"
                                          "\n"
                                          "! option\n"
                                          "  caps            Caps Lock behavior\n"
                                          "  caps:escape     Make Caps Lock an additional Esc\n");
        // The extras repeat "de" with one more variant, "ru", so the variants of a layout have to
        // be gathered from both lists. "gone" stands inside an XML comment and must not be found.
        dir.write("tree/rules/evdev.extras.xml",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                  "<!DOCTYPE xkbConfigRegistry SYSTEM \"xkb.dtd\">\n"
                  "<xkbConfigRegistry>\n"
                  "  <modelList/>\n"
                  "  <layoutList>\n"
                  "    <layout>\n"
                  "      <configItem popularity=\"exotic\">\n"
                  "        <name>apl</name>\n"
                  "        <description>APL</description>\n"
                  "      </configItem>\n"
                  "      <variantList>\n"
                  "        <variant><configItem><name>dyalog</name></configItem></variant>\n"
                  "      </variantList>\n"
                  "    </layout>\n"
                  "    <!-- <layout><configItem><name>gone</name></configItem></layout> -->\n"
                  "    <layout>\n"
                  "      <configItem><name>de</name></configItem>\n"
                  "      <variantList>\n"
                  "        <variant><configItem><name>ru</name></configItem></variant>\n"
                  "      </variantList>\n"
                  "    </layout>\n"
                  "  </layoutList>\n"
                  "  <optionList>\n"
                  "    <group allowMultipleSelection=\"true\">\n"
                  "      <configItem><name>lv3</name></configItem>\n"
                  "      <option><configItem><name>lv3:ralt_switch</name></configItem></option>\n"
                  "    </group>\n"
                  "  </optionList>\n"
                  "</xkbConfigRegistry>\n");
        // Without a list, the variants of "zt" can come only from the sections of this file:
        // "basic" and "extra". The section "commented" is behind // and does not count.
        dir.write("own/symbols/zt", "default partial alphanumeric_keys\n"
                                    "xkb_symbols \"basic\" {\n"
                                    "};\n"
                                    "partial xkb_symbols \"extra\" { include \"zt(basic)\" };\n"
                                    "// xkb_symbols \"commented\" {};\n");
    }
};

} // namespace

// The refusals are compared as whole texts, so the wording, the list named as the source and the
// order of the nearest names are all fixed here. A change to a message has to be made here too.
TEST(LayoutNames, CheckedAgainstTheListsOfEveryTree)
{
    Trees trees;
    // The main list appears with its full path, the extras with their file name alone.
    const std::string lists = trees.lst + " or evdev.extras.xml";
    struct Case {
        // Layout and variant are comma lists matched by position: "us,de" with ",ru" gives us no
        // variant and de the variant ru.
        std::string model, layout, variant, options;
        std::string refusal; // empty: accepted
    };
    // Suggestions run from the nearest name on. For "pc10" both models are one character away, and
    // pc105, which the list has first, leads. With "intl,intl" on "us,de" the first variant is
    // accepted and the second refused, since intl belongs to us alone; on "us" by itself the
    // second has no layout to belong to, and the message counts positions from 1.
    const Case cases[] = {
        {"pc105", "us", "", "", ""},
        {"pc104", "us,de", "intl,nodeadkeys", "", ""},
        // From the extras: a layout of its own, a variant of a listed layout.
        {"pc105", "apl", "dyalog", "", ""},
        {"pc105", "de", "ru", "", ""},
        {"pc105", "us,de", ",ru", "", ""},
        // The user's own layout, with the variants its file defines.
        {"pc105", "zt", "extra", "", ""},
        {"pc105", "us,zt", ",basic", "", ""},
        {"pc10", "us", "", "", "'pc10' is no model of " + lists + " (nearest: pc105, pc104)"},
        {"pc105", "ussr", "", "", "'ussr' is no layout of " + lists + " (nearest: us, de, apl)"},
        // A name in a comment of the registry is none.
        {"pc105", "gone", "", "", "'gone' is no layout of " + lists + " (nearest: de, us, apl)"},
        // A variant is one of its own layout's.
        {"pc105", "de", "intl", "",
         "'intl' is no variant of the layout 'de' in " + lists + " (nearest: ru, nodeadkeys)"},
        {"pc105", "us,de", "intl,intl", "",
         "'intl' is no variant of the layout 'de' in " + lists + " (nearest: ru, nodeadkeys)"},
        {"pc105", "apl", "nodeadkeys", "",
         "'nodeadkeys' is no variant of the layout 'apl' in " + lists + " (nearest: dyalog)"},
        {"pc105", "zt", "commented", "",
         "'commented' is no variant of the layout 'zt' in " + trees.zt +
             " (nearest: extra, basic)"},
        {"pc105", "us", "intl,intl", "",
         "'intl' is the variant of layout 2, and 1 layout is given"},
        // Plain names come first, whatever the lists hold.
        {"pc105", "../../etc/passwd", "", "",
         "'../../etc/passwd' is no layout name of the XKB tree (letters, digits and _-+.: "
         "only, not starting with a dot)"},
    };
    for (const Case &c : cases) {
        // Fresh names for each case, so nothing is left over from the one before. The rules stay
        // at their default, which the expected messages show to be evdev.
        ZefXkb::LayoutNames names;
        names.model = c.model;
        names.layout = c.layout;
        names.variant = c.variant;
        names.options = c.options;
        // The tree without lists comes first, so finding no list there must not end the search.
        const ZefXkb::CheckedNames checked =
            ZefXkb::checkLayoutNames(names, {trees.own, trees.tree});
        EXPECT_EQ(checked.refusal, c.refusal) << c.layout << "(" << c.variant << ")";
        // No case sets an option, so a warning here would be about something that belongs in the
        // refusal.
        EXPECT_TRUE(checked.warnings.empty());
    }
}

// The extras decide what the main list leaves out, a whole section too.
TEST(LayoutNames, TheExtrasCountWhereTheMainListHoldsNoSuchName)
{
    // A smaller tree than Trees: the main list has no model section at all, and the extras hold
    // nothing but one model.
    testutil::TempDir dir;
    dir.write("tree/rules/evdev.lst", "! layout\n"
                                      "  de              German\n");
    dir.write("tree/rules/evdev.extras.xml",
              "<xkbConfigRegistry><modelList><model><configItem><name>pc86</name></configItem>"
              "</model></modelList></xkbConfigRegistry>\n");
    const std::string lists = dir / "tree/rules/evdev.lst" + " or evdev.extras.xml";
    ZefXkb::LayoutNames names;
    names.layout = "de";
    // Accepted on the word of the extras alone, while the layout "de" comes from the main list.
    names.model = "pc86";
    EXPECT_EQ(ZefXkb::checkLayoutNames(names, {dir / "tree"}).refusal, "");
    // A main list without models does not switch the check off: pc105 is held against the extras'
    // single model and refused.
    names.model = "pc105";
    EXPECT_EQ(ZefXkb::checkLayoutNames(names, {dir / "tree"}).refusal,
              "'pc105' is no model of " + lists + " (nearest: pc86)");
}

// Unlike a model, layout or variant, an unknown option leaves the refusal empty, so the caller can
// go on with the layout.
TEST(LayoutNames, AnOptionTheListsDoNotHoldIsAWarning)
{
    Trees trees;
    const std::string lists = trees.lst + " or evdev.extras.xml";
    ZefXkb::LayoutNames names;
    names.layout = "us";
    // Five items: a misspelt option, one from the extras, an empty one, one from the main list and
    // the bare name of a group. Only the first and the last give a warning; the empty item is
    // passed over.
    names.options = "caps:escap,lv3:ralt_switch,,caps:escape,caps";
    const ZefXkb::CheckedNames checked = ZefXkb::checkLayoutNames(names, {trees.own, trees.tree});
    EXPECT_EQ(checked.refusal, "");
    // Warnings come in the order of the options given, one for each unknown option.
    EXPECT_EQ(checked.warnings,
              (std::vector<std::string>{"the option 'caps:escap' is no option of " + lists +
                                            " (nearest: caps:escape, lv3:ralt_switch).",
                                        // The name of a group is no option.
                                        "the option 'caps' is no option of " + lists +
                                            " (nearest: caps:escape, lv3:ralt_switch)."}));

    // Rules without a list anywhere: only the plain names are checked.
    names.rules = "base";
    // With the evdev lists this layout is refused, as the first test shows. Neither tree has a
    // list for "base", so it passes here.
    names.layout = "ussr";
    const ZefXkb::CheckedNames unlisted = ZefXkb::checkLayoutNames(names, {trees.own, trees.tree});
    EXPECT_EQ(unlisted.refusal, "");
    // The options are still those set above, so the two that gave warnings before now give none.
    EXPECT_TRUE(unlisted.warnings.empty());
}
