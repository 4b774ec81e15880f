#include "html.h"

#include "json.h"
#include "markup.h"
#include "names.h"
#include "pageassets.h"

#include <map>
#include <set>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

constexpr double Unit = 56;
constexpr double Gap = 2;

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string baseName(const std::string &name)
{
    if (name == StandardInputName)
        return "standard input";
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos || slash + 1 == name.size() ? name : name.substr(slash + 1);
}

// What a key shows for one of its records: the character, or else the name
// printed on such keys.
std::string capText(const Mapping &m)
{
    std::string text = capGlyph(m);
    return text.empty() ? capLabel(m.keycode, &m) : text;
}

// The map's tables as one JSON object, for the page's script.
std::string tablesJson(const LoadedMap &map, Geometry geometry, const std::string &title,
                       const std::vector<std::string> &warnings)
{
    std::string out = "{\"title\":" + jsonString(title, JsonPlace::Script) +
                      ",\"geometry\":" + jsonString(geometryName(geometry), JsonPlace::Script) +
                      ",\"records\":[";
    std::map<std::uint32_t, std::string> codeNames;
    std::map<std::uint32_t, std::string> specials;
    bool first = true;
    for (const Mapping &m : map.tables.keymap) {
        out += first ? "[" : ",[";
        first = false;
        out += std::to_string(m.keycode) + "," + std::to_string(m.modifiers) + "," +
               std::to_string(m.unicode) + "," + std::to_string(m.zefcode) + "," +
               std::to_string(m.flags) + "," + std::to_string(m.special) + "," +
               jsonString(capText(m), JsonPlace::Script) + "]";
        if (!codeNames.count(m.zefcode))
            codeNames[m.zefcode] = keyCodeText(m.zefcode);
        const std::uint32_t special = (std::uint32_t{m.flags} << 16) | m.special;
        if (!specials.count(special))
            specials[special] = specialText(m.flags, m.special);
    }
    out += "],\"compose\":[";
    first = true;
    for (const Composing &c : map.tables.keycompose) {
        out += (first ? "[" : ",[") + std::to_string(c.first) + "," + std::to_string(c.second) +
               "," + std::to_string(c.result) + "]";
        first = false;
    }
    out += "],\"codeNames\":{";
    first = true;
    for (const auto &[code, name] : codeNames) {
        out += (first ? "\"" : ",\"") + std::to_string(code) +
               "\":" + jsonString(name, JsonPlace::Script);
        first = false;
    }
    out += "},\"specials\":{";
    first = true;
    for (const auto &[code, name] : specials) {
        out += (first ? "\"" : ",\"") + std::to_string(code) +
               "\":" + jsonString(name, JsonPlace::Script);
        first = false;
    }
    out += "},\"keyNames\":{";
    first = true;
    std::set<std::uint16_t> scancodes;
    for (const Mapping &m : map.tables.keymap)
        scancodes.insert(m.keycode);
    for (const KeyPlace &p : keyboardLayout(geometry))
        scancodes.insert(p.scancode);
    for (std::uint16_t s : scancodes) {
        if (const char *name = pcKeyName(s)) {
            out += (first ? "\"" : ",\"") + std::to_string(s) +
                   "\":" + jsonString(name, JsonPlace::Script);
            first = false;
        }
    }
    out += "},\"warned\":[";
    first = true;
    for (std::uint16_t s : map.warnedScanCodes) {
        out += (first ? "" : ",") + std::to_string(s);
        first = false;
    }
    out += "],\"warnings\":[";
    first = true;
    for (const std::string &line : warnings) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        out += (first ? "" : ",") + jsonString(text, JsonPlace::Script);
        first = false;
    }
    return out + "]}";
}

// The keyboard: a cap for every key of the shape, its texts filled in by the
// script for the layer shown.
std::string keyboardSvg(Geometry geometry, const std::vector<std::uint16_t> &warned)
{
    const std::set<std::uint16_t> warnedSet(warned.begin(), warned.end());
    const std::vector<KeyPlace> &layout = keyboardLayout(geometry);
    double width = 0;
    double height = 0;
    for (const KeyPlace &p : layout) {
        width = std::max(width, p.x + p.width);
        height = std::max(height, p.y + p.height);
    }
    std::string out = "<svg id=\"keyboard\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      number(width * Unit) + " " + number(height * Unit) +
                      "\" role=\"img\" aria-label=\"keyboard\">\n";
    for (const KeyPlace &p : layout) {
        // Where the cap's text goes: the middle of the key, or of the lower,
        // narrower part of a two-row Enter.
        double cx = (p.x + p.width / 2) * Unit;
        double cy = (p.y + p.height / 2) * Unit;
        double room = p.width * Unit - 2 * Gap - 8;
        if (p.scancode == 28 && p.height > 1) {
            cx = (p.x + 0.25 + (p.width - 0.25) / 2) * Unit;
            cy = (p.y + 1) * Unit;
            room = (p.width - 0.25) * Unit - 2 * Gap - 8;
        }
        out += "<g class=\"key" + std::string(warnedSet.count(p.scancode) ? " warned" : "") +
               "\" data-scancode=\"" + std::to_string(p.scancode) + "\" data-label=\"" +
               markupText(capLabel(p.scancode, nullptr)) + "\" data-room=\"" + number(room) +
               "\"><title></title><path class=\"cap\" d=\"" + capOutline(p, Unit, 0, 0, Gap) +
               "\"/><text class=\"main\" x=\"" + number(cx) + "\" y=\"" + number(cy + 7) +
               "\" text-anchor=\"middle\"></text><text class=\"alt\" x=\"" +
               number((p.x + p.width) * Unit - Gap - 5) + "\" y=\"" +
               number(p.y * Unit + Gap + 13) + "\" text-anchor=\"end\"></text></g>\n";
    }
    return out + "</svg>";
}

std::string composeTable(const std::vector<Composing> &rules)
{
    if (rules.empty())
        return "<p>The map has no compose rules.</p>";
    std::string out = "<table id=\"compose\"><thead><tr><th>first</th><th>second</th><th>"
                      "result</th></tr></thead><tbody>\n";
    const auto cell = [](std::uint16_t c) {
        const std::string g = glyph(c);
        return "<td>" + markupText(codePointText(c)) +
               (g.empty() ? "" : " <b>" + markupText(g) + "</b>") + "</td>";
    };
    for (const Composing &c : rules)
        out += "<tr>" + cell(c.first) + cell(c.second) + cell(c.result) + "</tr>\n";
    return out + "</tbody></table>";
}

} // namespace

std::string html(const LoadedMap &map, const DrawingOptions &options,
                 const std::vector<std::string> &warnings)
{
    const Geometry geometry = options.automatic ? geometryFor(map.tables) : options.geometry;
    const std::string title = options.title.empty() ? baseName(map.name) : options.title;
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>" +
                      markupText(title) + "</title>\n<style>" + pageStyle +
                      "</style>\n</head>\n<body>\n";
    out += "<h1 id=\"title\">" + markupText(title) + "</h1>\n<div class=\"sub\">" +
           std::string(geometryName(geometry)) + " keyboard, " +
           std::to_string(keyboardLayout(geometry).size()) + " keys; " +
           std::to_string(map.tables.keymap.size()) + " mappings, " +
           std::to_string(map.tables.keycompose.size()) + " compose rules" +
           (map.kind == SourceKind::Keymap ? ", read from a keymap source" : ", a zefmap") +
           ". Type on your keyboard: keys count by their place, as on the device.</div>\n";
    out += "<div id=\"layer\">Layer: <b id=\"layer-name\"></b> &#160; "
           "<button data-bits=\"1\">Shift</button><button data-bits=\"2\">AltGr</button>"
           "<button data-bits=\"4\">Control</button><button data-bits=\"8\">Alt</button>"
           "<button id=\"caps\">Caps Lock</button></div>\n";
    out += keyboardSvg(geometry, map.warnedScanCodes) + "\n";
    out += "<div class=\"legend sub\"><span style=\"background:#fbe0e0;border-color:#c4121e\">"
           "</span>dead key<span style=\"background:#d6e0ee\"></span>modifier"
           "<span style=\"background:#c8c8c8\"></span>no mapping"
           "<span style=\"background:#fff;border:2px dashed #d97a00\"></span>a warning on its "
           "keymap line<span style=\"background:#ffd54a\"></span>pressed"
           "<span style=\"background:#b6e7b0\"></span>types the character searched for</div>\n";
    out += "<div class=\"row\">\n<div><h2>Typing</h2><div id=\"typed\" class=\"box\" "
           "tabindex=\"0\"></div><button id=\"clear\">Clear</button></div>\n"
           "<div><h2>Last key</h2><table id=\"event\" class=\"box\"></table></div>\n"
           "<div><h2>Search</h2><input id=\"search\" size=\"6\" maxlength=\"2\" "
           "placeholder=\"\u00e9\" aria-label=\"a character to find\"> every way to type it"
           "<ul id=\"ways\"></ul></div>\n</div>\n";
    out += "<h2>Warnings</h2><p class=\"sub\">" +
           (map.kind == SourceKind::Keymap
                ? std::to_string(map.warnings) + " warnings while reading the keymap; " +
                      std::to_string(map.warnedScanCodes.size()) +
                      " keys whose lines had one have a dashed orange rim."
                : std::string("A zefmap has no source lines to warn about.")) +
           "</p><ul id=\"warnings\"></ul>\n";
    out += "<h2>Compose rules</h2>\n" + composeTable(map.tables.keycompose) + "\n";
    out += "<script type=\"application/json\" id=\"zefmap\">" +
           tablesJson(map, geometry, title, warnings) + "</script>\n";
    out += std::string("<script>") + pageScript + "</script>\n</body>\n</html>\n";
    return out;
}

} // namespace ZefDump
