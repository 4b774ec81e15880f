#include "dumptest.h"
#include "html.h"

#include <gtest/gtest.h>

using namespace ZefDump;
using namespace ZefKeyboardMap;

namespace {

std::size_t count(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(Html, APageWholeInItselfWithTheMapsKeysAndTables)
{
    LoadedMap map;
    map.name = "maps/sample.kmap";
    map.kind = SourceKind::Keymap;
    map.tables = dumptest::sampleTables();
    map.warnedScanCodes = {16};
    const std::string page =
        html(map, {}, {"Warning: keymap file 'x</script><b>', line 3: unknown\n"});

    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(page.find("<title>sample.kmap</title>"), std::string::npos);
    // Nothing is fetched: no source or link attribute, no address but the
    // SVG namespace's name.
    EXPECT_EQ(count(page, "src="), 0u);
    EXPECT_EQ(count(page, "href="), 0u);
    EXPECT_EQ(count(page, "://"), count(page, "http://www.w3.org/2000/svg"));
    // The sample has no key beside the left Shift: the ANSI keyboard's keys.
    EXPECT_EQ(count(page, "<g class=\"key"), 104u);
    EXPECT_NE(page.find("ANSI keyboard, 104 keys"), std::string::npos);
    EXPECT_EQ(count(page, "<g class=\"key warned\" data-scancode=\"16\""), 1u);
    // A warning's text cannot end the script that holds the tables.
    EXPECT_EQ(count(page, "</script>"), 2u);
    EXPECT_NE(page.find("x\\u003c/script\\u003e\\u003cb\\u003e"), std::string::npos);
    // The records and the compose rules, as the script reads them.
    EXPECT_NE(page.find("[13,0,39,16781905,1,0,\"\u00b4\"]"), std::string::npos);
    EXPECT_NE(page.find("\"compose\":[[39,101,233],[96,97,224]]"), std::string::npos);
    EXPECT_EQ(count(page, "<tr><td>U+"), 2u);

    DrawingOptions jis;
    jis.automatic = false;
    jis.geometry = Geometry::Jis;
    jis.title = "Mine <&>";
    const std::string other = html(map, jis);
    EXPECT_EQ(count(other, "<g class=\"key"), 109u);
    EXPECT_NE(other.find("<h1 id=\"title\">Mine &lt;&amp;&gt;</h1>"), std::string::npos);
}
