#include "dumptest.h"
#include "html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace ZefDump;
using namespace ZefKeyboardMap;
namespace fs = std::filesystem;

namespace {

std::size_t count(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// What the page's lookups give for every key, combination, Caps Lock state,
// and for every press from everything that can wait, against the model
// itself; failures are counted and the first few reported.
std::size_t pageDisagreements(const KeyboardTables &tables, const std::string &name)
{
    const KeyboardModel model(tables.keymap, tables.keycompose);
    std::size_t failures = 0;
    const auto fail = [&](const std::string &what) {
        if (++failures <= 5)
            ADD_FAILURE() << name << ": " << what;
    };
    std::set<std::uint16_t> scans;
    for (const Mapping &m : model.records())
        scans.insert(m.keycode);
    for (std::uint16_t scan : scans) {
        const KeyLookup lookup = pageLookup(model, scan);
        for (std::uint32_t c = 0; c < 256; ++c)
            for (bool caps : {false, true})
                if (pageRecord(lookup, static_cast<std::uint8_t>(c), caps) !=
                    model.recordFor(scan, static_cast<std::uint8_t>(c), caps))
                    fail("key " + std::to_string(scan) + " combination " + std::to_string(c));
    }
    const PageTyping typing = pageTyping(model);
    // What can wait: a dead key's character, and with a Compose key, Compose
    // and every character (rules' first characters too).
    std::vector<Waiting> states{{}};
    bool compose = false;
    for (const Mapping &m : model.records())
        compose = compose || (recordEffect(m) == KeyResult::Dead && isComposeKey(m));
    if (compose)
        states.push_back({NoUnicode, true});
    std::set<std::uint16_t> characters;
    for (const Mapping &m : model.records())
        if (m.unicode != NoUnicode && ((compose && recordEffect(m) == KeyResult::Character) ||
                                       recordEffect(m) == KeyResult::Dead))
            characters.insert(m.unicode);
    for (const Composing &c : tables.keycompose)
        characters.insert(c.first);
    for (std::uint16_t c : characters)
        states.push_back({c, false});
    for (const Mapping &m : model.records()) {
        const std::uint32_t press = pagePress(m);
        if (press == NoPress)
            continue;
        for (const Waiting &before : states)
            if (!(pageStep(typing, before, press) == model.stepWaiting(m, before)))
                fail("press " + std::to_string(press) + " after " + std::to_string(before.dead) +
                     (before.composeNext ? " (Compose)" : ""));
    }
    return failures;
}

} // namespace

TEST(Html, APageWholeInItselfWithTheMapsKeysAndTables)
{
    LoadedMap map;
    map.name = "maps/sample.kmap";
    map.kind = SourceKind::Keymap;
    map.tables = dumptest::sampleTables();
    map.warnedScanCodes = {16};
    map.warningKeys = {16};
    const std::string page =
        html(map, {}, {"Warning: keymap file 'x</script><b>', line 3: unknown\n"});

    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(page.find("<title>sample.kmap</title>"), std::string::npos);
    // Nothing is fetched: no source or link attribute, no address.
    EXPECT_EQ(count(page, "src="), 0u);
    EXPECT_EQ(count(page, "href="), 0u);
    EXPECT_EQ(count(page, "://"), 0u);
    // The sample has no key beside the left Shift: the ANSI keyboard's keys,
    // each a button named by what it types.
    EXPECT_EQ(count(page, "<button type=\"button\" class=\"key"), 104u);
    EXPECT_NE(page.find("ANSI keyboard, 104 keys drawn;"), std::string::npos);
    // The page is all ASCII: other characters as references and escapes.
    EXPECT_EQ(std::count_if(page.begin(), page.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
              0);
    EXPECT_NE(page.find("aria-label=\"E: e, Shift E, AltGr &#x20AC;\""), std::string::npos);
    EXPECT_NE(page.find("aria-label=\"Equal: dead &#xB4;\""), std::string::npos);
    // The warning is tied to its key; --check's notes come with theirs.
    EXPECT_NE(page.find("[16,\"Warning: keymap file"), std::string::npos);
    // A warning's text cannot end the script that holds the tables: the
    // map's data, the page's script, then the search's data (the keyboard
    // types before the browser has read it).
    EXPECT_EQ(count(page, "</script>"), 3u);
    EXPECT_LT(page.find("id=\"zefmap\""), page.find("<script>"));
    EXPECT_LT(page.find("<script>"), page.find("id=\"zefmap-search\""));
    EXPECT_NE(page.find("x\\u003c/script\\u003e\\u003cb\\u003e"), std::string::npos);
    // The records (the dead acute's cap shows the spacing accent), the
    // compose rules and the ways, as the script reads them; the ways' keys
    // each once, by their index: é is the dead acute ([13,0]), then E plain.
    EXPECT_NE(page.find("[13,0,39,16781905,1,0,4,0,65575,\"\\u00b4\"]"), std::string::npos);
    EXPECT_NE(page.find("\"compose\":[[39,101,233],[96,97,224]]"), std::string::npos);
    EXPECT_NE(
        page.find("{\"ways\":{\"69\":[0,[0,0]],\"101\":[0,[0,1]],\"233\":[0,[1,16781905,2,1]]},"
                  "\"wayKeys\":[[18,1],[18,0],[13,0]]"),
        std::string::npos);
    EXPECT_NE(page.find("\"eacute\":233"), std::string::npos);

    DrawingOptions jis;
    jis.automatic = false;
    jis.geometry = Geometry::Jis;
    jis.title = "Mine <&> \u00e9";
    const std::string other = html(map, jis);
    EXPECT_EQ(count(other, "<button type=\"button\" class=\"key"), 109u);
    EXPECT_NE(other.find("<h1 id=\"title\">Mine &lt;&amp;&gt; &#xE9;</h1>"), std::string::npos);
}

// The page's data for cases the script once typed by a second model, and got
// wrong: a dead key without a character waits for nothing; a character after
// Compose waits; Compose with a dead key waiting keeps it waiting.
TEST(Html, PageDataTypesAsTheModel)
{
    KeyboardTables tables = dumptest::sampleTables();
    tables.keymap.push_back({26, NoUnicode, 0x01001251, ModPlain, IsDead, 0});
    tables.keymap.push_back({30, 0x0061, 0x00000041, ModPlain, IsLetter, 0});
    tables.keymap.push_back({54, NoUnicode, 0x01000020, ModPlain, IsModifier, ModShiftL});
    tables.keymap.push_back({127, NoUnicode, 0x01001120, ModPlain, 0, 0});
    std::sort(tables.keymap.begin(), tables.keymap.end());
    EXPECT_EQ(pageDisagreements(tables, "sample"), 0u);

    const KeyboardModel model(tables.keymap, tables.keycompose);
    const PageTyping typing = pageTyping(model);
    const PageStep none = pageStep(typing, {}, DeadPress + NoUnicode);
    EXPECT_TRUE(none.text.empty());
    EXPECT_EQ(none.after, Waiting{});
    const PageStep first = pageStep(typing, {NoUnicode, true}, 0x61);
    EXPECT_EQ(first.after, (Waiting{0x61, false}));
    EXPECT_EQ(first.effect, KeyResult::Dead);
    const PageStep compose = pageStep(typing, {0x27, false}, ComposePress);
    EXPECT_EQ(compose.after, (Waiting{0x27, false}));
}

// Every map of the installed console tree: the page's lookups are the model's.
TEST(Html, PageDataTypesAsTheModelOnEveryMapOfTheTree)
{
    const fs::path tree = "/usr/share/keymaps/i386";
    if (!fs::is_directory(tree))
        GTEST_SKIP() << tree << " is missing (Debian package console-data)";
    std::size_t maps = 0;
    for (const auto &entry : fs::recursive_directory_iterator(tree)) {
        if (!entry.is_regular_file() || entry.path().string().find(".kmap") == std::string::npos)
            continue;
        LoadedMap map;
        std::string error;
        if (!loadMap(entry.path().string(), map, error, [](std::string_view) {}))
            continue;
        ++maps;
        EXPECT_EQ(pageDisagreements(map.tables, entry.path().string()), 0u);
    }
    EXPECT_GT(maps, 100u);
}
