/*
 * Answers how a character can be typed with a map, as text. An argument is first turned into a
 * code point, a WayFinder then looks up the ways, and each is written as one line below a heading.
 * Output goes through a callback, which the string version uses to collect the parts.
 */
#include "howtotype.h"

#include "keysyms.h"
#include "names.h"

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

std::string wayKeyText(const WayKey &key)
{
    const std::string scan = scanCodeText(key.keycode);
    // The scan code text may be padded on the left, which would leave a gap within a sentence.
    std::string text = "key " + scan.substr(scan.find_first_not_of(' ')) + " with ";
    for (std::size_t i = 0; i < key.combinations.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += combinationName(key.combinations[i]);
    }
    return text;
}

} // namespace

std::string wayText(const WayToType &way)
{
    // The kind tells how many keys are filled in: one, two for a dead key, three for a compose
    // sequence.
    switch (way.kind) {
    case WayToType::Key:
        return wayKeyText(way.keys[0]);
    case WayToType::DeadKey:
        return "dead " + wayKeyText(way.keys[0]) + " (" + keyCodeText(way.keys[0].zefcode) +
               "), then " + wayKeyText(way.keys[1]);
    case WayToType::ComposeKey:
        return "compose " + wayKeyText(way.keys[0]) + ", then " + wayKeyText(way.keys[1]) +
               ", then " + wayKeyText(way.keys[2]);
    }
    return {};
}

std::string howToTypeHeading(std::uint32_t code)
{
    std::string heading = codePointText(code);
    const std::string g = glyph(code);
    if (!g.empty())
        heading += " " + g;
    return heading;
}

// Tries U+ notation, then a single character, then a keysym name. Text that begins with U+ and has
// more after it is never tried as the others.
bool parseCharacterArgument(std::string_view text, std::uint32_t &code)
{
    if (text.size() > 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+') {
        const std::string_view digits = text.substr(2);
        // Six hex digits also keep the value well within 32 bits.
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
            // For U+e9: 14, then 14 * 16 + 9 = 233.
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        if (value > 0x10ffff)
            return false;
        code = value;
        return true;
    }
    // One whole UTF-8 sequence.
    if (!text.empty() && decodeUtf8(text, 0, code) == text.size())
        return true;
    // A keysym name of a character (not of a dead key, whose character is
    // the accent's stand-in).
    std::uint16_t unicode = NoUnicode;
    std::uint32_t zefcode = 0;
    std::uint8_t flags = 0;
    std::uint16_t special = 0;
    if (text.size() < 2 || !resolveKeysym(text, unicode, zefcode, flags, special) ||
        unicode == NoUnicode || (flags & (IsDead | IsModifier | IsSystem)))
        return false;
    code = unicode;
    return true;
}

void writeHowToType(const WayFinder &finder, std::uint32_t code, const Text::Out &out)
{
    const std::string heading = howToTypeHeading(code);
    const WaysToType found = finder.find(code, MaxWaysListed);
    if (found.ways.empty()) {
        out(heading + ": no way to type it with this map\n");
        return;
    }
    out(heading + ":\n");
    for (const WayToType &way : found.ways)
        out("  " + wayText(way) + "\n");
    // The finder stopped at the limit, so the list must not pass for complete.
    if (found.cut)
        out("  (more ways not listed: at most " + std::to_string(MaxWaysListed) + " are)\n");
}

// Builds a finder on each call; for many characters of one map, make one finder and use the
// overload above.
void writeHowToType(const KeyboardTables &tables, std::uint32_t code, const Text::Out &out)
{
    writeHowToType(WayFinder(tables.keymap, tables.keycompose), code, out);
}

std::string howToType(const KeyboardTables &tables, std::uint32_t code)
{
    std::string text;
    writeHowToType(tables, code, [&text](std::string_view part) { text.append(part); });
    return text;
}

} // namespace ZefDump
