#include "dumptest.h"
#include "pngimage.h"
#include "svg.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

using namespace ZefDump;
using namespace ZefKeyboardMap;

namespace {

const char *const Xmllint = "/usr/bin/xmllint";
const char *const Chromium = "/usr/bin/chromium";
const char *const Timeout = "/usr/bin/timeout";

bool installed(const char *program)
{
    return access(program, X_OK) == 0;
}

LoadedMap sampleMap()
{
    LoadedMap map;
    map.name = "sample <&> map";
    map.tables = dumptest::sampleTables();
    return map;
}

// The value of an XPath expression over the file, as xmllint prints it.
std::string xpath(const std::string &file, const std::string &expression)
{
    testutil::RunResult r = testutil::run(Xmllint, {"--xpath", expression, file});
    while (!r.out.empty() && r.out.back() == '\n')
        r.out.pop_back();
    return r.out;
}

// XPath for the key of a scan code, and for a text of it with a class.
std::string key(int scancode)
{
    return "//*[local-name()='g'][@data-scancode='" + std::to_string(scancode) + "']";
}
std::string keyText(int scancode, const std::string &cls)
{
    return "string(" + key(scancode) +
           "/*[local-name()='text'][contains(concat(' ', @class, ' '), ' " + cls + " ')])";
}

// The sample with a key beside the left Shift that types a character no other
// key types, so that it is drawn on the ISO keyboard.
LoadedMap isoMap()
{
    LoadedMap map = sampleMap();
    map.tables.keymap.push_back({86, 0x003c, 0x0000003c, ModPlain, 0, 0});
    std::sort(map.tables.keymap.begin(), map.tables.keymap.end());
    return map;
}

const KeyPlace &placeOf(std::uint16_t scancode, Geometry geometry = Geometry::Iso)
{
    for (const KeyPlace &p : keyboardLayout(geometry))
        if (p.scancode == scancode)
            return p;
    throw std::runtime_error("no key " + std::to_string(scancode));
}

} // namespace

TEST(Svg, EveryKeyboardHasItsKeysEachOnceAndApart)
{
    for (const auto &[geometry, keys] : {std::pair{Geometry::Iso, 105u},
                                         {Geometry::Ansi, 104u},
                                         {Geometry::Jis, 109u},
                                         {Geometry::Abnt, 107u}}) {
        const auto &layout = keyboardLayout(geometry);
        EXPECT_EQ(layout.size(), keys);
        std::set<std::uint16_t> scancodes;
        for (const KeyPlace &p : layout)
            scancodes.insert(p.scancode);
        EXPECT_EQ(scancodes.size(), keys);
        const bool iso = geometry == Geometry::Iso || geometry == Geometry::Abnt;
        EXPECT_EQ(scancodes.count(86), iso ? 1u : 0u);
        EXPECT_EQ(scancodes.count(124), geometry == Geometry::Jis ? 1u : 0u);
        EXPECT_EQ(scancodes.count(89), geometry >= Geometry::Jis ? 1u : 0u);
        EXPECT_EQ(scancodes.count(121), geometry == Geometry::Abnt ? 1u : 0u);
        // Every key inside the keyboard's 22.5 by 6.5 units.
        for (const KeyPlace &p : layout)
            EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x + p.width <= 22.5 && p.y + p.height <= 6.5)
                << p.scancode;
        // No two keys overlap. Enter is two rectangles: its lower part is a
        // quarter unit narrower, to leave room for key 43.
        std::vector<KeyPlace> rectangles;
        for (const KeyPlace &p : layout) {
            if (p.scancode == 28 && p.height > 1) {
                rectangles.push_back({28, p.x, p.y, p.width, 1});
                rectangles.push_back({28, p.x + 0.25, p.y + 1, p.width - 0.25, 1});
            } else {
                rectangles.push_back(p);
            }
        }
        for (std::size_t i = 0; i < rectangles.size(); ++i)
            for (std::size_t j = i + 1; j < rectangles.size(); ++j) {
                const KeyPlace &a = rectangles[i];
                const KeyPlace &b = rectangles[j];
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x ||
                                   a.y + a.height <= b.y || b.y + b.height <= a.y;
                EXPECT_TRUE(apart || a.scancode == b.scancode)
                    << a.scancode << " and " << b.scancode;
            }
    }
}

TEST(Svg, TheShapeFollowsTheKeysTheMapGivesCharactersTo)
{
    // Added to the sample in turn: nothing beside the left Shift, or a copy of
    // characters that other keys type (< on a US map is shift+comma) beside a
    // backslash key 43: ANSI; a character of its own there, or any character
    // with another key 43: ISO; the key beside the right Shift: ABNT; the Yen
    // key: JIS.
    const auto m = [](std::uint16_t scancode, std::uint16_t c, std::uint8_t modifiers) {
        return Mapping{scancode, c, c, modifiers, 0, 0};
    };
    struct Case {
        std::vector<Mapping> added;
        Geometry expected;
    };
    const Case cases[] = {
        {{}, Geometry::Ansi},
        {{m(43, '\\', ModPlain), m(51, '<', ModShift), m(86, '<', ModPlain)}, Geometry::Ansi},
        {{m(43, '\\', ModPlain), m(86, '<', ModPlain), m(16, '<', ModAltGr)}, Geometry::Iso},
        {{m(43, '*', ModPlain), m(51, '<', ModShift), m(86, '<', ModPlain)}, Geometry::Iso},
        {{m(43, '\\', ModPlain), m(51, '<', ModShift), m(86, '<', ModPlain), m(86, '|', ModShift)},
         Geometry::Iso},
        {{m(86, '\\', ModPlain), m(89, '/', ModPlain)}, Geometry::Abnt},
        {{m(89, '\\', ModPlain), m(124, '\\', ModPlain)}, Geometry::Jis},
        {{m(124, 0xa5, ModShift)}, Geometry::Jis},
        // A control character or an altgr one on the Yen key draws no Yen key.
        {{m(124, 0x1c, ModPlain), m(124, 0xa5, ModAltGr)}, Geometry::Ansi},
    };
    for (const Case &c : cases) {
        KeyboardTables tables = dumptest::sampleTables();
        tables.keymap.insert(tables.keymap.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(geometryFor(tables), c.expected)
            << c.added.size() << " mappings added, " << geometryName(c.expected) << " expected";
    }
}

// Real maps of the installed console keymaps, and of XKB layouts where zefxkb
// is built: each drawn in the shape of the keyboard it is written for.
TEST(Svg, RealMapsAreDrawnInTheirKeyboardsShape)
{
    const std::string root = "/usr/share/keymaps/i386/";
    struct Case {
        const char *file;
        Geometry expected;
    };
    const Case cases[] = {
        {"qwerty/us.kmap.gz", Geometry::Ansi},       {"qwerty/uk.kmap.gz", Geometry::Iso},
        {"azerty/fr.kmap.gz", Geometry::Iso},        {"azerty/fr-latin9.kmap.gz", Geometry::Iso},
        {"qwertz/de-latin1.kmap.gz", Geometry::Iso}, {"qwerty/jp106.kmap.gz", Geometry::Jis},
        {"qwerty/br-abnt2.kmap.gz", Geometry::Abnt}, {"dvorak/dvorak.kmap.gz", Geometry::Ansi},
    };
    if (access((root + cases[0].file).c_str(), R_OK) != 0)
        GTEST_SKIP() << "the console keymaps (Debian package console-data) are not installed";
    for (const Case &c : cases) {
        LoadedMap map;
        std::string error;
        ASSERT_TRUE(loadMap(root + c.file, map, error, [](std::string_view) {})) << c.file;
        EXPECT_EQ(geometryName(geometryFor(map.tables)), std::string(geometryName(c.expected)))
            << c.file;
    }
#ifdef ZEFXKB_BINARY
    const struct {
        const char *layout;
        Geometry expected;
    } layouts[] = {{"us", Geometry::Ansi},
                   {"gb", Geometry::Iso},
                   {"fr", Geometry::Iso},
                   {"jp", Geometry::Jis},
                   {"br", Geometry::Abnt}};
    testutil::TempDir dir;
    for (const auto &l : layouts) {
        const std::string file = dir / (std::string(l.layout) + ".zefmap");
        const testutil::RunResult made = testutil::run(ZEFXKB_BINARY, {"--layout", l.layout, file});
        if (made.exitCode != 0)
            GTEST_SKIP() << "zefxkb cannot compile the layout " << l.layout << ": " << made.err;
        LoadedMap map;
        std::string error;
        ASSERT_TRUE(loadMap(file, map, error)) << error;
        EXPECT_EQ(geometryName(geometryFor(map.tables)), std::string(geometryName(l.expected)))
            << l.layout;
    }
#endif
}

TEST(Svg, IsXmlWithTheExpectedKeyCaps)
{
    if (!installed(Xmllint))
        GTEST_SKIP() << "xmllint (Debian package libxml2-utils) is not installed";
    testutil::TempDir dir;
    const std::string file = dir.write("map.svg", svg(sampleMap()));
    const testutil::RunResult parsed = testutil::run(Xmllint, {"--noout", file});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err;

    EXPECT_EQ(xpath(file, "count(//*[local-name()='g'][@data-scancode])"), "104");
    EXPECT_EQ(xpath(file, "string(/*[local-name()='svg']/*[local-name()='title'])"),
              "sample <&> map");
    // The tooltip has a line for each combination, with real line feeds.
    EXPECT_EQ(xpath(file, "string(" + key(18) + "/*[local-name()='title'])"),
              "18 (E)\nplain: U+0065 e, E\nshift: U+0045 E, E\naltgr: U+20AC \u20ac, unknown");

    // E: the capital alone on the left, the euro sign at altgr.
    EXPECT_EQ(xpath(file, keyText(18, "capital")), "E");
    EXPECT_EQ(xpath(file, keyText(18, "plain")), "");
    EXPECT_EQ(xpath(file, keyText(18, "altgr")), "\u20ac");
    // Q has only its altgr character.
    EXPECT_EQ(xpath(file, keyText(16, "altgr")), "@");
    EXPECT_EQ(xpath(file, "string(" + key(16) + "/@class)"), "key");
    // The dead acute is marked, in its own corner only.
    EXPECT_EQ(xpath(file, "string(" + key(13) + "/@class)"), "key dead");
    // The dead acute shows its accent, not the apostrophe that stands for it.
    EXPECT_EQ(xpath(file, keyText(13, "deadchar")), "\u00b4");
    EXPECT_EQ(xpath(file, "count(" + key(13) + "/*[@class='deadmark'])"), "1");
    EXPECT_EQ(xpath(file, "count(//*[@class='deadmark'])"), "1");
    // Keys without a character show their key's name; a modifier key is marked.
    EXPECT_EQ(xpath(file, "string(" + key(42) + "/@class)"), "key modifier");
    EXPECT_EQ(xpath(file, keyText(42, "label")), "Shift");
    EXPECT_EQ(xpath(file, keyText(1, "label")), "Esc");
    EXPECT_EQ(xpath(file, keyText(59, "label")), "Console_3");
    // A key the map leaves out is greyed and named after its place.
    EXPECT_EQ(xpath(file, "string(" + key(57) + "/@class)"), "key undefined");
    EXPECT_EQ(xpath(file, keyText(57, "label")), "Space");
    EXPECT_EQ(xpath(file, "count(//*[local-name()='g'][contains(@class, 'undefined')])"), "98");
    // A zefmap has no lines to warn about, and its legend does not explain it.
    EXPECT_EQ(xpath(file, "count(//*[contains(@class, 'warned')])"), "0");
}

TEST(Svg, TitleShapeWarnedKeysAndTheFooter)
{
    if (!installed(Xmllint))
        GTEST_SKIP() << "xmllint (Debian package libxml2-utils) is not installed";
    testutil::TempDir dir;
    LoadedMap map = isoMap();
    map.name = "km/i386/qwertz/de.kmap";
    map.kind = SourceKind::Keymap;
    map.warnedScanCodes = {18, 57};
    // R: a plain letter, and a dead circumflex at altgr only.
    map.tables.keymap.push_back({19, 0x0072, 0x52, ModPlain, IsLetter, 0});
    map.tables.keymap.push_back({19, 0x005e, 0x01001252, ModAltGr, IsDead, 0});
    map.tables.keymap.push_back({700, 0x0061, 0x41, ModPlain, 0, 0});
    map.tables.keymap.push_back({701, 0x0061, 0x41, ModPlain, 0, 0});
    const std::string file = dir.write("map.svg", svg(map));
    ASSERT_EQ(testutil::run(Xmllint, {"--noout", file}).exitCode, 0);

    EXPECT_EQ(xpath(file, "string(//*[local-name()='text'][@class='heading'])"), "de.kmap");
    EXPECT_EQ(xpath(file, "count(//*[local-name()='g'][@data-scancode])"), "105");
    EXPECT_EQ(xpath(file, "string(" + key(18) + "/@class)"), "key warned");
    // A key lost to a warning is told from one the map never defined.
    EXPECT_EQ(xpath(file, "string(" + key(57) + "/@class)"), "key undefined warned");
    EXPECT_EQ(xpath(file, "count(//*[@class='legend-warned'])"), "1");
    // Only the dead corner of R is marked, and R's plain letter is not red.
    EXPECT_EQ(xpath(file, "count(" + key(19) + "/*[@class='deadmark'])"), "1");
    EXPECT_EQ(
        xpath(file, "string(" + key(19) + "/*[local-name()='text'][@class='altgr deadchar'])"),
        "^");
    EXPECT_EQ(xpath(file, "string(" + key(19) + "/*[local-name()='text'][@class='plain'])"), "r");
    EXPECT_NE(xpath(file, "string(//*[local-name()='text'][contains(., 'mappings, ')])")
                  .find("not drawn, for want of a key on this keyboard, the mappings of scan "
                        "codes 700, 701"),
              std::string::npos);

    DrawingOptions options;
    options.title = "German";
    options.automatic = false;
    options.geometry = Geometry::Ansi;
    const std::string titled = dir.write("titled.svg", svg(map, options));
    EXPECT_EQ(xpath(titled, "string(//*[local-name()='text'][@class='heading'])"), "German");
    EXPECT_EQ(xpath(titled, "count(//*[local-name()='g'][@data-scancode])"), "104");
}

TEST(Svg, RendersInABrowserAsAKeyboard)
{
    if (!installed(Chromium))
        GTEST_SKIP() << "chromium (Debian package chromium) is not installed";
    testutil::TempDir dir;
    const std::string file = dir.write("map.svg", svg(isoMap()));
    const std::string png = dir / "map.png";
    const SvgGeometry g = svgGeometry();

    std::vector<std::string> args = {"120",
                                     Chromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--user-data-dir=" + (dir / "profile"),
                                     "--screenshot=" + png,
                                     "--window-size=" + std::to_string(g.width) + "," +
                                         std::to_string(g.height)};
    if (geteuid() == 0)
        args.push_back("--no-sandbox");
    args.push_back("file://" + file);
    const testutil::RunResult r = testutil::run(Timeout, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    pngimage::Image image;
    std::string error;
    ASSERT_TRUE(pngimage::decode(testutil::readFile(png), image, error)) << error;
    ASSERT_EQ(image.width, g.width);
    ASSERT_EQ(image.height, g.height);

    auto near = [](pngimage::Pixel p, int r, int gr, int b) {
        auto close = [](int a, int e) { return a >= e - 12 && a <= e + 12; };
        return close(p.r, r) && close(p.g, gr) && close(p.b, b);
    };
    auto capPixel = [&](std::uint16_t scancode, double dx, double dy) {
        const KeyPlace &k = placeOf(scancode);
        return image.at(static_cast<int>(g.left + k.x * g.unit + dx),
                        static_cast<int>(g.top + k.y * g.unit + dy));
    };
    auto count = [&](std::uint16_t scancode, auto test) {
        const KeyPlace &k = placeOf(scancode);
        int n = 0;
        for (int y = static_cast<int>(g.top + k.y * g.unit);
             y < static_cast<int>(g.top + (k.y + k.height) * g.unit); ++y)
            for (int x = static_cast<int>(g.left + k.x * g.unit);
                 x < static_cast<int>(g.left + (k.x + k.width) * g.unit); ++x)
                n += test(image.at(x, y)) ? 1 : 0;
        return n;
    };

    // Not blank: a good part of the picture is drawn.
    int drawn = 0;
    for (const pngimage::Pixel &p : image.pixels)
        drawn += (p.r < 240 || p.g < 240 || p.b < 240) ? 1 : 0;
    EXPECT_GT(drawn, static_cast<int>(image.pixels.size() / 20));

    EXPECT_TRUE(near(image.at(5, 5), 255, 255, 255)) << "background";
    EXPECT_TRUE(near(capPixel(18, g.unit / 2, g.unit / 2), 0xfb, 0xfb, 0xf8)) << "a defined key";
    EXPECT_TRUE(near(capPixel(57, 12, 12), 0xc8, 0xc8, 0xc8)) << "an undefined key is grey";
    EXPECT_TRUE(near(capPixel(42, 12, 12), 0xd6, 0xe0, 0xee)) << "a modifier key is tinted";
    auto red = [](pngimage::Pixel p) { return p.r > 150 && p.g < 90 && p.b < 90; };
    auto pink = [](pngimage::Pixel p) { return p.r > 240 && p.g > 215 && p.g < 235 && p.b < 235; };
    EXPECT_GT(count(13, red), 40) << "the dead character and its mark are red";
    EXPECT_GT(count(13, pink), 60) << "the dead corner has a pink patch";
    EXPECT_EQ(count(18, pink), 0) << "a key without a dead combination has none";
    EXPECT_TRUE(near(capPixel(86, g.unit / 2, g.unit / 2), 0xfb, 0xfb, 0xf8))
        << "the ISO key beside the left Shift";
    EXPECT_GT(count(18, [](pngimage::Pixel p) { return p.r < 90 && p.g < 90 && p.b < 90; }), 20)
        << "the E is printed";
    EXPECT_GT(count(18, [](pngimage::Pixel p) { return p.b > 120 && p.r < 90; }), 4)
        << "the euro sign is printed in the altgr colour";
}

// The keys marked for a warning are found in the lines of a compressed
// keymap as in its unpacked copy, an included file's lines too.
TEST(Svg, ACompressedKeymapMarksTheKeysItsUnpackedCopyMarks)
{
    testutil::TempDir dir;
    const std::string text = "keycode 16 = q\nkeycode 17 = nosuchsym\ninclude \"part\"\n";
    const std::string part = "keycode 30 = a\nkeycode 31 = alsonosuchsym\n";
    dir.write("plain/t.kmap", text);
    dir.write("plain/part.inc", part);
    dir.write("packed/t.kmap.gz", testutil::gzipped(text));
    dir.write("packed/part.inc.gz", testutil::gzipped(part));
    std::vector<std::vector<std::uint16_t>> marked;
    for (const char *file : {"plain/t.kmap", "packed/t.kmap.gz"}) {
        LoadedMap map;
        std::string error;
        ASSERT_TRUE(loadMap(dir / file, map, error, [](std::string_view) {})) << error;
        marked.push_back(map.warnedScanCodes);
        EXPECT_NE(svg(map).find("<title>17 (W): no mapping&#10;a line"), std::string::npos) << file;
    }
    EXPECT_EQ(marked[0], (std::vector<std::uint16_t>{17, 31}));
    EXPECT_EQ(marked[1], marked[0]);

    const std::string packed = "/usr/share/keymaps/i386/qwertz/de-latin1.kmap.gz";
    if (access(packed.c_str(), R_OK) != 0)
        GTEST_SKIP() << "the console keymaps (Debian package console-data) are not installed";
    // The unpacked copy, beside copies of the files it includes, unpacked too.
    const testutil::RunResult listed = testutil::run(
        "/bin/sh",
        {"-c", "cd /usr/share/keymaps/i386 && zcat qwertz/de-latin1.kmap.gz > " +
                   (dir / "de-latin1.kmap") + " && for f in include/*.inc.gz; do zcat $f > " +
                   (dir / "") + "$(basename $f .gz); done"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    LoadedMap fromPacked;
    LoadedMap fromPlain;
    std::string error;
    ASSERT_TRUE(loadMap(packed, fromPacked, error, [](std::string_view) {})) << error;
    ASSERT_TRUE(loadMap(dir / "de-latin1.kmap", fromPlain, error, [](std::string_view) {}))
        << error;
    EXPECT_EQ(fromPlain.tables.keymap, fromPacked.tables.keymap);
    EXPECT_GT(fromPacked.warnedScanCodes.size(), 10u);
    EXPECT_EQ(fromPacked.warnedScanCodes, fromPlain.warnedScanCodes);
}

TEST(Svg, TheFooterIsWrappedInsideThePicture)
{
    if (!installed(Xmllint))
        GTEST_SKIP() << "xmllint (Debian package libxml2-utils) is not installed";
    testutil::TempDir dir;
    LoadedMap map = sampleMap();
    for (std::uint16_t s = 600; s < 640; ++s)
        map.tables.keymap.push_back({s, 0x61, 0x41, ModPlain, 0, 0});
    const std::string file = dir.write("map.svg", svg(map));
    const int lines = std::stoi(xpath(file, "count(//*[contains(@class, 'footer')])"));
    EXPECT_GE(lines, 2);
    // Each line at most 170 characters of 12 px text, inside the 1300 px.
    for (int i = 1; i <= lines; ++i) {
        const std::string line =
            xpath(file, "string((//*[contains(@class, 'footer')])[" + std::to_string(i) + "])");
        EXPECT_LE(line.size(), 170u) << line;
        EXPECT_NE(line, "");
    }
    EXPECT_EQ(std::stoi(xpath(file, "string(/*/@height)")),
              svgGeometry().height + (lines - 1) * FooterLineHeight);
    EXPECT_NE(
        xpath(file, "string((//*[contains(@class, 'footer')])[" + std::to_string(lines) + "])")
            .find("..."),
        std::string::npos);
}

TEST(Svg, CapsSayWhatKeyboardsPrint)
{
    const auto label = [](std::uint16_t scancode, std::uint32_t zefcode) {
        const Mapping m{scancode, NoUnicode, zefcode, ModPlain, 0, 0};
        return capLabel(scancode, &m);
    };
    EXPECT_EQ(label(102, 0x01000010), "Home");       // Find
    EXPECT_EQ(label(107, 0x01000011), "End");        // Select
    EXPECT_EQ(label(104, 0x01000016), "PgUp");       // Prior
    EXPECT_EQ(label(109, 0x01000017), "PgDn");       // Next
    EXPECT_EQ(label(111, 0x01000007), "Delete");     // Remove
    EXPECT_EQ(label(58, 0x01000024), "Caps Lock");   // Caps_Lock
    EXPECT_EQ(label(70, 0x01000026), "Scroll Lock"); // Scroll_Lock
    EXPECT_EQ(label(28, 0x01000004), "Enter");       // Return
    EXPECT_EQ(label(103, 0x01000013), "\u2191");     // Up
    EXPECT_EQ(capLabel(70, nullptr), "Scroll Lock"); // no mapping: its place's name
    EXPECT_EQ(capLabel(125, nullptr), "Super");
    EXPECT_EQ(label(62, 0x01000033), "F4");

    // Dead keys show their accent as a spacing character.
    EXPECT_EQ(capGlyph({13, 0x27, 0x01001251, ModPlain, IsDead, 0}), "\u00b4");
    EXPECT_EQ(capGlyph({13, 0x22, 0x01001257, ModPlain, IsDead, 0}), "\u00a8");
    EXPECT_EQ(capGlyph({13, 0x60, 0x01001250, ModPlain, IsDead, 0}), "`");
    EXPECT_EQ(capGlyph({40, 0x27, 0x27, ModPlain, 0, 0}), "'");

    // The two-row Enter's outline: six corners, each rounded.
    const KeyPlace enter = placeOf(28, Geometry::Iso);
    const std::string d = capOutline(enter, 56, 0, 0, 2);
    EXPECT_EQ(std::count(d.begin(), d.end(), 'Q'), 6) << d;
    EXPECT_EQ(placeOf(28, Geometry::Jis).height, 2);
    EXPECT_EQ(placeOf(28, Geometry::Ansi).height, 1);
}
