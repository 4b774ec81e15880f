// Library part: typing (declared in keymapsource.h).

#include "keymapsource.h"

#include "charsetdecoder.h"
#include "keyboardmodel.h"
#include "keysyms.h"
#include "letterrule.h"
#include "modifiernames.h"
#include "text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <memory>
#include <unordered_map>

namespace ZefKeyboardMap {

namespace {

// Where the problems go, as they are found.
class Problems {
public:
    explicit Problems(const SourceProblemSink &sink) : m_sink(sink) {}
    void push_back(const SourceProblem &problem)
    {
        ++m_count;
        m_sink(problem);
    }
    std::size_t count() const { return m_count; }

private:
    const SourceProblemSink &m_sink;
    std::size_t m_count = 0;
};

using Text::codePointText;

// Hexadecimal digits without the 0x.
std::string digits(std::uint32_t value, int count)
{
    return Text::hex(value, count).substr(2);
}

// The words of a combination as a key line's prefix ("shift altgr"), or
// "plain".
std::string prefixWords(std::uint8_t modifiers)
{
    std::string text = combinationName(modifiers);
    std::replace(text.begin(), text.end(), '+', ' ');
    return text;
}

struct Resolution {
    std::uint16_t unicode;
    std::uint32_t zefcode;
    std::uint8_t flags;
    std::uint16_t special;
    friend bool operator==(const Resolution &, const Resolution &) = default;
};

bool resolve(std::string_view token, Resolution &r)
{
    return resolveKeysym(token, r.unicode, r.zefcode, r.flags, r.special);
}

bool resolvesTo(const std::string &token, const Resolution &wanted)
{
    Resolution r{};
    return resolve(token, r) && r == wanted;
}

// Single-byte character sets the compose characters can be written in, each
// with the byte of every character it holds. Latin-1, the set every file
// starts with, comes first: it holds U+0001 to U+00FF as their own bytes,
// and the others are made (through the C library's conversions) only for a
// map with a rule beyond it.
struct Charset {
    std::string name;
    std::unordered_map<std::uint16_t, unsigned char> bytes; // empty for Latin-1
    bool latin1 = false;

    bool holds(std::uint16_t c) const { return latin1 ? c >= 1 && c <= 0xff : bytes.count(c) != 0; }
    unsigned char byte(std::uint16_t c) const
    {
        return latin1 ? static_cast<unsigned char>(c) : bytes.at(c);
    }
};

Charset latin1Set()
{
    Charset latin1{"iso-8859-1", {}, true};
    return latin1;
}

// Latin-1 alone.
const std::vector<Charset> &latin1Charsets()
{
    static const std::vector<Charset> sets{latin1Set()};
    return sets;
}

// Latin-1 and every other set, in the order they are tried.
const std::vector<Charset> &allCharsets()
{
    static const std::vector<Charset> sets = [] {
        std::vector<Charset> made{latin1Set()};
        for (const char *name :
             {"iso-8859-15", "iso-8859-2", "iso-8859-3",  "iso-8859-4",  "iso-8859-5",
              "iso-8859-7",  "iso-8859-9", "iso-8859-10", "iso-8859-13", "iso-8859-14",
              "iso-8859-16", "iso-8859-6", "iso-8859-8",  "iso-8859-11", "koi8-r",
              "koi8-u",      "cp1250",     "cp1251",      "cp1252",      "cp1253",
              "cp1254",      "cp1255",     "cp1256",      "cp1257",      "cp866",
              "koi8-t",      "pt154",      "armscii-8",   "georgian-ps", "tis-620",
              "viscii",      "cp1133"}) {
            CharsetDecoder decoder{std::string_view(name)};
            if (!decoder.isValid())
                continue;
            // Each byte alone is a character of a single-byte set: one
            // decoder serves for all of them.
            Charset set{name, {}};
            for (unsigned b = 1; b < 256; ++b) {
                const std::u16string unit = decoder.decode(std::string(1, static_cast<char>(b)));
                if (unit.size() == 1 && unit[0] != 0xfffd)
                    set.bytes.try_emplace(unit[0], static_cast<unsigned char>(b));
            }
            made.push_back(std::move(set));
        }
        return made;
    }();
    return sets;
}

bool holdsAll(const Charset &set, const Composing &c)
{
    return set.holds(c.first) && set.holds(c.second) && set.holds(c.result);
}

// A compose character as a token: quoted when it is printable ASCII, else its
// byte in the character set as a number.
std::string composeToken(const Charset &set, std::uint16_t c, bool &numbered)
{
    if (c == '\'')
        return "'\\''";
    if (c > 0x20 && c < 0x7f)
        return std::string("'") + static_cast<char>(c) + "'";
    numbered = true;
    return std::to_string(set.byte(c));
}

// A compose character outside every single-byte set: quoted when it is
// printable ASCII, else U+XXXX; empty when that token gives another character.
std::string codePointToken(std::uint16_t c, bool &numbered)
{
    if (c > 0x20 && c < 0x7f)
        return c == '\'' ? "'\\''" : std::string("'") + static_cast<char>(c) + "'";
    numbered = true;
    std::string token = "U+" + digits(c, 4);
    Resolution r{};
    return resolve(token, r) && r.unicode == c ? token : std::string();
}

std::string glyph(std::uint16_t c)
{
    if (c <= 0x20 || c == 0x7f || (c >= 0x80 && c <= 0xa0) || (c >= 0xd800 && c <= 0xdfff))
        return codePointText(c);
    return toUtf8(std::u16string(1, static_cast<char16_t>(c)));
}

std::string mappingName(std::size_t index, const Mapping &m)
{
    return "mapping " + std::to_string(index) + " (scan code " + std::to_string(m.keycode) + ", " +
           combinationName(m.modifiers) + ")";
}

std::string recordText(const Mapping &m)
{
    return "unicode " + codePointText(m.unicode) + ", key code " + Text::hex(m.zefcode, 8) +
           ", flags " + Text::hex(m.flags, 2) + ", special " + Text::hex(m.special, 4);
}

// Which of the sixteen records of the one-symbol line of a letter (which
// marks the letter for Caps Lock) the key has as that line stores them (bit m for combination m); 0
// when the plain record is no letter or a combination of the sixteen is missing, which the line
// would add.
unsigned letterExpansion(const Mapping *const *combos)
{
    const Mapping *plain = combos[0];
    // The line marks a letter for Caps Lock, however it is written.
    if (!plain || !isAsciiLetter(plain->unicode) || plain->special != 0 ||
        !(plain->flags & IsLetter))
        return 0;
    unsigned matching = 0;
    for (std::uint8_t m = 0; m < 16; ++m) {
        if (!combos[m])
            return 0;
        if (*combos[m] ==
            letterRule(plain->keycode, plain->unicode, plain->zefcode, plain->flags, m))
            matching |= 1u << m;
    }
    return matching;
}

std::string padded(const std::string &token)
{
    constexpr std::size_t Width = 16;
    return token.size() >= Width ? token + " " : token + std::string(Width + 1 - token.size(), ' ');
}

std::string keycodeText(std::uint16_t keycode)
{
    std::string number = std::to_string(keycode);
    return std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number;
}

} // namespace

std::string symbolFor(const Mapping &record)
{
    const Resolution wanted{record.unicode, record.zefcode, record.flags, record.special};
    // A record that types nothing and has no key code (a letter's too):
    // VoidSymbol resolves
    // to it, but a line stores nothing for VoidSymbol, so no line makes it.
    if (record.unicode == NoUnicode && record.zefcode == KeyUnknown && record.special == 0 &&
        (record.flags & ~IsLetter) == 0)
        return {};
    const bool letter = record.flags & IsLetter;
    const auto unmarked = static_cast<std::uint8_t>(record.flags & ~IsLetter);
    std::string_view prefix, name;
    if (spellKeysym(record.unicode, record.zefcode, unmarked, record.special, prefix, name)) {
        std::string token = (letter ? "+" : "") + std::string(prefix) + std::string(name);
        if (resolvesTo(token, wanted))
            return token;
    }
    std::string token = (letter ? "+U+" : "U+") + digits(record.unicode, 4);
    if (resolvesTo(token, wanted))
        return token;
    // A dead key that keeps a Latin-1 accent as its character: kbd's number
    // of the second dead-key type.
    if ((record.flags & IsDead) && record.unicode <= 0xff) {
        token = "0x0d" + digits(record.unicode, 2);
        if (resolvesTo(token, wanted))
            return token;
    }
    return {};
}

namespace {

// The records a source can make, in the converter's order, each with its
// place in the map.
struct SourceRecords {
    std::vector<Mapping> records;
    std::vector<std::size_t> indices;
    std::array<bool, 256> used{}; // the combinations they use
};

// The records in range, each once; one out of order is moved to its place.
SourceRecords sourceRecords(const std::vector<Mapping> &keymap, Problems &problems)
{
    // The positions of the records in range, each against the one before it
    // (4 bytes a record, for a long table out of order).
    std::vector<std::uint32_t> in;
    in.reserve(keymap.size());
    std::array<bool, 256> used{};
    for (std::size_t k = 0; k < keymap.size(); ++k) {
        const Mapping &m = keymap[k];
        if (m.keycode < 1 || m.keycode > MaxScanCode) {
            problems.push_back({SourceProblem::MappingLeftOut, k,
                                mappingName(k, m) + ": scan code outside 1 to " +
                                    std::to_string(MaxScanCode) + ", left out"});
            continue;
        }
        if (!in.empty() && !(keymap[in.back()] < m)) {
            const bool same = !(m < keymap[in.back()]);
            problems.push_back(
                {same ? SourceProblem::MappingLeftOut : SourceProblem::MappingMoved, k,
                 mappingName(k, m) +
                     (same ? ": same scan code and combination as " +
                                 mappingName(in.back(), keymap[in.back()]) + ", left out"
                           : ": out of order, written in its place")});
            if (same)
                continue;
        }
        in.push_back(static_cast<std::uint32_t>(k));
        used[m.modifiers] = true;
    }
    // Out-of-order records go where the converter puts them; of two with the
    // same place, the first stays.
    std::stable_sort(in.begin(), in.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keymap[a] < keymap[b]; });
    SourceRecords sorted;
    sorted.used = used;
    for (const std::uint32_t k : in) {
        if (!sorted.records.empty() && !(sorted.records.back() < keymap[k])) {
            problems.push_back({SourceProblem::MappingLeftOut, k,
                                mappingName(k, keymap[k]) + ": same scan code and combination as " +
                                    mappingName(sorted.indices.back(), sorted.records.back()) +
                                    ", left out"});
            continue;
        }
        sorted.records.push_back(keymap[k]);
        sorted.indices.push_back(k);
    }
    if (sorted.records.empty())
        problems.push_back({SourceProblem::NoMapping, 0,
                            "no mapping the converter can read back: a keymap source needs at "
                            "least one key definition"});
    return sorted;
}

// The keymaps line: every combination used, in ascending order, ranges
// joined; `column` becomes each one's column (-1 for the others).
std::string keymapsLine(const std::array<bool, 256> &used, std::array<int, 256> &column)
{
    column.fill(-1);
    std::string line;
    int columns = 0;
    for (unsigned c = 0; c < 256; ++c) {
        if (!used[c])
            continue;
        column[c] = columns++;
        if (c > 0 && used[c - 1])
            continue; // inside a range already written
        unsigned end = c;
        while (end + 1 < 256 && used[end + 1])
            ++end;
        if (!line.empty())
            line += ',';
        line += std::to_string(c);
        if (end > c)
            line += '-' + std::to_string(end);
    }
    return "keymaps " + (line.empty() ? std::string("0") : line) + "\n";
}

// The lines of one scan code at a time.
class ScanCodeLines {
public:
    ScanCodeLines(const SourceRecords &in, const std::array<int, 256> &column, Problems &problems)
        : m_in(in), m_column(column), m_problems(problems)
    {
    }

    // The lines of the records `first` to `last` (one scan code's).
    std::string lines(std::size_t first, std::size_t last);

private:
    struct Present {
        int column;
        std::uint8_t modifiers;
        std::string token;
    };

    bool letterLine(std::uint16_t keycode, std::string &lines);
    void presentRecords(std::size_t first, std::size_t last);
    std::size_t keycodeLine(std::uint16_t keycode, bool expanded, std::string &lines) const;
    void prefixedLines(std::uint16_t keycode, std::size_t from, bool expanded,
                       std::string &lines) const;

    const SourceRecords &m_in;
    const std::array<int, 256> &m_column;
    Problems &m_problems;
    std::array<const Mapping *, 256> m_combos{};
    std::vector<Present> m_present;
};

std::string ScanCodeLines::lines(std::size_t first, std::size_t last)
{
    const std::uint16_t keycode = m_in.records[first].keycode;
    m_combos.fill(nullptr);
    for (std::size_t k = first; k < last; ++k)
        m_combos[m_in.records[k].modifiers] = &m_in.records[k];
    std::string lines;
    const bool expanded = letterLine(keycode, lines);
    presentRecords(first, last);
    const std::size_t inLine = keycodeLine(keycode, expanded, lines);
    prefixedLines(keycode, inLine, expanded, lines);
    return lines;
}

// A letter's one-symbol line, when it makes most of the key: the
// combinations it makes are taken off the key; those it makes otherwise
// follow on lines of their own, so each needs a symbol.
bool ScanCodeLines::letterLine(std::uint16_t keycode, std::string &lines)
{
    const unsigned matching = letterExpansion(m_combos.data());
    if (std::popcount(matching) < 8)
        return false;
    for (std::uint8_t m = 0; m < 16; ++m)
        if (!(matching & (1u << m)) && symbolFor(*m_combos[m]).empty())
            return false;
    std::string token = symbolFor(*m_combos[0]);
    // The bare letter: its line marks it for Caps Lock all the same.
    if (token.size() == 2 && token[0] == '+' && isLetterToken(token.substr(1)))
        token.erase(0, 1);
    if (token.empty())
        return false;
    lines += "keycode " + keycodeText(keycode) + " = " + token + "\n";
    for (std::uint8_t m = 0; m < 16; ++m)
        if (matching & (1u << m))
            m_combos[m] = nullptr;
    return true;
}

// The records left, each with its token, in the order of their columns;
// those without one are named.
void ScanCodeLines::presentRecords(std::size_t first, std::size_t last)
{
    m_present.clear();
    for (std::size_t k = first; k < last; ++k) {
        const Mapping &m = m_in.records[k];
        if (!m_combos[m.modifiers])
            continue;
        std::string token = symbolFor(m);
        if (token.empty()) {
            m_problems.push_back({SourceProblem::MappingLeftOut, m_in.indices[k],
                                  mappingName(m_in.indices[k], m) + ": no symbol gives " +
                                      recordText(m) + ", left out"});
            continue;
        }
        m_present.push_back({m_column[m.modifiers], m.modifiers, std::move(token)});
    }
}

// A keycode line holds the columns up to the last one that leaves at most
// half of its symbols VoidSymbol (none after a letter's line, nor for a
// single record); how many records it holds.
std::size_t ScanCodeLines::keycodeLine(std::uint16_t keycode, bool expanded,
                                       std::string &lines) const
{
    std::size_t inLine = 0;
    if (!expanded)
        for (std::size_t k = 1; k < m_present.size(); ++k)
            if (m_present[k].column + 1 <= 2 * static_cast<int>(k + 1))
                inLine = k + 1;
    if (inLine <= 1)
        return 0;
    std::string line = "keycode " + keycodeText(keycode) + " =";
    int next = 0;
    for (std::size_t k = 0; k < inLine; ++k) {
        for (; next < m_present[k].column; ++next)
            line += " " + padded("VoidSymbol");
        line += ' ';
        line += k + 1 == inLine ? m_present[k].token : padded(m_present[k].token);
        ++next;
    }
    lines += line + "\n";
    return inLine;
}

// The records after the keycode line, each on a line with modifier words.
void ScanCodeLines::prefixedLines(std::uint16_t keycode, std::size_t from, bool expanded,
                                  std::string &lines) const
{
    for (std::size_t k = from; k < m_present.size(); ++k) {
        const Present &p = m_present[k];
        // A lone symbol without prefix words is stored for plain, unless it
        // is a letter, which stands for the whole key.
        if (m_present.size() == 1 && !expanded && p.modifiers == ModPlain &&
            !isAsciiLetter(m_combos[ModPlain]->unicode))
            lines += "keycode " + keycodeText(keycode) + " = " + p.token + "\n";
        else
            lines += prefixWords(p.modifiers) + " keycode " + keycodeText(keycode) + " = " +
                     p.token + "\n";
    }
}

// Compose rules in their order, each in the first character set that holds
// its three characters, the one in force kept while it serves.
void writeComposeRules(const std::vector<Composing> &keycompose, const Text::Out &out,
                       Problems &problems)
{
    const std::vector<Charset> *sets = &latin1Charsets();
    std::size_t current = 0;
    for (std::size_t k = 0; k < keycompose.size(); ++k) {
        const Composing &c = keycompose[k];
        const auto name = [&] {
            return "compose rule " + std::to_string(k) + " (" + codePointText(c.first) + " " +
                   codePointText(c.second) + " -> " + codePointText(c.result) + ")";
        };
        if (c.first == 0 || c.second == 0 || c.result == 0 || c.first == NoUnicode ||
            c.second == NoUnicode || c.result == NoUnicode) {
            problems.push_back({SourceProblem::RuleLeftOut, k,
                                name() + ": a character U+0000 or U+FFFF, which no compose "
                                         "line gives, left out"});
            continue;
        }
        // A rule whose characters no single set holds gives those beyond
        // ASCII by their code points, which no charset line changes.
        const Charset *set = &(*sets)[current];
        if (!holdsAll(*set, c)) {
            sets = &allCharsets();
            std::size_t s = 0;
            while (s < sets->size() && !holdsAll((*sets)[s], c))
                ++s;
            if (s < sets->size()) {
                current = s;
                set = &(*sets)[current];
                out("charset \"" + set->name + "\"\n");
            } else {
                set = nullptr;
            }
        }
        bool numbered = false;
        const auto token = [&](std::uint16_t u) {
            return set ? composeToken(*set, u, numbered) : codePointToken(u, numbered);
        };
        if (!set &&
            (token(c.first).empty() || token(c.second).empty() || token(c.result).empty())) {
            problems.push_back({SourceProblem::RuleLeftOut, k,
                                name() + ": no single-byte character set holds all three "
                                         "characters and no code point gives one, left out"});
            continue;
        }
        std::string line =
            "compose " + token(c.first) + " " + token(c.second) + " to " + token(c.result);
        if (numbered)
            line += "  # " + glyph(c.first) + " " + glyph(c.second) + " -> " + glyph(c.result);
        out(line + "\n");
    }
}

} // namespace

std::size_t writeKeymapSource(const std::vector<Mapping> &keymap,
                              const std::vector<Composing> &keycompose, const Text::Out &out,
                              const SourceProblemSink &problem)
{
    Problems problems(problem);
    const SourceRecords in = sourceRecords(keymap, problems);
    std::array<int, 256> column{};
    out(keymapsLine(in.used, column));
    ScanCodeLines scanCodes(in, column, problems);
    for (std::size_t first = 0; first < in.records.size();) {
        std::size_t last = first;
        while (last < in.records.size() && in.records[last].keycode == in.records[first].keycode)
            ++last;
        out(scanCodes.lines(first, last));
        first = last;
    }
    writeComposeRules(keycompose, out, problems);
    return problems.count();
}

std::vector<SourceProblem> writeKeymapSource(const std::vector<Mapping> &keymap,
                                             const std::vector<Composing> &keycompose,
                                             const Text::Out &out)
{
    std::vector<SourceProblem> problems;
    writeKeymapSource(keymap, keycompose, out,
                      [&problems](const SourceProblem &p) { problems.push_back(p); });
    return problems;
}

} // namespace ZefKeyboardMap
