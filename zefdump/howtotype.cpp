#include "howtotype.h"

#include "names.h"

#include <vector>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

bool isShortcut(const Mapping &m)
{
    return m.zefcode != KeyUnknown && (m.zefcode & (ControlModifier | AltModifier | MetaModifier));
}

// The combinations of one scan code that do the same thing.
struct KeyWay {
    std::uint16_t keycode;
    std::uint32_t zefcode;
    std::vector<std::uint8_t> combinations;
};

enum class Role {
    Typing,   // a key that types the character: no dead key
    DeadKey,  // the first key of a sequence: dead keys only
    SecondKey // the second key of a sequence: either
};

// Mappings that give `unicode` in the role, grouped by scan code (and, for dead
// keys, by key code, so that each group has one keysym name). Table order is
// kept.
std::vector<KeyWay> keysFor(const KeyboardTables &tables, std::uint32_t unicode, Role role)
{
    const bool dead = role == Role::DeadKey;
    std::vector<KeyWay> ways;
    for (const Mapping &m : tables.keymap) {
        if (m.unicode != unicode || isShortcut(m))
            continue;
        if (role == Role::DeadKey && !(m.flags & IsDead))
            continue;
        if (role == Role::Typing && (m.flags & IsDead))
            continue;
        bool added = false;
        for (KeyWay &way : ways) {
            if (way.keycode == m.keycode && (!dead || way.zefcode == m.zefcode)) {
                way.combinations.push_back(m.modifiers);
                added = true;
                break;
            }
        }
        if (!added)
            ways.push_back({m.keycode, m.zefcode, {m.modifiers}});
    }
    return ways;
}

std::string keyText(const KeyWay &way)
{
    const std::string scan = scanCodeText(way.keycode);
    std::string text = "key " + scan.substr(scan.find_first_not_of(' ')) + " with ";
    for (std::size_t i = 0; i < way.combinations.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += combinationName(way.combinations[i]);
    }
    return text;
}

} // namespace

bool parseCharacterArgument(std::string_view text, std::uint32_t &code)
{
    if (text.size() > 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+') {
        const std::string_view digits = text.substr(2);
        if (digits.size() > 6)
            return false;
        std::uint32_t value = 0;
        for (char c : digits) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        if (value > 0x10ffff)
            return false;
        code = value;
        return true;
    }

    // One whole UTF-8 sequence.
    if (text.empty())
        return false;
    const auto b = static_cast<unsigned char>(text[0]);
    std::size_t length;
    std::uint32_t value;
    if (b < 0x80) {
        length = 1;
        value = b;
    } else if (b >= 0xc2 && b <= 0xdf) {
        length = 2;
        value = b & 0x1f;
    } else if (b >= 0xe0 && b <= 0xef) {
        length = 3;
        value = b & 0x0f;
    } else if (b >= 0xf0 && b <= 0xf4) {
        length = 4;
        value = b & 0x07;
    } else {
        return false;
    }
    if (text.size() != length)
        return false;
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xc0) != 0x80)
            return false;
        value = (value << 6) | (c & 0x3f);
    }
    if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) ||
        (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
        return false;
    code = value;
    return true;
}

std::string howToType(const KeyboardTables &tables, std::uint32_t code)
{
    std::string heading = codePointText(code);
    const std::string g = glyph(code);
    if (!g.empty())
        heading += " " + g;

    std::vector<std::string> lines;
    if (code < NoUnicode) {
        for (const KeyWay &way : keysFor(tables, code, Role::Typing))
            lines.push_back(keyText(way));
        for (const Composing &rule : tables.keycompose) {
            if (rule.result != code)
                continue;
            const std::vector<KeyWay> seconds = keysFor(tables, rule.second, Role::SecondKey);
            for (const KeyWay &dead : keysFor(tables, rule.first, Role::DeadKey))
                for (const KeyWay &second : seconds)
                    lines.push_back("dead " + keyText(dead) + " (" + keyCodeText(dead.zefcode) +
                                    "), then " + keyText(second));
        }
    }

    if (lines.empty())
        return heading + ": no way to type it with this map\n";
    std::string out = heading + ":\n";
    for (const std::string &line : lines)
        out += "  " + line + "\n";
    return out;
}

} // namespace ZefDump
