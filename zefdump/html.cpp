#include "html.h"

#include "charnames.h"
#include "check.h"
#include "howtotype.h"
#include "json.h"
#include "markup.h"
#include "names.h"
#include "pageassets.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

std::string baseName(const std::string &name)
{
    // This name stands for the input stream and is no path, so it is replaced by words before any
    // slash is looked for.
    if (name == StandardInputName)
        return "standard input";
    const std::size_t slash = name.find_last_of('/');
    // The part after the last slash, so "maps/a.map" gives "a.map". A name without a slash, or one
    // that ends in a slash, is kept whole; cutting the latter would leave an empty title.
    return slash == std::string::npos || slash + 1 == name.size() ? name : name.substr(slash + 1);
}

// Writes text in pieces of about 64 KiB, so that a page of a large map is
// never whole in memory.
class Writer {
public:
    explicit Writer(const Text::Out &out) : m_out(out) {}
    ~Writer() { flush(); }
    Writer &operator<<(std::string_view text)
    {
        m_buffer.append(text);
        if (m_buffer.size() >= 65536)
            flush();
        return *this;
    }
    Writer &operator<<(std::uint32_t value) { return *this << std::to_string(value); }
    void flush()
    {
        if (!m_buffer.empty())
            m_out(m_buffer);
        m_buffer.clear();
    }

private:
    const Text::Out &m_out;
    std::string m_buffer;
};

// Separators of a JSON list or object: nothing before the first item.
class Comma {
public:
    const char *operator()()
    {
        const bool first = m_first;
        m_first = false;
        return first ? "" : ",";
    }

private:
    bool m_first = true;
};

// Printed on JIS keyboards where the map gives the key no character.
const char *jisCap(std::uint16_t scancode)
{
    switch (scancode) {
    case 41:
        return "\u534a\u89d2/\u5168\u89d2"; // Hankaku/Zenkaku
    case 92:
        return "\u5909\u63db"; // Henkan
    case 93:
        return "\u304b\u306a"; // Katakana/Hiragana
    case 94:
        return "\u7121\u5909\u63db"; // Muhenkan
    default:
        return nullptr;
    }
}

// What a key shows for one of its records: the character; a shortcut as
// "Ctrl+C"; else the name printed on such keys.
std::string capText(const Mapping &m, Geometry geometry)
{
    if (recordEffect(m) == KeyResult::Shortcut) {
        std::string prefix;
        if (m.zefcode & ControlModifier)
            prefix += "Ctrl+";
        if (m.zefcode & AltModifier)
            prefix += "Alt+";
        if (m.zefcode & MetaModifier)
            prefix += "Meta+";
        Mapping bare = m;
        bare.zefcode &= ~KeyModifierMask;
        bare.unicode = NoUnicode;
        bare.flags = 0;
        return prefix + capLabel(m.keycode, &bare);
    }
    std::string text = capGlyph(m);
    if (!text.empty())
        return text;
    if (geometry == Geometry::Jis)
        if (const char *cap = jisCap(m.keycode))
            return cap;
    std::string label = capLabel(m.keycode, &m);
    if (label.rfind("keypad+", 0) == 0)
        label.erase(0, 7);
    return label;
}

std::string u16Json(const std::u16string &text)
{
    return jsonString(toUtf8(text), JsonPlace::Script);
}

std::string stepJson(const PageStep &step)
{
    return "[" + u16Json(step.text) + "," + std::to_string(step.after.dead) + "," +
           (step.after.composeNext ? "1" : "0") + "," + std::to_string(step.effect) + "]";
}

// The key's accessible name: its place, then what it types at the four
// levels, as "Q: q, Shift Q, AltGr @".
std::string keyName(std::uint16_t scancode, const std::array<const Mapping *, 4> &layer,
                    const Mapping *any, Geometry geometry)
{
    const char *pc = pcKeyName(scancode);
    std::string name = pc ? pc : "key " + std::to_string(scancode);
    if (!any)
        return name + ": no mapping";
    static const char *const levels[] = {"", "Shift ", "AltGr ", "Shift AltGr "};
    std::string said;
    std::set<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        if (!layer[i])
            continue;
        std::string text = capText(*layer[i], geometry);
        if (text == " " || text.empty())
            text = capLabel(scancode, layer[i]);
        if (text.empty())
            text = "space";
        if (layer[i]->flags & IsDead)
            text = "dead " + text;
        if (!seen.insert(text).second && i > 0)
            continue;
        said += (said.empty() ? "" : ", ") + std::string(levels[i]) + text;
    }
    if (said.empty())
        said = capText(*any, geometry);
    return name + ": " + said;
}

class Page {
public:
    Page(const LoadedMap &map, const DrawingOptions &options,
         const std::vector<std::string> &warnings, const Text::Out &out)
        : m_map(map), m_warnings(warnings),
          m_geometry(options.automatic ? geometryFor(map.tables) : options.geometry),
          m_title(options.title.empty() ? baseName(map.name) : options.title),
          m_finder(map.tables.keymap, map.tables.keycompose), m_out(out)
    {
        for (const KeyPlace &p : keyboardLayout(m_geometry))
            m_drawn.insert(p.scancode);
        for (const Mapping &m : m_finder.model().records())
            if (!m_drawn.count(m.keycode) && (m_extra.empty() || m_extra.back() != m.keycode))
                m_extra.push_back(m.keycode);
    }

    void write();

private:
    void writeHead();
    void writeKeyboard();
    void writeKey(const KeyPlace &place, bool drawn);
    void writeData();
    void writeRecordsData();
    void writeTypingData();
    void writeSearchData();
    void writeNamesData();
    void writeNotesData();

    const LoadedMap &m_map;
    const std::vector<std::string> &m_warnings;
    Geometry m_geometry;
    std::string m_title;
    WayFinder m_finder;
    Writer m_out;
    std::set<std::uint16_t> m_drawn;
    std::vector<std::uint16_t> m_extra; // keys with records that the shape does not draw
};

void Page::writeHead()
{
    const std::size_t drawn = keyboardLayout(m_geometry).size();
    m_out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<meta name=\"color-scheme\" content=\"light dark\">\n<title>"
          << asciiMarkupText(m_title) << "</title>\n<style>" << pageStyle
          << "</style>\n</head>\n<body>\n<header>\n<h1 id=\"title\">" << asciiMarkupText(m_title)
          << "</h1>\n<p class=\"sub\" id=\"summary\">" << geometryName(m_geometry) << " keyboard, "
          << std::to_string(drawn) << " keys drawn"
          << (m_extra.empty() ? std::string()
                              : ", " + std::to_string(m_extra.size()) +
                                    (m_extra.size() == 1 ? " more key" : " more keys") +
                                    " that the map uses below it")
          << "; " << std::to_string(m_map.tables.keymap.size()) << " mappings, "
          << std::to_string(m_map.tables.keycompose.size()) << " compose rules"
          << (m_map.kind == SourceKind::Keymap ? ", read from a keymap source" : ", a zefmap")
          << ".</p>\n</header>\n<main>\n";
}

void Page::writeKey(const KeyPlace &p, bool drawn)
{
    const KeyboardModel &model = m_finder.model();
    std::array<const Mapping *, 4> layer{};
    for (std::uint8_t i = 0; i < 4; ++i)
        layer[i] = model.find(p.scancode, i);
    const Mapping *any = nullptr;
    for (const Mapping &m : model.records())
        if (m.keycode == p.scancode) {
            any = &m;
            break;
        }
    const CapLegends legends = capLegends(layer);
    std::string cls = "key";
    if (!any)
        cls += " undefined";
    const std::string name = keyName(p.scancode, layer, any, m_geometry);
    m_out << "<button type=\"button\" class=\"" << cls << "\" data-scancode=\""
          << std::to_string(p.scancode) << "\"";
    if (drawn) {
        // The cap inside its place, less a gap; a two-row Enter is its upper
        // row here, and its lower part is drawn beside it by the style.
        const bool enter = p.scancode == 28 && p.height > 1;
        m_out << " style=\"left:" << number(p.x + 0.03) << "em;top:" << number(p.y + 0.03)
              << "em;width:" << number(p.width - 0.06)
              << "em;height:" << number((enter ? 1 : p.height) - 0.06) << "em\""
              << (enter ? " data-shape=\"enter\"" : "");
    }
    // A key the map leaves out shows the name of its place; on JIS keys, as
    // printed there.
    const char *jis = m_geometry == Geometry::Jis ? jisCap(p.scancode) : nullptr;
    m_out << " data-label=\"" << asciiMarkupText(jis ? jis : capLabel(p.scancode, nullptr))
          << "\" data-at=\"";
    for (int i = 0; i < 4; ++i)
        m_out << (i ? "," : "") << std::to_string(legends.shownAt[i]);
    m_out << "\" data-width=\"" << number(p.width - 0.06) << "\"";
    m_out << " aria-label=\"" << asciiMarkupText(name) << "\">";
    static const char *const corners[] = {"bl", "tl", "br", "tr"};
    for (int i = 0; i < 4; ++i) {
        if (legends.text[i].empty())
            continue;
        m_out << "<span class=\"lg " << corners[i] << (layer[i]->flags & IsDead ? " dead" : "")
              << "\" data-level=\"" << std::to_string(i) << "\" data-t=\""
              << asciiMarkupText(legends.text[i]) << "\"></span>";
    }
    // The middle: the name of a key without legends, or what the layer held
    // gives where it is none of the four; the script fills it.
    m_out << "<span class=\"mid\" data-t=\"\"></span></button>";
}

void Page::writeKeyboard()
{
    const std::vector<KeyPlace> &layout = keyboardLayout(m_geometry);
    double width = 0;
    double height = 0;
    for (const KeyPlace &p : layout) {
        width = std::max(width, p.x + p.width);
        height = std::max(height, p.y + p.height);
    }
    // The key unit of the keyboard, for the keys below it too.
    m_out << "<section id=\"try\" aria-labelledby=\"h-try\" style=\"--w:" << number(width)
          << ";--h:" << number(height)
          << "\">\n<h2 id=\"h-try\">Try it</h2>\n"
             "<p class=\"hint\" id=\"typed-hint\">Keys count by their place, as on the device: "
             "click the typing area (or Tab to it) and type. Tab and Shift+Tab leave it; the "
             "drawn keys type when pressed.</p>\n"
             "<div id=\"typed\" class=\"box\" role=\"textbox\" aria-multiline=\"true\" "
             "aria-readonly=\"true\" tabindex=\"0\" aria-label=\"Typing area\" "
             "aria-describedby=\"typed-hint\" aria-live=\"polite\"></div>\n"
             "<div class=\"tools\"><button type=\"button\" id=\"clear\">Clear</button>"
             "<div id=\"layer\" role=\"group\" aria-label=\"Layer held\"><span>Layer: <b "
             "id=\"layer-name\">plain</b></span></div></div>\n"
             "<div class=\"scroll\" id=\"keyboard-scroll\">\n<div id=\"keyboard\" role=\"group\" "
             "aria-label=\"Keyboard\">\n";
    for (const KeyPlace &p : layout)
        writeKey(p, true);
    m_out << "\n</div>\n</div>\n";
    if (!m_extra.empty()) {
        m_out << "<div id=\"extra\" role=\"group\" aria-labelledby=\"h-extra\"><h3 "
                 "id=\"h-extra\">Keys the map uses that this shape does not draw</h3>\n";
        for (std::uint16_t s : m_extra)
            writeKey({s, 0, 0, 1, 1}, false);
        m_out << "</div>\n";
    }
    m_out
        << "<ul class=\"legend\" aria-label=\"Colours\">"
           "<li><span class=\"sw sw-dead\"></span>dead key</li>"
           "<li><span class=\"sw sw-modifier\"></span>modifier</li>"
           "<li><span class=\"sw sw-held\"></span>held or locked</li>"
           "<li><span class=\"sw sw-undefined\"></span>no mapping</li>"
           "<li><span class=\"sw sw-warned\"></span>has a note (below)</li>"
           "<li><span class=\"sw sw-pressed\"></span>pressed</li>"
           "<li><span class=\"sw sw-found\"></span>types the character searched for</li>"
           "<li><span class=\"sw sw-found-first\"></span>first key of such a way (dead or "
           "Compose)</li>"
           "<li><span class=\"sw-text shortcut\"><span>Ctrl+C</span></span> a shortcut: types "
           "nothing</li>"
           "<li><span class=\"sw-text now\">A</span> the level held</li></ul>\n"
           "</section>\n"
           "<section id=\"last\" aria-labelledby=\"h-last\"><h2 id=\"h-last\">Last key</h2>"
           "<table id=\"event\" class=\"box\"><tbody><tr><td>none yet</td></tr></tbody>"
           "</table></section>\n"
           "<section id=\"find\" aria-labelledby=\"h-find\"><h2 id=\"h-find\">Search</h2>"
           "<label for=\"search\">A character, U+XXXX or a keysym name</label> <input "
           "id=\"search\" size=\"12\" autocomplete=\"off\" spellcheck=\"false\" "
           "placeholder=\"&#xE9;, U+00E9, eacute\">"
           "<p id=\"search-status\" role=\"status\">Every way to type it is listed here and "
           "lit on the keyboard.</p><ul id=\"ways\" tabindex=\"0\" aria-label=\"Ways to type it\">"
           "</ul></section>\n";
}

void Page::writeRecordsData()
{
    const KeyboardModel &model = m_finder.model();
    const std::vector<Mapping> &records = model.records();
    // Each record the model keeps: scan code, combination, character, key
    // code, flags, special, effect, lock, press (for the waiting steps), cap
    // text.
    m_out << ",\"records\":[";
    Comma comma;
    for (const Mapping &m : records) {
        const std::uint32_t press = pagePress(m);
        m_out << comma() << "[" << m.keycode << "," << std::uint32_t{m.modifiers} << ","
              << m.unicode << "," << m.zefcode << "," << std::uint32_t{m.flags} << "," << m.special
              << "," << std::uint32_t{recordEffect(m)} << ","
              << static_cast<std::uint32_t>(lockKey(m)) << ","
              << (press == NoPress ? std::string("-1") : std::to_string(press)) << ","
              << jsonString(capText(m, m_geometry), JsonPlace::Script) << "]";
    }
    // For each key, the record a press uses for every combination and Caps
    // Lock state: the plain one, and the others where they differ.
    m_out << "],\"keys\":{";
    Comma keys;
    for (std::size_t k = 0; k < records.size();) {
        const std::uint16_t scan = records[k].keycode;
        while (k < records.size() && records[k].keycode == scan)
            ++k;
        const KeyLookup lookup = pageLookup(model, scan);
        const auto at = [&](const Mapping *m) {
            return m ? std::to_string(m - records.data()) : std::string("-1");
        };
        m_out << keys() << "\"" << std::to_string(scan) << "\":[" << at(lookup.plain) << ",{";
        Comma others;
        for (const auto &[state, m] : lookup.others)
            m_out << others() << "\"" << std::to_string(state) << "\":" << at(m);
        m_out << "}]";
    }
    m_out << "}";
}

void Page::writeTypingData()
{
    // Written as they are found: a large compose table has as many.
    m_out << ",\"after\":{";
    Comma after;
    std::uint32_t open = NoPress;
    Comma inner;
    const std::map<std::uint32_t, PageStep> fresh = pageSteps(
        m_finder.model(), [&](std::uint32_t state, std::uint32_t press, const PageStep &step) {
            if (state != open) {
                m_out << (open == NoPress ? "" : "}") << after() << "\"" << std::to_string(state)
                      << "\":{";
                open = state;
                inner = Comma();
            }
            m_out << inner() << "\"" << std::to_string(press) << "\":" << stepJson(step);
        });
    m_out << (open == NoPress ? "" : "}") << "},\"fresh\":{";
    Comma first;
    for (const auto &[press, step] : fresh)
        m_out << first() << "\"" << std::to_string(press) << "\":" << stepJson(step);
    // The modifier keys that hold each single modifier, for the layer
    // buttons; a Caps Lock key for the Caps Lock button.
    m_out << "},\"layerKeys\":{";
    const auto holding = m_finder.model().holdingKeys();
    Comma layers;
    for (std::uint32_t bit = 1; bit < 256; bit <<= 1)
        if (holding[bit] && !holding[bit]->empty()) {
            m_out << layers() << "\"" << std::to_string(bit) << "\":[";
            Comma keys;
            for (std::uint16_t key : *holding[bit])
                m_out << keys() << std::to_string(key);
            m_out << "]";
        }
    m_out << "}";
}

void Page::writeSearchData()
{
    // What the search and the compose table read, apart from what the keys
    // need, so that the page reads it when it is first used.
    //
    // The ways to type each character, as zefdump --how-to-type lists them:
    // [cut, way...], a way [kind, key...] or, for a dead key's, [1, its key
    // code, key, key]; a key the index of [scan code, combination...] in
    // wayKeys (a large compose table has many ways of few keys).
    m_out << "<script type=\"application/json\" id=\"zefmap-search\">{\"ways\":{";
    Comma chars;
    using KeyAndCombinations = std::pair<std::uint16_t, std::vector<std::uint8_t>>;
    std::map<KeyAndCombinations, std::uint32_t> keyIndex;
    std::vector<const KeyAndCombinations *> wayKeys; // in keyIndex, by index
    m_finder.forEachCharacter(MaxWaysListed, [&](std::uint16_t c, const WaysToType &found) {
        if (found.ways.empty())
            return;
        m_out << chars() << "\"" << std::to_string(c) << "\":[" << (found.cut ? "1" : "0");
        for (const WayToType &way : found.ways) {
            m_out << ",[" << std::to_string(way.kind);
            if (way.kind == WayToType::DeadKey)
                m_out << "," << way.keys[0].zefcode;
            for (const WayKey &key : way.keys) {
                const auto [at, fresh] =
                    keyIndex.emplace(KeyAndCombinations(key.keycode, key.combinations),
                                     static_cast<std::uint32_t>(wayKeys.size()));
                if (fresh)
                    wayKeys.push_back(&at->first);
                m_out << "," << at->second;
            }
            m_out << "]";
        }
        m_out << "]";
    });
    m_out << "},\"wayKeys\":[";
    Comma keys;
    for (const KeyAndCombinations *key : wayKeys) {
        m_out << keys() << "[" << key->first;
        for (std::uint8_t comb : key->second)
            m_out << "," << std::uint32_t{comb};
        m_out << "]";
    }
    // The names the search takes: each character's keysym names.
    m_out << "],\"names\":{";
    const std::vector<std::uint16_t> characters = m_finder.characters();
    const std::unordered_set<std::uint16_t> typed(characters.begin(), characters.end());
    Comma names;
    for (std::size_t i = 0; i < char_names_size; ++i) {
        const char_name_t &n = char_names[i];
        std::uint32_t code = 0;
        if (typed.count(n.value) && parseCharacterArgument(n.name, code) && code == n.value)
            m_out << names() << jsonString(n.name, JsonPlace::Script) << ":"
                  << std::uint32_t{n.value};
    }
    m_out << "},\"compose\":[";
    Comma rules;
    for (const Composing &c : m_map.tables.keycompose)
        m_out << rules() << "[" << c.first << "," << c.second << "," << c.result << "]";
    m_out << "]}</script>\n";
}

void Page::writeNamesData()
{
    // The names the page shows: of key codes (the records' and those of the
    // map's dead keys, which the ways name), of combinations and of scan
    // codes; and the effects that repeat while a key is held.
    std::set<std::uint32_t> zefcodes;
    for (const Mapping &m : m_finder.model().records())
        zefcodes.insert(m.zefcode);
    for (const Mapping &m : m_map.tables.keymap)
        if (recordEffect(m) == KeyResult::Dead)
            zefcodes.insert(m.zefcode);
    m_out << ",\"codeNames\":{";
    Comma codes;
    for (std::uint32_t z : zefcodes)
        m_out << codes() << "\"" << std::to_string(z)
              << "\":" << jsonString(keyCodeText(z), JsonPlace::Script);
    m_out << "},\"comboNames\":[";
    for (std::uint32_t c = 0; c < 256; ++c)
        m_out << (c ? "," : "")
              << jsonString(combinationName(static_cast<std::uint8_t>(c)), JsonPlace::Script);
    m_out << "],\"repeats\":[";
    Comma repeats;
    for (std::uint32_t e = KeyResult::None; e <= KeyResult::System; ++e)
        if (repeatsWhenHeld(static_cast<KeyResult::Effect>(e)))
            m_out << repeats() << std::to_string(e);
    m_out << "]";
    m_out << ",\"keyNames\":{";
    Comma keys;
    std::set<std::uint16_t> scans(m_drawn.begin(), m_drawn.end());
    for (const Mapping &m : m_finder.model().records())
        scans.insert(m.keycode);
    for (std::uint16_t s : scans) {
        const std::string text = scanCodeText(s);
        m_out << keys() << "\"" << std::to_string(s)
              << "\":" << jsonString(text.substr(text.find_first_not_of(' ')), JsonPlace::Script);
    }
    m_out << "}";
}

void Page::writeNotesData()
{
    // What zefdump --check says of the tables (kind 0), and the reader's
    // warnings (kind 1), each with the key it is about (0: none).
    m_out << ",\"notes\":[";
    Comma comma;
    checkTables(m_map.tables, [&](const Problem &p) {
        m_out << comma() << "[" << std::to_string(p.scancode) << ","
              << jsonString(p.record + ": " + (p.note ? "note: " : "") + p.message,
                            JsonPlace::Script)
              << ",0]";
    });
    for (std::size_t i = 0; i < m_warnings.size(); ++i) {
        std::string text = m_warnings[i];
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const std::uint16_t key = i < m_map.warningKeys.size() ? m_map.warningKeys[i] : 0;
        m_out << comma() << "[" << std::to_string(key) << "," << jsonString(text, JsonPlace::Script)
              << ",1]";
    }
    m_out << "],\"extra\":[";
    Comma extra;
    for (std::uint16_t s : m_extra)
        m_out << extra() << std::to_string(s);
    m_out << "]";
}

void Page::writeData()
{
    m_out << "<script type=\"application/json\" id=\"zefmap\">{\"title\":"
          << jsonString(m_title, JsonPlace::Script)
          << ",\"geometry\":" << jsonString(geometryName(m_geometry), JsonPlace::Script)
          << ",\"source\":" << (m_map.kind == SourceKind::Keymap ? "true" : "false");
    writeRecordsData();
    writeTypingData();
    writeNamesData();
    writeNotesData();
    m_out << "}</script>\n";
}

void Page::write()
{
    writeHead();
    writeKeyboard();
    m_out << "<section id=\"notes-section\" aria-labelledby=\"h-notes\"><h2 id=\"h-notes\">"
             "Notes</h2><p class=\"sub\" id=\"notes-summary\"></p><ul id=\"notes\" tabindex=\"0\" "
             "aria-labelledby=\"h-notes\"></ul>"
             "</section>\n"
             "<section id=\"rules\" aria-labelledby=\"h-rules\"><h2 id=\"h-rules\">Compose rules"
             "</h2><label for=\"rule-filter\">Filter by character, U+XXXX or keysym name</label> "
             "<input id=\"rule-filter\" size=\"12\" autocomplete=\"off\" spellcheck=\"false\">"
             "<p id=\"rule-count\" role=\"status\"></p><div class=\"scroll\"><table "
             "id=\"compose\" hidden><thead><tr><th scope=\"col\">first</th><th scope=\"col\">second"
             "</th><th scope=\"col\">result</th></tr></thead><tbody></tbody></table></div>"
             "</section>\n</main>\n";
    // What only the search and the compose table read comes after the
    // script: the keyboard types before the browser has read it.
    writeData();
    m_out << "<script>" << pageScript << "</script>\n";
    writeSearchData();
    m_out << "</body>\n</html>\n";
    m_out.flush();
}

} // namespace

std::uint32_t pagePress(const Mapping &m)
{
    const KeyResult::Effect effect = recordEffect(m);
    if (effect == KeyResult::Character)
        return m.unicode;
    if (effect != KeyResult::Dead)
        return NoPress;
    return isComposeKey(m) ? ComposePress : DeadPress + m.unicode;
}

KeyLookup pageLookup(const KeyboardModel &model, std::uint16_t scancode)
{
    KeyLookup lookup;
    lookup.plain = model.find(scancode, ModPlain);
    for (std::uint32_t combination = 0; combination < 256; ++combination)
        for (std::uint32_t caps = 0; caps < 2; ++caps) {
            const Mapping *r =
                model.recordFor(scancode, static_cast<std::uint8_t>(combination), caps != 0);
            if (r != lookup.plain)
                lookup.others.emplace_back(combination * 2 + caps, r);
        }
    return lookup;
}

const Mapping *pageRecord(const KeyLookup &lookup, std::uint8_t combination, bool capsLock)
{
    const std::uint32_t state = std::uint32_t{combination} * 2 + (capsLock ? 1 : 0);
    for (const auto &[at, m] : lookup.others)
        if (at == state)
            return m;
    return lookup.plain;
}

std::map<std::uint32_t, PageStep> pageSteps(const KeyboardModel &model,
                                            const PageStepSink &exception)
{
    PageTyping typing;
    // One record for each press: the steps depend on nothing else.
    std::map<std::uint32_t, const Mapping *> presses;
    for (const Mapping &m : model.records())
        if (const std::uint32_t press = pagePress(m); press != NoPress)
            presses.emplace(press, &m);
    for (const auto &[press, m] : presses)
        typing.fresh.emplace(press, model.stepWaiting(*m, {}));
    // What can wait: a dead key's character, any character after Compose,
    // and Compose itself.
    std::set<std::uint32_t> states;
    bool compose = false;
    for (const auto &[press, m] : presses) {
        if (press == ComposePress)
            compose = true;
        else if (press >= DeadPress && m->unicode != NoUnicode)
            states.insert(m->unicode);
    }
    // (The first characters of the rules too: a map that no key makes wait
    // for them costs a few entries.)
    for (const std::uint16_t first : model.composeFirsts())
        if (first != NoUnicode)
            states.insert(first);
    if (compose) {
        states.insert(ComposeWaiting);
        for (const auto &[press, m] : presses)
            if (press < DeadPress)
                states.insert(m->unicode);
    }
    // The presses that may differ from the default for a character waiting:
    // the second characters of its rules, space, itself, and Compose.
    const auto record = [&](std::uint32_t press) {
        const auto at = presses.find(press);
        return at == presses.end() ? nullptr : at->second;
    };
    for (const std::uint32_t state : states) {
        const Waiting before = state == ComposeWaiting
                                   ? Waiting{NoUnicode, true}
                                   : Waiting{static_cast<std::uint16_t>(state), false};
        std::vector<const Mapping *> candidates;
        if (state == ComposeWaiting) {
            for (const auto &[press, m] : presses)
                candidates.push_back(m);
        } else {
            const auto c = static_cast<std::uint16_t>(state);
            std::vector<std::uint32_t> ids{ComposePress, 0x20, c, DeadPress + c};
            for (const KeyboardModel::ComposeRule &rule : model.composeRules(c)) {
                ids.push_back(rule.second);
                ids.push_back(DeadPress + rule.second);
            }
            for (std::uint32_t id : ids)
                if (const Mapping *m = record(id))
                    candidates.push_back(m);
        }
        // In the order of the presses, each once.
        std::map<std::uint32_t, PageStep> steps;
        for (const Mapping *m : candidates) {
            const PageStep step = model.stepWaiting(*m, before);
            const std::uint32_t press = pagePress(*m);
            if (!(step == pageStep(typing, before, press)))
                steps.emplace(press, step);
        }
        for (const auto &[press, step] : steps)
            exception(state, press, step);
    }
    return std::move(typing.fresh);
}

PageTyping pageTyping(const KeyboardModel &model)
{
    PageTyping typing;
    typing.fresh =
        pageSteps(model, [&](std::uint32_t state, std::uint32_t press, const PageStep &step) {
            typing.after[state].emplace(press, step);
        });
    return typing;
}

PageStep pageStep(const PageTyping &typing, Waiting before, std::uint32_t press)
{
    const bool waits = before.composeNext || before.dead != NoUnicode;
    if (waits) {
        const auto state = typing.after.find(before.composeNext ? ComposeWaiting : before.dead);
        if (state != typing.after.end())
            if (const auto at = state->second.find(press); at != state->second.end())
                return at->second;
    }
    // By default, what waits is typed, then the press acts as with nothing
    // waiting.
    PageStep step = typing.fresh.at(press);
    if (before.dead != NoUnicode && !before.composeNext)
        step.text.insert(step.text.begin(), static_cast<char16_t>(before.dead));
    return step;
}

void writeHtml(const LoadedMap &map, const DrawingOptions &options,
               const std::vector<std::string> &warnings, const Text::Out &out)
{
    Page(map, options, warnings, out).write();
}

std::string html(const LoadedMap &map, const DrawingOptions &options,
                 const std::vector<std::string> &warnings)
{
    std::string text;
    writeHtml(map, options, warnings, [&text](std::string_view part) { text.append(part); });
    return text;
}

} // namespace ZefDump
