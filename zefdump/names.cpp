#include "names.h"

#include "deadkeys.h"
#include "keynames.h"
#include "keysyms.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

using namespace ZefKeyboardMap;

namespace ZefDump {

namespace {

// The codes that have a name in zefdump's words: the keys of a PC keyboard
// (below 128) and F13 to F24, which follow the media keys.
constexpr std::uint16_t PcKeys = 128;
// F13 to F24 follow the media keys.
constexpr std::uint16_t ScanF13 = 183;
// 183 to 194 is 12 codes, one for each entry of f13_to_f24 in pcKeyName(); the bounds and that
// array must change together.
constexpr std::uint16_t ScanF24 = 194;

// A kernel key name as keyboards print it: each word with a capital, KP and
// JP (keypad, Japanese) in capitals: "leftshift" is LeftShift, "kpjpcomma"
// KPJPComma. The words are found by the prefixes that begin the kernel's
// compound names; the rest of a name is its last word.
std::string printedKeyName(std::string_view name)
{
    if (name == "ro")
        return "RO";
    if (name == "zenkakuhankaku") // as printed on the key, which has room for one word
        return "Zenkaku";
    static constexpr std::string_view capitals[] = {"kp", "jp"};
    static constexpr std::string_view words[] = {"left",   "right",    "caps",   "num",
                                                 "scroll", "page",     "volume", "sys",
                                                 "line",   "katakana", "plus"};
    const auto capitalised = [](std::string_view word) {
        std::string out(word);
        if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
            out[0] = static_cast<char>(out[0] - 'a' + 'A');
        return out;
    };
    std::string out;
    for (;;) {
        const auto starts = [&](std::string_view word) { return name.starts_with(word); };
        if (const auto *c = std::find_if(std::begin(capitals), std::end(capitals), starts);
            c != std::end(capitals)) {
            for (const char letter : *c)
                out += static_cast<char>(letter - 'a' + 'A');
            name.remove_prefix(c->size());
        } else if (const auto *w = std::find_if(std::begin(words), std::end(words), starts);
                   w != std::end(words) && w->size() < name.size()) {
            out += capitalised(*w);
            name.remove_prefix(w->size());
        } else {
            return out + capitalised(name);
        }
    }
}

struct KeyModifierWord {
    std::uint32_t bit;
    const char *word;
};
// The order of the rows is the order of the words in keyCodeText(), so shift comes before control
// whatever the bit values are.
const KeyModifierWord key_modifier_words[] = {
    {ShiftModifier, "shift"}, {ControlModifier, "control"}, {AltModifier, "alt"},
    {MetaModifier, "meta"},   {KeypadModifier, "keypad"},
};

// The first row of the name table with this key code.
const char *symbolName(std::uint32_t zefcode)
{
    if (zefcode == KeyUnknown)
        return nullptr;
    // Several names may share a code; the scan stops at the first, so the order of symbol_map
    // decides which one is shown.
    for (std::size_t i = 0; i < symbol_map_size; ++i)
        if (symbol_map[i].zefcode == zefcode)
            return symbol_map[i].symbol;
    return nullptr;
}

// The single ASCII letters have no row: both cases resolve to the code of the
// upper-case letter, which is then that letter's name.
std::string baseName(std::uint32_t zefcode)
{
    // From the most telling name to the least: a table row, a dead key, an ASCII capital, and at
    // last the bare number, so the result is not empty for an unnamed code.
    if (const char *name = symbolName(zefcode))
        return name;
    if (const DeadKey *dead = deadKeyOfCode(zefcode))
        return dead->name;
    if (zefcode >= 'A' && zefcode <= 'Z')
        return std::string(1, static_cast<char>(zefcode));
    return hex(zefcode, 8);
}

struct Range {
    std::uint32_t first;
    std::uint32_t last;
};

template <std::size_t N> bool inRanges(const Range (&ranges)[N], std::uint32_t code)
{
    for (const Range &r : ranges)
        if (code >= r.first && code <= r.last)
            return true;
    return false;
}

// Combining marks of the scripts a keyboard layout is likely to type.
const Range combining_ranges[] = {
    {0x0300, 0x036f}, {0x0483, 0x0489}, {0x0591, 0x05bd}, {0x05bf, 0x05bf}, {0x05c1, 0x05c2},
    {0x05c4, 0x05c5}, {0x05c7, 0x05c7}, {0x0610, 0x061a}, {0x064b, 0x065f}, {0x0670, 0x0670},
    {0x06d6, 0x06dc}, {0x06df, 0x06e4}, {0x06e7, 0x06e8}, {0x06ea, 0x06ed}, {0x0900, 0x0902},
    {0x093c, 0x093c}, {0x0941, 0x0948}, {0x094d, 0x094d}, {0x0e31, 0x0e31}, {0x0e34, 0x0e3a},
    {0x0e47, 0x0e4e}, {0x1ab0, 0x1aff}, {0x1dc0, 0x1dff}, {0x20d0, 0x20ff}, {0x302a, 0x302f},
    {0x3099, 0x309a}, {0xfe00, 0xfe0f}, {0xfe20, 0xfe2f},
};

// Characters that print nothing visible: controls, blanks, format characters,
// surrogates, private use and the non-characters.
const Range invisible_ranges[] = {
    {0x0000, 0x0020}, {0x007f, 0x00a0}, {0x00ad, 0x00ad}, {0x034f, 0x034f}, {0x061c, 0x061c},
    {0x1680, 0x1680}, {0x180e, 0x180e}, {0x2000, 0x200f}, {0x2028, 0x202f}, {0x205f, 0x206f},
    {0x3000, 0x3000}, {0xd800, 0xf8ff}, {0xfeff, 0xfeff}, {0xfff9, 0xfffb}, {0xfffe, 0xffff},
};

// Ranges whose characters take two terminal columns. Some combining marks, such as U+302A and
// U+3099, lie inside them as well, so displayWidth() has to test for combining first.
const Range wide_ranges[] = {
    {0x1100, 0x115f}, {0x2e80, 0x303e}, {0x3041, 0x33ff}, {0x3400, 0x4dbf},
    {0x4e00, 0x9fff}, {0xa000, 0xa4cf}, {0xac00, 0xd7a3}, {0xf900, 0xfaff},
    {0xfe30, 0xfe4f}, {0xff00, 0xff60}, {0xffe0, 0xffe6}, {0x20000, 0x3fffd},
};

} // namespace

const char *pcKeyName(std::uint16_t scancode)
{
    static const auto names = [] {
        std::vector<std::string> names(ScanF24 + 1);
        for (std::uint16_t code = 1; code <= ScanF24; ++code)
            if (code < PcKeys || code >= ScanF13)
                if (const char *name = kernelKeyName(code))
                    names[code] = printedKeyName(name);
        return names;
    }();
    return scancode < names.size() && !names[scancode].empty() ? names[scancode].c_str() : nullptr;
}

std::string scanCodeText(std::uint16_t scancode)
{
    char number[8];
    // Padded to three places so that short codes line up: 30 gives " 30 (A)". The largest 16-bit
    // value, 65535, needs five digits and the closing zero, which fits the buffer.
    std::snprintf(number, sizeof number, "%3u", static_cast<unsigned>(scancode));
    std::string text = number;
    if (const char *name = pcKeyName(scancode))
        text.append(" (").append(name).append(")");
    return text;
}

namespace {
std::string joined(const std::vector<std::string> &words, const char *separator)
{
    std::string text;
    for (const std::string &word : words) {
        if (!text.empty())
            text += separator;
        text += word;
    }
    return text;
}
} // namespace

std::vector<std::string> flagWords(std::uint8_t flags)
{
    static const char *const names[4] = {"dead", "letter", "modifier", "system"};
    std::vector<std::string> words;
    for (int bit = 0; bit < 4; ++bit)
        if (flags & (1u << bit))
            words.emplace_back(names[bit]);
    // The upper four bits have no names and are given one by one as numbers: 0x24 yields
    // "modifier" and then hex(0x20, 2).
    for (int bit = 4; bit < 8; ++bit)
        if (flags & (1u << bit))
            words.push_back(hex(1u << bit, 2));
    return words;
}

std::string flagsText(std::uint8_t flags)
{
    if (flags == 0)
        return "-";
    return joined(flagWords(flags), "+");
}

std::string specialText(std::uint8_t flags, std::uint16_t special)
{
    const bool modifier = flags & IsModifier;
    const bool system = flags & IsSystem;
    if (modifier && !system && special != 0 && special <= 0xff)
        return combinationName(static_cast<std::uint8_t>(special));
    if (system && !modifier) {
        std::string name = systemActionName(special);
        if (!name.empty())
            return name;
    }
    if (!modifier && !system && special == 0)
        return "-";
    return hex(special, 4);
}

std::string keyCodeText(std::uint32_t zefcode)
{
    if (zefcode == KeyUnknown)
        return "unknown";
    if (const char *name = symbolName(zefcode))
        return name;

    // Keypad names include the keypad bit, so try the code with only that bit
    // first, then the bare code.
    std::uint32_t named = zefcode & ~(KeyModifierMask & ~KeypadModifier);
    // At this point named has lost its modifiers except the keypad bit. If that finds no name, the
    // bit is dropped as well and baseName() names what is left.
    const char *name = (zefcode & KeypadModifier) ? symbolName(named) : nullptr;
    if (!name)
        named = zefcode & ~KeyModifierMask;
    std::string text;
    // A word is written for a bit that the name does not cover. A name found with the keypad bit
    // in it thus gets no extra "keypad+", while a code whose bit was dropped does.
    for (const KeyModifierWord &m : key_modifier_words)
        if ((zefcode & m.bit) && !(named & m.bit))
            text.append(m.word).append("+");
    return text + (name ? std::string(name) : baseName(named));
}

std::uint32_t upperCase(std::uint32_t code)
{
    if (code >= 'a' && code <= 'z')
        return code - 0x20;
    // 0xf7 is the division sign; taking 0x20 off would make it 0xd7, the multiplication sign.
    if ((code >= 0xe0 && code <= 0xfe && code != 0xf7))
        return code - 0x20;
    if (code == 0xff)
        return 0x178;
    // Latin Extended-A: pairs of capital and small letter, the capital first,
    // except in the runs where the small letter comes first.
    if (code >= 0x100 && code <= 0x17f && code != 0x130 && code != 0x131 && code != 0x138 &&
        code != 0x149 && code != 0x17f) {
        // In most of the block the small letter is odd, so 0x101 gives 0x100; in these two runs it
        // is even, so 0x13a gives 0x139. The codes excluded above have no partner next to them:
        // 0x131 would otherwise become 0x130.
        const bool oddRun = (code >= 0x139 && code <= 0x148) || (code >= 0x179 && code <= 0x17e);
        const bool small = oddRun ? (code % 2 == 0) : (code % 2 == 1);
        return small ? code - 1 : code;
    }
    if (code >= 0x3b1 && code <= 0x3c9 && code != 0x3c2)
        return code - 0x20;
    if (code >= 0x430 && code <= 0x44f)
        return code - 0x20;
    // This row of small letters has its capitals 0x50 lower, not 0x20: 0x451 gives 0x401.
    if (code >= 0x450 && code <= 0x45f)
        return code - 0x50;
    return code;
}

std::string glyph(std::uint32_t code)
{
    // Tested before the combining marks, because U+034F is in both tables and has to come out
    // empty.
    if (code > 0x10ffff || inRanges(invisible_ranges, code))
        return {};
    // A mark alone would attach to whatever is printed before it, so it is put on a dotted circle,
    // U+25CC.
    if (inRanges(combining_ranges, code))
        return utf8(0x25cc) + utf8(code);
    return utf8(code);
}

std::string characterText(std::uint16_t unicode)
{
    if (unicode == NoUnicode)
        return "-";
    std::string text = codePointText(unicode);
    const std::string g = glyph(unicode);
    if (!g.empty())
        text.append(" ").append(g);
    return text;
}

std::size_t displayWidth(std::string_view text)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Nothing below U+0300 is combining or wide: ASCII needs no lookup.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++width;
            ++i;
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t length = decodeUtf8(text, i, code);
        // A byte that starts no valid sequence shows as one replacement
        // character.
        i += length == 0 ? 1 : length;
        if (length == 0 || code < 0x300) {
            ++width;
            continue;
        }
        // A mark takes no column of its own, so the dotted circle and mark that glyph() returns
        // measure 1 together.
        if (inRanges(combining_ranges, code))
            continue;
        width += inRanges(wide_ranges, code) ? 2 : 1;
    }
    return width;
}

} // namespace ZefDump
