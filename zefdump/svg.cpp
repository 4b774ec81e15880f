#include "svg.h"

#include "markup.h"
#include "names.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

constexpr std::uint16_t ScanEnter = 28;

// Key units of the whole keyboard.
constexpr double KeyboardWidth = 22.5;
// The rightmost keypad column starts at 21.5 and the last row at 5.5, one unit each, which gives
// 22.5 by 6.5. The canvas size, the legend's place and the right edge of the heading all follow
// from these two, so a layout that grows must change them too.
constexpr double KeyboardHeight = 6.5;

constexpr double Unit = 56;
constexpr double Margin = 20;
constexpr double TitleHeight = 44;
// The first footer line has its baseline Unit + 24 = 80 pixels below the legend's start, so 96
// leaves 16 pixels under it. Further footer lines are not included here; render adds their height.
constexpr double LegendHeight = 96;
constexpr double Gap = 2; // between a key's place and its cap, on each side
constexpr double CornerRadius = 5;
// The footer's text, 12 px, takes less than 7 px a character: lines of at
// most this many characters stay inside the keyboard's width.
constexpr std::size_t FooterColumns = 170;

// The keys row by row, one line a key or a run of keys, in the order they
// stand. Longer than a function ought to be: it is a table written as code,
// with the shapes' differences where they fall, and splitting it would only
// scatter the rows.
std::vector<KeyPlace> makeLayout(Geometry geometry)
{
    // JIS and ABNT keyboards have ISO's two-row Enter; JIS has no key 86.
    const bool isoEnter = geometry != Geometry::Ansi;
    const bool jis = geometry == Geometry::Jis;
    const bool abnt = geometry == Geometry::Abnt;
    std::vector<KeyPlace> keys;
    auto key = [&keys](std::uint16_t scancode, double x, double y, double width = 1,
                       double height = 1) {
        keys.push_back({scancode, x, y, width, height});
    };
    // Places consecutive scan codes side by side, one unit each, with both ends included: run(2,
    // 13, 1, 1.5) sets twelve keys from x = 1 to x = 13.
    auto run = [&key](std::uint16_t first, std::uint16_t last, double x, double y) {
        for (std::uint16_t s = first; s <= last; ++s, x += 1)
            key(s, x, y);
    };

    // Function row.
    key(1, 0, 0);
    run(59, 62, 2, 0);   // F1-F4
    run(63, 66, 6.5, 0); // F5-F8
    run(67, 68, 11, 0);  // F9, F10
    run(87, 88, 13, 0);  // F11, F12
    key(99, 15.25, 0);   // SysRq
    key(70, 16.25, 0);   // Scroll Lock
    key(119, 17.25, 0);  // Pause

    // Number row; on JIS the Yen key takes half of Backspace.
    key(41, 0, 1.5);
    run(2, 13, 1, 1.5);
    if (jis) {
        key(124, 13, 1.5);
        key(14, 14, 1.5);
    } else {
        key(14, 13, 1.5, 2);
    }
    key(110, 15.25, 1.5);
    key(102, 16.25, 1.5);
    key(104, 17.25, 1.5);
    key(69, 18.5, 1.5);
    key(98, 19.5, 1.5);
    key(55, 20.5, 1.5);
    key(74, 21.5, 1.5);

    // Top letter row; a two-row Enter reaches down into the next one.
    key(15, 0, 2.5, 1.5);
    run(16, 27, 1.5, 2.5);
    if (isoEnter)
        key(ScanEnter, 13.5, 2.5, 1.5, 2);
    else
        key(43, 13.5, 2.5, 1.5);
    key(111, 15.25, 2.5);
    key(107, 16.25, 2.5);
    key(109, 17.25, 2.5);
    run(71, 73, 18.5, 2.5);
    if (abnt) {
        key(78, 21.5, 2.5);
        key(121, 21.5, 3.5);
    } else {
        key(78, 21.5, 2.5, 1, 2);
    }

    // Home row.
    key(58, 0, 3.5, 1.75);
    run(30, 40, 1.75, 3.5);
    // Beside a two-row Enter key 43 moves down to this row and takes 12.75 to 13.75, which is just
    // where the Enter's narrower lower part begins (13.5 + 0.25). A one-row Enter fills 12.75 to
    // 15 by itself.
    if (isoEnter)
        key(43, 12.75, 3.5);
    else
        key(ScanEnter, 12.75, 3.5, 2.25);
    run(75, 77, 18.5, 3.5);

    // Bottom letter row.
    if (geometry == Geometry::Iso || abnt) {
        // The short Shift and key 86 together take 1.25 + 1 = 2.25 units, as much as the wide
        // Shift of the other branch, so the letters start at 2.25 either way.
        key(42, 0, 4.5, 1.25);
        key(86, 1.25, 4.5);
    } else {
        key(42, 0, 4.5, 2.25);
    }
    run(44, 53, 2.25, 4.5);
    if (jis || abnt) {
        // Key 89 takes its unit from the right Shift: 1 + 1.75 is the 2.75 of the undivided one.
        key(89, 12.25, 4.5);
        key(54, 13.25, 4.5, 1.75);
    } else {
        key(54, 12.25, 4.5, 2.75);
    }
    key(103, 16.25, 4.5);
    run(79, 81, 18.5, 4.5);
    key(96, 21.5, 4.5, 1, 2);

    // Space row; on JIS the conversion keys stand around a short space bar.
    key(29, 0, 5.5, 1.25);
    key(125, 1.25, 5.5, 1.25);
    key(56, 2.5, 5.5, 1.25);
    if (jis) {
        // The four keys take 1.25 + 3 + 1 + 1 = 6.25 units, the width of the long space bar, so
        // the keys to the right keep their places.
        key(94, 3.75, 5.5, 1.25);
        key(57, 5, 5.5, 3);
        key(92, 8, 5.5);
        key(93, 9, 5.5);
    } else {
        key(57, 3.75, 5.5, 6.25);
    }
    key(100, 10, 5.5, 1.25);
    key(126, 11.25, 5.5, 1.25);
    key(127, 12.5, 5.5, 1.25);
    key(97, 13.75, 5.5, 1.25);
    key(105, 15.25, 5.5);
    key(108, 16.25, 5.5);
    key(106, 17.25, 5.5);
    key(82, 18.5, 5.5, 2);
    key(83, 20.5, 5.5);
    return keys;
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string s = text;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0)
        s.resize(s.size() - 2);
    return s;
}

// Text for XML character data and attribute values, a line feed as a
// character reference, which an attribute keeps too.
std::string xml(std::string_view text)
{
    return markupText(text, "&#10;");
}

// A text cut into lines of at most FooterColumns characters, at spaces.
std::vector<std::string> footerLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t begin = 0;
    // begin never passes the end of the text, so the unsigned subtraction cannot wrap round. The
    // count is in bytes, which equals characters for the ASCII footer.
    while (text.size() - begin > FooterColumns) {
        // The search may hit a space right after the last allowed character, so a line can be
        // exactly FooterColumns long.
        std::size_t cut = text.rfind(' ', begin + FooterColumns);
        // With no space inside the current line, the text is cut hard at the limit; a space found
        // at or before begin would give an empty line and no progress.
        if (cut == std::string::npos || cut <= begin)
            cut = begin + FooterColumns;
        lines.push_back(text.substr(begin, cut - begin));
        // The space at the cut belongs to neither line; a hard cut drops nothing.
        begin = cut < text.size() && text[cut] == ' ' ? cut + 1 : cut;
    }
    // The rest is added even when it is empty, so there is at least one line. render relies on
    // that when it subtracts one from the count.
    lines.push_back(text.substr(begin));
    return lines;
}

struct Corner {
    const char *position; // class: shift, plain, shift-altgr, altgr
    bool right;
    bool top;
};
// Indexed by modifier combination, so the order is fixed: 0 plain, 1 shift, 2 altgr, 3 both. Bit 0
// puts the character at the top and bit 1 puts it on the right.
const Corner corners[4] = {
    {"plain", false, false},
    {"shift", false, true},
    {"altgr", true, false},
    {"shift-altgr", true, true},
};

// The mappings of one scan code that the drawing uses: the first of each of
// the four combinations of the corners, and the one of the fewest modifiers.
struct KeyRecords {
    // These pointers, null where the map has no such record, point into the map's own table. They
    // hold as long as that table is neither changed nor destroyed.
    std::array<const Mapping *, 4> layer{};
    const Mapping *any = nullptr;
};

class Drawing {
public:
    Drawing(const LoadedMap &map, const DrawingOptions &options);
    std::string render();

private:
    void drawKey(const KeyPlace &place);
    void openKey(const KeyPlace &place, const KeyRecords &records, const Mapping *main);
    bool drawCorners(const KeyPlace &place, const std::array<const Mapping *, 4> &layer);
    void drawMiddleLabel(const KeyPlace &place, const std::string &label);
    void drawLegend(double y);
    std::string footerText() const;
    void drawLabel(double cx, double cy, double room, const std::string &label);
    std::string capShape(const KeyPlace &place, const char *fill, const char *stroke,
                         double strokeWidth) const;
    void text(double x, double y, const std::string &content, const std::string &cls,
              const char *anchor = nullptr);

    const LoadedMap &m_map;
    Geometry m_geometry;
    std::string m_title;
    const KeyRecords &recordsOf(std::uint16_t scancode) const;

    // The scan codes the map holds, ascending, and the records of each: a
    // damaged file's table may hold any scan code in any order, where room
    // for every scan code would be 2.5 MB to clear. The table is gone through
    // once.
    std::vector<std::uint16_t> m_scancodes;
    std::vector<KeyRecords> m_keys;
    std::vector<std::uint16_t> m_warned; // ascending
    // The document so far. The drawing methods append to it, so the order of their calls is the
    // order of the elements in the file.
    std::string m_out;
};

std::string baseName(const std::string &name)
{
    if (name == StandardInputName)
        return "standard input";
    const std::size_t slash = name.find_last_of('/');
    // A name without a slash, or one ending in a slash, stays whole, so the title does not become
    // empty through the cut: "maps/de" gives "de", "maps/" stays "maps/".
    return slash == std::string::npos || slash + 1 == name.size() ? name : name.substr(slash + 1);
}

Drawing::Drawing(const LoadedMap &map, const DrawingOptions &options)
    : m_map(map), m_geometry(options.automatic ? geometryFor(map.tables) : options.geometry),
      m_title(options.title.empty() ? baseName(map.name) : options.title)
{
    const auto ascending = [](std::vector<std::uint16_t> &codes) {
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    };
    m_scancodes.reserve(map.tables.keymap.size());
    for (const Mapping &m : map.tables.keymap)
        m_scancodes.push_back(m.keycode);
    ascending(m_scancodes);
    m_keys.resize(m_scancodes.size());
    for (const Mapping &m : map.tables.keymap) {
        KeyRecords &k = m_keys[static_cast<std::size_t>(
            std::lower_bound(m_scancodes.begin(), m_scancodes.end(), m.keycode) -
            m_scancodes.begin())];
        if (m.modifiers < 4 && !k.layer[m.modifiers])
            k.layer[m.modifiers] = &m;
        if (!k.any || m.modifiers < k.any->modifiers)
            k.any = &m;
    }
    m_warned.assign(map.warnedScanCodes.begin(), map.warnedScanCodes.end());
    ascending(m_warned);
}

// Estimates a character at 0.62 of the font size and picks the size at which the label fills the
// room, between 6 and `largest`. "Scroll Lock" in 44 pixels gives 44 / (11 * 0.62), about 6.5. An
// empty label counts as one column, which avoids a division by zero. Because of the floor of 6, a
// very long label can still be wider than its room.
double fontSizeFor(const std::string &label, double room, double largest)
{
    const double width = 0.62 * static_cast<double>(std::max<std::size_t>(1, displayWidth(label)));
    return std::max(6.0, std::min(largest, room / width));
}

// The cap as one empty element. It must end in "/>", since drawKey inserts the dash attribute just
// before those two characters.
std::string Drawing::capShape(const KeyPlace &place, const char *fill, const char *stroke,
                              double strokeWidth) const
{
    const double x = Margin + place.x * Unit + Gap;
    const double y = TitleHeight + place.y * Unit + Gap;
    const std::string style = std::string(" fill=\"") + fill + "\" stroke=\"" + stroke +
                              "\" stroke-width=\"" + number(strokeWidth) + "\"";
    if (place.scancode == ScanEnter && place.height > 1)
        return "<path class=\"cap\" d=\"" + capOutline(place, Unit, Margin, TitleHeight, Gap) +
               "\"" + style + "/>";
    // The gap comes off both sides, so a key of one unit has a cap of 56 - 4 = 52 pixels.
    return "<rect class=\"cap\" x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" +
           number(place.width * Unit - 2 * Gap) + "\" height=\"" +
           number(place.height * Unit - 2 * Gap) + "\" rx=\"" + number(CornerRadius) + "\"" +
           style + "/>";
}

// Appends one line of text with its baseline at y. The content is escaped here, while the class
// and anchor go in as they are and must be plain attribute text. Without an anchor the text starts
// at x.
void Drawing::text(double x, double y, const std::string &content, const std::string &cls,
                   const char *anchor)
{
    m_out += "<text class=\"" + cls + "\" x=\"" + number(x) + "\" y=\"" + number(y) + "\"";
    if (anchor)
        m_out += std::string(" text-anchor=\"") + anchor + "\"";
    m_out += ">" + xml(content) + "</text>";
}

const KeyRecords &Drawing::recordsOf(std::uint16_t scancode) const
{
    static const KeyRecords none;
    const auto at = std::lower_bound(m_scancodes.begin(), m_scancodes.end(), scancode);
    return at != m_scancodes.end() && *at == scancode
               ? m_keys[static_cast<std::size_t>(at - m_scancodes.begin())]
               : none;
}

void Drawing::drawKey(const KeyPlace &place)
{
    const KeyRecords &records = recordsOf(place.scancode);
    const Mapping *main = records.layer[0] ? records.layer[0] : records.any;
    openKey(place, records, main);
    // A key with nothing to print in its corners gets its name in the middle.
    if (!drawCorners(place, records.layer)) {
        const std::string label = capLabel(place.scancode, records.any ? main : nullptr);
        if (!label.empty())
            drawMiddleLabel(place, label);
    }
    m_out += "</g>\n";
}

// The key's group, its classes and tooltip, and its cap.
void Drawing::openKey(const KeyPlace &place, const KeyRecords &records, const Mapping *main)
{
    const std::array<const Mapping *, 4> &layer = records.layer;
    const bool warned = std::binary_search(m_warned.begin(), m_warned.end(), place.scancode);
    const bool defined = records.any != nullptr;
    const bool modifier = main && (main->flags & IsModifier);
    bool dead = false;
    for (const Mapping *m : layer)
        dead = dead || (m && (m->flags & IsDead));

    std::string cls = "key";
    if (!defined)
        cls += " undefined";
    if (modifier)
        cls += " modifier";
    if (dead)
        cls += " dead";
    if (warned)
        cls += " warned";

    const char *pcName = pcKeyName(place.scancode);
    std::string title =
        scanCodeText(place.scancode).substr(scanCodeText(place.scancode).find_first_not_of(' '));
    for (std::uint8_t i = 0; i < 4; ++i)
        if (layer[i])
            title += "\n" + combinationName(i) + ": " + characterText(layer[i]->unicode) + ", " +
                     keyCodeText(layer[i]->zefcode);
    if (!defined)
        title += ": no mapping";
    if (warned)
        title += "\na line defining this key had a warning";

    m_out += "<g class=\"" + cls + "\" data-scancode=\"" + std::to_string(place.scancode) + "\"";
    if (pcName)
        m_out += std::string(" data-name=\"") + xml(pcName) + "\"";
    m_out += "><title>" + xml(title) + "</title>";
    const char *fill = !defined ? "#c8c8c8" : modifier ? "#d6e0ee" : "#fbfbf8";
    // A key that a warning cost something has a dashed orange rim.
    const char *stroke = warned ? "#d97a00" : !defined ? "#a0a0a0" : "#505050";
    std::string cap = capShape(place, fill, stroke, warned ? 2.5 : 1);
    if (warned)
        cap.insert(cap.size() - 2, " stroke-dasharray=\"6 3\"");
    m_out += cap;
}

// The characters in the cap's corners, a dead one on its patch; false when
// no corner shows anything.
bool Drawing::drawCorners(const KeyPlace &place, const std::array<const Mapping *, 4> &layer)
{
    const double left = Margin + place.x * Unit + Gap + 6;
    const double right = Margin + (place.x + place.width) * Unit - Gap - 6;
    const double top = TitleHeight + place.y * Unit + Gap + 19;
    const double bottom = TitleHeight + (place.y + place.height) * Unit - Gap - 8;

    const CapLegends glyphs = capLegends(layer);
    bool anyShown = false;
    for (int i = 0; i < 4; ++i) {
        const std::string &shown = glyphs.text[static_cast<std::size_t>(i)];
        if (shown.empty())
            continue;
        anyShown = true;
        std::string textClass = corners[i].position;
        if (layer[i]->flags & IsDead) {
            textClass += " deadchar";
            // The dead combination's own corner is marked, not the whole key.
            const double w = 8.0 + 10.0 * static_cast<double>(displayWidth(shown));
            const double h = 21;
            const double bx = corners[i].right ? right - w + 3 : left - 3;
            const double by = (corners[i].top ? top : bottom) - 16;
            m_out += "<rect class=\"deadmark\" x=\"" + number(bx) + "\" y=\"" + number(by) +
                     "\" width=\"" + number(w) + "\" height=\"" + number(h) +
                     "\" rx=\"3\" fill=\"#fbe0e0\" stroke=\"#c4121e\" stroke-width=\"1.5\"/>";
        }
        if (glyphs.capital && i == 1)
            textClass += " capital";
        text(corners[i].right ? right : left, corners[i].top ? top : bottom, shown, textClass,
             corners[i].right ? "end" : nullptr);
    }
    return anyShown;
}

// The key's name in the middle of its cap; a two-row Enter's in its lower,
// wider part.
void Drawing::drawMiddleLabel(const KeyPlace &place, const std::string &label)
{
    double cx = Margin + (place.x + place.width / 2) * Unit;
    double cy = TitleHeight + (place.y + 0.5) * Unit + 4;
    double room = place.width * Unit - 2 * Gap - 8;
    if (place.scancode == ScanEnter && place.height > 1) {
        cx = Margin + (place.x + 0.25 + (place.width - 0.25) / 2) * Unit;
        cy = TitleHeight + (place.y + 1) * Unit + 4;
        room = (place.width - 0.25) * Unit - 2 * Gap - 8;
    } else if (place.height > 1) {
        cy = TitleHeight + (place.y + place.height / 2) * Unit + 4;
    }
    drawLabel(cx, cy, room, label);
}

// A name in the middle of a cap, on two lines when it is too long for one and
// has a '+', '_' or space to break at.
void Drawing::drawLabel(double cx, double cy, double room, const std::string &label)
{
    constexpr double Largest = 11;
    constexpr double Readable = 9;
    double size = fontSizeFor(label, room, Largest);
    std::string first = label;
    std::string second;
    // Breaking is tried only when one line would be too small to read. A label without a break
    // character keeps its small size on one line.
    if (size < Readable) {
        std::size_t best = std::string::npos;
        // The first and last characters are no candidates, so a break does not leave a line empty.
        for (std::size_t i = 1; i + 1 < label.size(); ++i) {
            if (label[i] != '+' && label[i] != '_' && label[i] != ' ')
                continue;
            // The larger value is taken first because the sizes are unsigned. The break nearest
            // the middle wins, and the earlier one when two are equally near.
            const auto distance = [&](std::size_t at) {
                return at > label.size() / 2 ? at - label.size() / 2 : label.size() / 2 - at;
            };
            if (best == std::string::npos || distance(i) < distance(best))
                best = i;
        }
        if (best != std::string::npos) {
            // A space vanishes at the break, while '+' or '_' stays at the end of the first line.
            // "Scroll Lock" breaks at index 6 into "Scroll" and "Lock", and the longer, with six
            // columns, then fits at the full 11.
            first = label.substr(0, label[best] == ' ' ? best : best + 1);
            second = label.substr(best + 1);
            const std::string &longer = first.size() > second.size() ? first : second;
            size = fontSizeFor(longer, room, Largest);
        }
    }
    m_out += "<text class=\"label\" x=\"" + number(cx) + "\" y=\"" + number(cy) +
             "\" text-anchor=\"middle\" font-size=\"" + number(size) + "\">";
    if (second.empty()) {
        m_out += xml(first);
    } else {
        // The second dy counts from the first line's baseline, so the lines end up 0.55 of the
        // font size above and below cy.
        m_out += "<tspan x=\"" + number(cx) + "\" dy=\"" + number(-0.55 * size) + "\">" +
                 xml(first) + "</tspan><tspan x=\"" + number(cx) + "\" dy=\"" + number(1.1 * size) +
                 "\">" + xml(second) + "</tspan>";
    }
    m_out += "</text>";
}

// The footer: the counts, and the scan codes that the map uses and this
// keyboard does not have.
std::string Drawing::footerText() const
{
    std::set<std::uint16_t> placed;
    for (const KeyPlace &place : keyboardLayout(m_geometry))
        placed.insert(place.scancode);
    // A set, so a scan code with several mappings is listed once and the numbers come out in
    // ascending order.
    std::set<std::uint16_t> missing;
    for (const Mapping &m : m_map.tables.keymap)
        if (!placed.count(m.keycode))
            missing.insert(m.keycode);
    std::string summary = std::to_string(m_map.tables.keymap.size()) + " mappings, " +
                          std::to_string(m_map.tables.keycompose.size()) + " compose rules";
    if (!missing.empty()) {
        summary += "; not drawn, for want of a key on this keyboard, the mappings of scan code";
        if (missing.size() > 1)
            summary += "s";
        std::size_t listed = 0;
        for (std::uint16_t s : missing) {
            // The counter goes up within the test: 24 numbers are written, and the 25th turns into
            // the dots. Below, it is therefore 1 for the first number, which gets a space in place
            // of a comma.
            if (listed++ == 24) {
                summary += " ...";
                break;
            }
            summary += (listed > 1 ? ", " : " ") + std::to_string(s);
        }
    }
    return summary;
}

// Draws the sample cap, the colour swatches to its right and the footer lines below, with y as the
// upper edge. The fills and strokes repeat those of drawKey and must be changed along with them.
void Drawing::drawLegend(double y)
{
    // A sample cap that names its corners.
    const double x = Margin;
    const double w = 2.2 * Unit;
    m_out += "<g class=\"legend\">";
    m_out += "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(w) +
             "\" height=\"" + number(Unit - 2 * Gap) +
             "\" rx=\"5\" fill=\"#fbfbf8\" stroke=\"#505050\"/>";
    text(x + 6, y + 16, "shift", "legend-text");
    text(x + w - 6, y + 16, "shift+altgr", "legend-text altgr", "end");
    text(x + 6, y + Unit - 2 * Gap - 8, "plain", "legend-text");
    text(x + w - 6, y + Unit - 2 * Gap - 8, "altgr", "legend-text altgr", "end");

    // The left edge of the next swatch. The lambda holds it by reference and moves it on, so the
    // order of the calls is the order on the page.
    double sx = x + w + 24;
    const double mid = y + Unit / 2;
    auto swatch = [&](const char *fill, const char *stroke, const char *mark, const char *markClass,
                      const std::string &caption) {
        m_out += "<rect x=\"" + number(sx) + "\" y=\"" + number(mid - 14) +
                 "\" width=\"28\" height=\"28\" rx=\"4\" fill=\"" + fill + "\" stroke=\"" + stroke +
                 "\"" +
                 (std::string_view(stroke) == "#d97a00"
                      ? " stroke-width=\"2.5\" stroke-dasharray=\"6 3\" class=\"legend-warned\""
                      : "") +
                 "/>";
        if (mark)
            text(sx + 14, mid + 6, mark, markClass, "middle");
        text(sx + 36, mid + 5, caption, "legend-text");
        // The caption's width is estimated at 7.5 pixels a character: "no mapping" moves the next
        // swatch on by 36 + 75 + 28 = 139 pixels.
        sx += 36 + 7.5 * static_cast<double>(caption.size()) + 28;
    };
    swatch("#fbe0e0", "#c4121e", "\xc2\xb4", "plain deadchar", "dead character");
    swatch("#d6e0ee", "#505050", nullptr, nullptr, "modifier key");
    swatch("#c8c8c8", "#a0a0a0", nullptr, nullptr, "no mapping");
    if (m_map.kind == SourceKind::Keymap)
        swatch("#fbfbf8", "#d97a00", nullptr, nullptr, "its keymap line had a warning");

    const std::string summary = footerText();
    double lineY = y + Unit + 24;
    for (const std::string &line : footerLines(summary)) {
        text(x, lineY, line, "legend-text footer");
        lineY += FooterLineHeight;
    }
    m_out += "</g>\n";
}

// Puts the document together. It starts m_out afresh, so a second call gives the same text again.
std::string Drawing::render()
{
    SvgGeometry g = svgGeometry();
    // The height stands in the opening tag, so the footer is composed and cut once here, before
    // drawLegend does the same to draw it. Both must use the same text and the same cut.
    g.height += FooterLineHeight * static_cast<int>(footerLines(footerText()).size() - 1);
    m_out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    m_out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(g.width) +
             "\" height=\"" + std::to_string(g.height) + "\" viewBox=\"0 0 " +
             std::to_string(g.width) + " " + std::to_string(g.height) + "\">\n";
    m_out += "<title>" + xml(m_title) + "</title>\n";
    m_out += "<style>\n"
             "text { font-family: 'DejaVu Sans', 'Liberation Sans', Arial, sans-serif; "
             "fill: #141414; }\n"
             ".plain, .shift { font-size: 16px; }\n"
             ".altgr, .shift-altgr { font-size: 14px; fill: #1d4fa3; }\n"
             ".capital { font-size: 19px; }\n"
             ".deadchar { fill: #c4121e; font-weight: bold; }\n"
             ".label { fill: #303030; }\n"
             ".undefined .label { fill: #7a7a7a; }\n"
             ".heading { font-size: 18px; font-weight: bold; }\n"
             ".legend-text { font-size: 12px; }\n"
             ".legend-text.altgr { fill: #1d4fa3; }\n"
             "</style>\n";
    // Painted first so that it lies behind everything; without it the picture would have a
    // transparent ground.
    m_out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    text(Margin, 28, m_title, "heading");
    text(Margin + KeyboardWidth * Unit, 28,
         std::string(geometryName(m_geometry)) + " keyboard, " +
             std::to_string(keyboardLayout(m_geometry).size()) + " keys",
         "legend-text geometry", "end");
    m_out += "\n";
    for (const KeyPlace &place : keyboardLayout(m_geometry))
        drawKey(place);
    // The 14 pixels above the legend are counted in svgGeometry's height as well, and the two must
    // stay equal.
    drawLegend(TitleHeight + KeyboardHeight * Unit + 14);
    m_out += "</svg>\n";
    return m_out;
}

} // namespace

// Goes clockwise from just right of the upper left corner. Each edge stops a radius short of its
// corner, and a quadratic curve with the sharp corner as its control point leads into the next
// edge.
std::string capOutline(const KeyPlace &place, double unit, double left, double top, double gap)
{
    const double x = left + place.x * unit + gap;
    const double y = top + place.y * unit + gap;
    const double right = left + (place.x + place.width) * unit - gap;
    const double bottom = top + (place.y + place.height) * unit - gap;
    const double r = CornerRadius;
    const auto at = [](double px, double py) { return number(px) + " " + number(py); };
    if (place.scancode != ScanEnter || place.height <= 1)
        return "M" + at(x + r, y) + " H" + number(right - r) + " Q" + at(right, y) + " " +
               at(right, y + r) + " V" + number(bottom - r) + " Q" + at(right, bottom) + " " +
               at(right - r, bottom) + " H" + number(x + r) + " Q" + at(x, bottom) + " " +
               at(x, bottom - r) + " V" + number(y + r) + " Q" + at(x, y) + " " + at(x + r, y) +
               " Z";
    // The two-row Enter: wide upper part, narrower lower part on the right,
    // its six corners rounded as a rectangle's are (the inner one bends the
    // other way).
    const double step = x + 0.25 * unit;
    // The upper part ends one gap above the row line, as a one-row key in its place would.
    const double middle = top + (place.y + 1) * unit - gap;
    return "M" + at(x + r, y) + " H" + number(right - r) + " Q" + at(right, y) + " " +
           at(right, y + r) + " V" + number(bottom - r) + " Q" + at(right, bottom) + " " +
           at(right - r, bottom) + " H" + number(step + r) + " Q" + at(step, bottom) + " " +
           at(step, bottom - r) + " V" + number(middle + r) + " Q" + at(step, middle) + " " +
           at(step - r, middle) + " H" + number(x + r) + " Q" + at(x, middle) + " " +
           at(x, middle - r) + " V" + number(y + r) + " Q" + at(x, y) + " " + at(x + r, y) + " Z";
}

const std::vector<KeyPlace> &keyboardLayout(Geometry geometry)
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order must be that of the Geometry enumerators, whose values are the index.
    static const std::vector<KeyPlace> layouts[] = {
        makeLayout(Geometry::Iso), makeLayout(Geometry::Ansi), makeLayout(Geometry::Jis),
        makeLayout(Geometry::Abnt)};
    return layouts[static_cast<int>(geometry)];
}

const char *geometryName(Geometry geometry)
{
    // In the order of the enumerators, as the layouts above are.
    static const char *const names[] = {"ISO", "ANSI", "JIS", "ABNT"};
    return names[static_cast<int>(geometry)];
}

// Compares with the names in lower case, so "iso" matches and "ISO" does not. On false, `geometry`
// keeps its value.
bool parseGeometry(std::string_view word, Geometry &geometry)
{
    for (Geometry g : {Geometry::Iso, Geometry::Ansi, Geometry::Jis, Geometry::Abnt}) {
        std::string name = geometryName(g);
        for (char &c : name)
            c = static_cast<char>(c - 'A' + 'a');
        if (word == name) {
            geometry = g;
            return true;
        }
    }
    return false;
}

// Collects in one pass what the telltale keys type, then decides from the strongest sign to the
// weakest. An empty table ends as ANSI.
Geometry geometryFor(const KeyboardTables &tables)
{
    constexpr std::uint16_t ScanIsoKey = 86;
    constexpr std::uint16_t ScanRo = 89;
    constexpr std::uint16_t ScanYen = 124;
    constexpr std::uint16_t ScanBackslash = 43;
    std::set<std::uint16_t> elsewhere;
    std::set<std::uint16_t> own;
    std::set<std::uint16_t> drawn;
    bool yen = false;
    bool ro = false;
    bool usBackslash = false; // key 43 types a backslash plain, as on ANSI keyboards
    // The ANSI keys are the measure for "elsewhere": a character found only on a scan code that
    // this keyboard lacks does not make key 86 redundant.
    for (const KeyPlace &place : keyboardLayout(Geometry::Ansi))
        drawn.insert(place.scancode);
    for (const Mapping &m : tables.keymap) {
        // What the key types plain or shifted: what its cap shows.
        if (m.modifiers >= 2 || m.unicode == NoUnicode || glyph(m.unicode).empty())
            continue;
        yen = yen || m.keycode == ScanYen;
        ro = ro || m.keycode == ScanRo;
        usBackslash =
            usBackslash || (m.keycode == ScanBackslash && m.modifiers == 0 && m.unicode == '\\');
        if (m.keycode == ScanIsoKey)
            own.insert(m.unicode);
        else if (drawn.count(m.keycode))
            elsewhere.insert(m.unicode);
    }
    // Yen is asked before Ro because the JIS shape has both keys, and a map that fills both would
    // otherwise come out as ABNT.
    if (yen)
        return Geometry::Jis;
    if (ro)
        return Geometry::Abnt;
    // A key beside the left Shift that only copies other keys' characters is
    // ISO's too when key 43 is not the backslash key of the US layouts.
    if (!own.empty() && !usBackslash)
        return Geometry::Iso;
    // Reached with characters on key 86 only when key 43 is a plain backslash. One character that
    // no ANSI key types is then enough for ISO; '<' and '>' that comma and period also give are
    // not.
    for (std::uint16_t c : own)
        if (!elsewhere.count(c))
            return Geometry::Iso;
    return Geometry::Ansi;
}

CapLegends capLegends(const std::array<const Mapping *, 4> &layer)
{
    // What each corner shows; a letter key shows its capital only, and an
    // altgr character that adds nothing is left out.
    CapLegends legends;
    std::array<std::string, 4> &shown = legends.text;
    for (int i = 0; i < 4; ++i) {
        legends.shownAt[i] = layer[i] ? i : -1;
        if (layer[i])
            shown[i] = capGlyph(*layer[i]);
    }
    legends.capital = layer[0] && layer[1] && !shown[0].empty() &&
                      layer[0]->unicode != layer[1]->unicode &&
                      upperCase(layer[0]->unicode) == layer[1]->unicode;
    if (legends.capital) {
        shown[0].clear();
        legends.shownAt[0] = 1;
    }
    // Two combinations that give the same character, both dead or both not.
    const auto same = [&layer](int a, int b) {
        return layer[a] && layer[b] && layer[a]->unicode == layer[b]->unicode &&
               (layer[a]->flags & IsDead) == (layer[b]->flags & IsDead);
    };
    for (int i = 2; i < 4; ++i)
        if (same(i, i - 2)) {
            shown[i].clear();
            legends.shownAt[i] = legends.shownAt[i - 2];
        }
    // A character that shift does not change stands once, without shift.
    for (int i = 1; i < 4; i += 2)
        if (same(i, i - 1) && !shown[i - 1].empty()) {
            shown[i].clear();
            legends.shownAt[i] = legends.shownAt[i - 1];
        }
    for (int i = 0; i < 4; ++i)
        if (legends.shownAt[i] >= 0 && shown[static_cast<std::size_t>(legends.shownAt[i])].empty())
            legends.shownAt[i] = -1;
    return legends;
}

std::string capGlyph(const Mapping &mapping)
{
    // The dead keys whose character is an ASCII stand-in for their accent.
    struct Accent {
        std::uint32_t zefcode;
        std::uint16_t standIn;
        std::uint32_t spacing;
    };
    static const Accent accents[] = {
        {0x01001251, 0x0027, 0x00b4}, // dead_acute: ´
        {0x01001257, 0x0022, 0x00a8}, // dead_diaeresis: ¨
        {0x0100125B, 0x002c, 0x00b8}, // dead_cedilla: ¸
    };
    // The spacing forms of the combining marks a dead key may carry; a mark
    // without one stands on a no-break space, as Unicode spells a spacing
    // form it has no character for (hook, horn, dot below).
    static const std::pair<std::uint16_t, std::uint16_t> spacing[] = {
        {0x0300, 0x0060}, {0x0301, 0x00b4}, {0x0302, 0x005e}, {0x0303, 0x007e},
        {0x0304, 0x00af}, {0x0306, 0x02d8}, {0x0307, 0x02d9}, {0x0308, 0x00a8},
        {0x030a, 0x02da}, {0x030b, 0x02dd}, {0x030c, 0x02c7}, {0x0327, 0x00b8},
        {0x0328, 0x02db}, {0x0345, 0x037a}, {0x3099, 0x309b}, {0x309a, 0x309c}};
    if (mapping.flags & IsDead) {
        for (const Accent &a : accents)
            if ((mapping.zefcode & ~KeyModifierMask) == a.zefcode && mapping.unicode == a.standIn)
                return utf8(a.spacing);
        for (const auto &[mark, form] : spacing)
            if (mapping.unicode == mark)
                return utf8(form);
        const std::string g = glyph(mapping.unicode);
        if (g.rfind(utf8(0x25cc), 0) == 0)
            return utf8(0x00a0) + g.substr(utf8(0x25cc).size());
        return g;
    }
    return glyph(mapping.unicode);
}

// Finds a name by the kind of key, then swaps it for the printed form if the table has one; other
// names are returned as they are. The table is matched exactly and mixes key code names with PC
// key names, since either can arrive here.
std::string capLabel(std::uint16_t scancode, const Mapping *main)
{
    // Key code names and PC key names as keyboards print them.
    struct Printed {
        const char *name;
        const char *cap;
    };
    static const Printed printed[] = {
        {"Find", "Home"},
        {"Select", "End"},
        {"Prior", "PgUp"},
        {"Next", "PgDn"},
        {"PageUp", "PgUp"},
        {"PageDown", "PgDn"},
        {"Remove", "Delete"},
        {"BackSpace", "Backspace"},
        {"Return", "Enter"},
        {"Escape", "Esc"},
        {"Caps_Lock", "Caps Lock"},
        {"CapsLock", "Caps Lock"},
        {"Num_Lock", "Num Lock"},
        {"NumLock", "Num Lock"},
        {"Bare_Num_Lock", "Num Lock"},
        {"Scroll_Lock", "Scroll Lock"},
        {"ScrollLock", "Scroll Lock"},
        {"Control", "Ctrl"},
        {"CtrlL", "Ctrl"},
        {"CtrlR", "Ctrl"},
        {"LeftCtrl", "Ctrl"},
        {"RightCtrl", "Ctrl"},
        {"ShiftL", "Shift"},
        {"ShiftR", "Shift"},
        {"LeftShift", "Shift"},
        {"RightShift", "Shift"},
        {"LeftAlt", "Alt"},
        {"RightAlt", "AltGr"},
        {"LeftMeta", "Super"},
        {"RightMeta", "Super"},
        {"Compose", "Menu"},
        {"SysRq", "PrtSc"},
        {"Show_Memory", "PrtSc"},
        {"Break", "Pause"},
        {"Up", "\u2191"},
        {"Down", "\u2193"},
        {"Left", "\u2190"},
        {"Right", "\u2192"},
        {"Home", "Home"},
        {"End", "End"},
        {"Delete", "Delete"},
        {"Enter", "Enter"},
        {"KPEnter", "Enter"},
        {"KP_Enter", "Enter"},
        {"space", ""},
        {"KatakanaHiragana", "Kana"},
    };
    std::string name;
    if (!main) {
        const char *pc = pcKeyName(scancode);
        // A place without a PC key name gets an empty label, and the cap stays blank.
        name = pc ? pc : "";
    } else if (main->flags & IsSystem) {
        name = specialText(main->flags, main->special);
    } else if (main->zefcode != KeyUnknown) {
        name = keyCodeText(main->zefcode);
    } else {
        // With an unknown key code the character's number is the last thing left to tell the key
        // by.
        name = codePointText(main->unicode);
    }
    for (const Printed &p : printed)
        if (name == p.name)
            return p.cap;
    return name;
}

SvgGeometry svgGeometry()
{
    // With the constants above this is 40 + 22.5 * 56 = 1300 wide and 44 + 364 + 96 + 14 = 518
    // high, for a footer of one line.
    return {static_cast<int>(2 * Margin + KeyboardWidth * Unit),
            static_cast<int>(TitleHeight + KeyboardHeight * Unit + LegendHeight + 14), Unit, Margin,
            TitleHeight};
}

std::string svg(const LoadedMap &map, const DrawingOptions &options)
{
    // The drawing lives for this one expression and returns its text by value, so nothing refers
    // to the map afterwards.
    return Drawing(map, options).render();
}

} // namespace ZefDump
