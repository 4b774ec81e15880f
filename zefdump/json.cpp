#include "json.h"

#include "names.h"

#include <cstdio>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

void appendEscape(std::string &out, std::uint32_t unit)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", unit);
    out += text;
}

// C0 controls, DEL and C1 controls: written as escapes, so that no JSON
// written to a terminal or a log controls it.
bool isControl(std::uint32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// One UTF-16 code unit as a JSON string; a lone surrogate, which UTF-8 cannot
// carry, is written as an escape.
std::string characterString(std::uint16_t unicode)
{
    std::string out = "\"";
    if (unicode == '"' || unicode == '\\') {
        out += '\\';
        out += static_cast<char>(unicode);
    } else if (isControl(unicode) || (unicode >= 0xd800 && unicode <= 0xdfff)) {
        appendEscape(out, unicode);
    } else {
        out += utf8(unicode);
    }
    return out + "\"";
}

// NoUnicode becomes a bare null, not a quoted string, so a script can tell a missing character
// from a real one.
std::string character(std::uint16_t unicode)
{
    return unicode == NoUnicode ? "null" : characterString(unicode);
}

std::string unicodeNumber(std::uint16_t unicode)
{
    return unicode == NoUnicode ? "null" : std::to_string(unicode);
}

std::string stringList(const std::vector<std::string> &words)
{
    std::string out = "[";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += jsonString(words[i]);
    }
    return out + "]";
}

std::string mappingObject(const Mapping &m)
{
    // The result may be a null pointer, so it is tested below before jsonString sees it; a
    // string_view cannot be made from null.
    const char *key = pcKeyName(m.keycode);
    const std::string special = specialText(m.flags, m.special);
    std::string out = "{";
    out += "\"scan_code\": " + std::to_string(m.keycode);
    out += ", \"key\": " + (key ? jsonString(key) : std::string("null"));
    out += ", \"modifiers\": " + std::to_string(m.modifiers);
    out += ", \"combination\": " + jsonString(combinationName(m.modifiers));
    out += ", \"unicode\": " + unicodeNumber(m.unicode);
    out += ", \"character\": " + character(m.unicode);
    out += ", \"zefcode\": " + std::to_string(m.zefcode);
    out += ", \"key_code\": " + jsonString(keyCodeText(m.zefcode));
    out += ", \"flags\": " + std::to_string(m.flags);
    out += ", \"flag_names\": " + stringList(flagWords(m.flags));
    out += ", \"special\": " + std::to_string(m.special);
    // A lone "-" from specialText is the listing's blank cell, so it is turned into null here; the
    // raw number is still written beside it.
    out += ", \"special_name\": " + (special == "-" ? std::string("null") : jsonString(special));
    return out + "}";
}

// Unlike a mapping, a rule has no null fields: all three units are written as a number and a
// string, whatever their value.
std::string composeObject(const Composing &c)
{
    std::string out = "{";
    out += "\"first\": " + std::to_string(c.first);
    out += ", \"first_character\": " + characterString(c.first);
    out += ", \"second\": " + std::to_string(c.second);
    out += ", \"second_character\": " + characterString(c.second);
    out += ", \"result\": " + std::to_string(c.result);
    out += ", \"result_character\": " + characterString(c.result);
    return out + "}";
}

} // namespace

std::string jsonString(std::string_view text, JsonPlace place)
{
    const bool script = place == JsonPlace::Script;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0;
        const std::size_t length = decodeUtf8(text, i, code);
        if (length == 0) {
            if (script)
                appendEscape(out, 0xfffd);
            else
                out += utf8(0xfffd);
            ++i;
            continue;
        }
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (isControl(code) || (script && (b == '<' || b == '>' || b == '&'))) {
            appendEscape(out, code);
        } else if (script && code >= 0x80) {
            // (As UTF-16, a character beyond the BMP as its two halves.)
            if (code >= 0x10000) {
                appendEscape(out, 0xd800 + ((code - 0x10000) >> 10));
                appendEscape(out, 0xdc00 + ((code - 0x10000) & 0x3ff));
            } else {
                appendEscape(out, code);
            }
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out + "\"";
}

void writeJson(const LoadedMap &map, const Text::Out &out)
{
    std::string head = "{\n";
    head += "  \"file\": " + jsonString(map.name) + ",\n";
    head += "  \"kind\": ";
    head += map.kind == SourceKind::Zefmap ? "\"zefmap\"" : "\"keymap\"";
    head += ",\n  \"mappings\": [";
    out(head);
    const auto &keymap = map.tables.keymap;
    for (std::size_t i = 0; i < keymap.size(); ++i)
        out((i > 0 ? ",\n    " : "\n    ") + mappingObject(keymap[i]));
    out(keymap.empty() ? "],\n" : "\n  ],\n");
    out("  \"compose_rules\": [");
    const auto &rules = map.tables.keycompose;
    for (std::size_t i = 0; i < rules.size(); ++i)
        out((i > 0 ? ",\n    " : "\n    ") + composeObject(rules[i]));
    out(rules.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

std::string json(const LoadedMap &map)
{
    std::string text;
    writeJson(map, [&text](std::string_view part) { text.append(part); });
    return text;
}

} // namespace ZefDump
