// Structural checks of the two output forms, for output that nobody wrote by
// hand: converted real keymaps, random and fuzzed input. Each check reads the
// output back on its own terms and names the first thing that is wrong; it
// does not compare with an expected conversion.
#pragma once

#include "keyboardmap.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace outputcheck {

// What a check has read back, in the order of the output. Both forms end up in this one type,
// which is what lets checkBoth compare them.
struct Tables {
    std::vector<ZefKeyboardMap::Mapping> keymap;
    std::vector<ZefKeyboardMap::Composing> keycompose;
};

// Empty when every scan code is 1 to 0x2ff and the mappings are strictly
// ascending by (scan code, combination); else what is wrong.
inline std::string checkOrder(const std::vector<ZefKeyboardMap::Mapping> &keymap)
{
    for (std::size_t i = 0; i < keymap.size(); ++i) {
        const auto &m = keymap[i];
        if (m.keycode < 1 || m.keycode > ZefKeyboardMap::MaxScanCode)
            return "mapping " + std::to_string(i) + " has scan code " + std::to_string(m.keycode);
        // Comparing neighbours is enough, as the order carries over from one pair to the next. The
        // test is "less than", so two mappings with the same scan code and combination fail as
        // well.
        if (i > 0 && !(keymap[i - 1] < m))
            return "mapping " + std::to_string(i) + " (" + std::to_string(m.keycode) + ", " +
                   std::to_string(m.modifiers) + ") does not follow its predecessor";
    }
    return {};
}

// Empty when `data` is a whole zefmap: the magic, version 1, exactly
// 16 + 12 N + 6 C bytes, and mappings in order. Fills `tables` when given.
inline std::string checkZefmap(std::string_view data, Tables *tables = nullptr)
{
    using namespace ZefKeyboardMap;
    // Comes first so that the four header numbers below are read from bytes that exist.
    if (data.size() < HeaderSize)
        return "file of " + std::to_string(data.size()) + " bytes is shorter than the header";
    BigEndianReader in(reinterpret_cast<const unsigned char *>(data.data()), data.size());
    if (in.readU32() != FileMagic)
        return "wrong magic";
    if (const auto version = in.readU32(); version != FileVersion)
        return "wrong version " + std::to_string(version);
    // Kept in 64 bits so that the products below cannot wrap. In 32 bits a count of 0x40000000
    // times 12 would come out as 0, and a bare 16-byte header would pass as a complete file.
    const std::uint64_t n = in.readU32();
    const std::uint64_t c = in.readU32();
    const std::uint64_t expected = HeaderSize + MappingSize * n + ComposingSize * c;
    if (data.size() != expected)
        return "file has " + std::to_string(data.size()) + " bytes, " + std::to_string(n) +
               " mappings and " + std::to_string(c) + " compose rules make " +
               std::to_string(expected);
    Tables read;
    // Sized only after the length has matched the counts, so a damaged count cannot ask for more
    // records than the file has room for.
    read.keymap.resize(n);
    read.keycompose.resize(c);
    for (auto &m : read.keymap)
        readMapping(in, m);
    for (auto &r : read.keycompose)
        readComposing(in, r);
    if (!in.ok() || in.remaining() != 0)
        return "records do not fill the file";
    if (auto order = checkOrder(read.keymap); !order.empty())
        return order;
    // Reached only when every check has passed; after a failure the caller's tables are unchanged.
    if (tables)
        *tables = std::move(read);
    return {};
}

namespace detail {

// Makes bytes outside printable ASCII visible in a message: a line ending in a carriage return is
// shown with \x0d before the closing quote.
inline std::string quoted(std::string_view line)
{
    std::string s = "\"";
    for (const char ch : line) {
        // Without this step a byte above 0x7f could be negative, and %02x would print it with
        // leading f digits that do not fit the buffer.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7f) {
            s += ch;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        }
    }
    return s + "\"";
}

// Reads `width` lower-case hexadecimal digits after "0x" at `pos`.
inline bool hexField(std::string_view line, std::size_t &pos, int width, std::uint32_t &value)
{
    if (line.substr(pos, 2) != "0x")
        return false;
    pos += 2;
    value = 0;
    // Takes exactly `width` digits: "0x00e8" with width 4 gives 232. A digit too many is left at
    // `pos`, where the caller's next literal fails on it. After a failure `pos` and `value` may be
    // half advanced, so the caller has to give up the line.
    for (int i = 0; i < width; ++i, ++pos) {
        if (pos >= line.size())
            return false;
        const char c = line[pos];
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return false;
    }
    return true;
}

// Moves `pos` only on a match, so calls can be chained with || and each one starts where the last
// ended.
inline bool literal(std::string_view line, std::size_t &pos, std::string_view text)
{
    if (line.substr(pos, text.size()) != text)
        return false;
    pos += text.size();
    return true;
}

// "    { %3d, 0x%04x, 0x%08x, 0x%02x, 0x%02x, 0x%04x },", 52 characters.
inline bool mappingLine(std::string_view line, ZefKeyboardMap::Mapping &m)
{
    // The length test also protects the loop below, which reads positions 6 to 8 without a bounds
    // check.
    if (line.size() != 52 || !line.starts_with("    { "))
        return false;
    std::size_t pos = 6;
    std::uint32_t keycode = 0;
    bool digits = false;
    // Blanks count only before the first digit: "  2" gives 2, while "2  " is refused at its
    // second character. Three blanks run through the loop and are refused afterwards, because
    // `digits` is still false.
    for (int i = 0; i < 3; ++i, ++pos) {
        const char c = line[pos];
        if (c == ' ' && !digits) {
            continue;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            keycode = keycode * 10 + static_cast<std::uint32_t>(c - '0');
        } else {
            return false;
        }
    }
    // Left without values because the chain below stops at the first failure, so they are used
    // only once every hexField call has set its own. The calls have to stay in the order of the
    // columns.
    std::uint32_t unicode, zefcode, modifiers, flags, special;
    if (!digits || !literal(line, pos, ", ") || !hexField(line, pos, 4, unicode) ||
        !literal(line, pos, ", ") || !hexField(line, pos, 8, zefcode) ||
        !literal(line, pos, ", ") || !hexField(line, pos, 2, modifiers) ||
        !literal(line, pos, ", ") || !hexField(line, pos, 2, flags) || !literal(line, pos, ", ") ||
        !hexField(line, pos, 4, special) || !literal(line, pos, " },") || pos != line.size())
        return false;
    // The casts lose nothing: three decimal digits reach at most 999, four hexadecimal digits fill
    // 16 bits and two fill 8.
    m = {static_cast<std::uint16_t>(keycode),
         static_cast<std::uint16_t>(unicode),
         zefcode,
         static_cast<std::uint8_t>(modifiers),
         static_cast<std::uint8_t>(flags),
         static_cast<std::uint16_t>(special)};
    return true;
}

// "    { 0x%04x, 0x%04x, 0x%04x },", 31 characters.
inline bool composeLine(std::string_view line, ZefKeyboardMap::Composing &c)
{
    if (line.size() != 31)
        return false;
    std::size_t pos = 0;
    std::uint32_t first, second, result;
    if (!literal(line, pos, "    { ") || !hexField(line, pos, 4, first) ||
        !literal(line, pos, ", ") || !hexField(line, pos, 4, second) || !literal(line, pos, ", ") ||
        !hexField(line, pos, 4, result) || !literal(line, pos, " },") || pos != line.size())
        return false;
    // Each value comes from four hexadecimal digits and therefore fits 16 bits.
    c = {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(second),
         static_cast<std::uint16_t>(result)};
    return true;
}

} // namespace detail

// Empty when `text` is exactly the header's lines, every mapping line 52 and
// every compose line 31 characters, mappings in order. Fills `tables` when given.
inline std::string checkHeader(std::string_view text, Tables *tables = nullptr)
{
    // The split below relies on this: with a line feed at the very end, each search finds one, and
    // `end` is never npos.
    if (text.empty() || text.back() != '\n')
        return "text does not end with a line feed";
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        // The line is stored without its line feed and points into `text`. An extra line feed at
        // the end becomes an empty last line, which the check after "#endif" reports.
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    // Index of the next unread line, shared by both lambdas and both loops. Messages add 1, so
    // they count lines from 1.
    std::size_t at = 0;
    // Returns an empty string and steps on when the line matches. On a mismatch `at` stays where
    // it is.
    const auto expect = [&](std::string_view wanted) -> std::string {
        if (at >= lines.size())
            return "text ends before line " + std::to_string(at + 1) + ", " +
                   detail::quoted(wanted);
        if (lines[at] != wanted)
            return "line " + std::to_string(at + 1) + " is " + detail::quoted(lines[at]) +
                   ", not " + detail::quoted(wanted);
        ++at;
        return {};
    };
    // Reads lines[at] without a test, so it may be called only while `at` is inside the list, as
    // in the two loops below.
    const auto bad = [&](std::string_view what) {
        return "line " + std::to_string(at + 1) + " is no " + std::string(what) + ": " +
               detail::quoted(lines[at]);
    };

    Tables read;
    std::string problem;
    // The || chain stops at the first line that differs, and `problem` then holds the message for
    // that line.
    if (!(problem = expect("#ifndef ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H")).empty() ||
        !(problem = expect("#define ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H")).empty() ||
        !(problem = expect("")).empty() ||
        !(problem = expect("const ZefKeyboardMap::Mapping "
                           "ZefEvdevKeyboardHandler::s_keymap_default[] = {"))
             .empty())
        return problem;
    // Also ends when the text runs out; a missing "};" is then reported by the expect call that
    // follows.
    for (; at < lines.size() && lines[at] != "};"; ++at) {
        ZefKeyboardMap::Mapping m;
        if (!detail::mappingLine(lines[at], m))
            return bad("mapping line");
        read.keymap.push_back(m);
    }
    if (!(problem = expect("};")).empty() || !(problem = expect("")).empty() ||
        !(problem = expect("const ZefKeyboardMap::Composing "
                           "ZefEvdevKeyboardHandler::s_keycompose_default[] = {"))
             .empty())
        return problem;
    for (; at < lines.size() && lines[at] != "};"; ++at) {
        ZefKeyboardMap::Composing c;
        if (!detail::composeLine(lines[at], c))
            return bad("compose line");
        read.keycompose.push_back(c);
    }
    if (!(problem = expect("};")).empty() || !(problem = expect("")).empty() ||
        !(problem = expect("#endif")).empty())
        return problem;
    if (at != lines.size())
        return "text goes on after the \"#endif\" line";
    // The order is looked at only after the whole text has been read, so a malformed line is named
    // before a misplaced mapping.
    if (auto order = checkOrder(read.keymap); !order.empty())
        return order;
    if (tables)
        *tables = std::move(read);
    return {};
}

// Empty when both outputs are well formed and hold the same tables.
inline std::string checkBoth(std::string_view zefmap, std::string_view header,
                             Tables *tables = nullptr)
{
    Tables binary, text;
    if (auto problem = checkZefmap(zefmap, &binary); !problem.empty())
        return "zefmap: " + problem;
    if (auto problem = checkHeader(header, &text); !problem.empty())
        return "header: " + problem;
    // Compares element by element, so both forms must hold the same entries in the same sequence.
    // For compose rules this is the only test of their sequence, as checkOrder looks at mappings
    // alone.
    if (binary.keymap != text.keymap)
        return "the two forms hold different mappings";
    if (binary.keycompose != text.keycompose)
        return "the two forms hold different compose rules";
    if (tables)
        *tables = std::move(binary);
    return {};
}

} // namespace outputcheck
