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

struct ResolutionHash {
    std::size_t operator()(const Resolution &r) const
    {
        const std::uint64_t key =
            std::uint64_t{r.zefcode} << 32 | std::uint64_t{r.unicode} << 16 | r.special;
        return std::hash<std::uint64_t>{}(key ^ (std::uint64_t{r.flags} << 61));
    }
};

bool resolve(std::string_view token, Resolution &r)
{
    return resolveKeysym(token, r.unicode, r.zefcode, r.flags, r.special);
}

// Every name of the vocabulary, with and without modifier prefixes, by what
// it resolves to; the first name found for a resolution is kept, so that the
// plainest spelling wins.
class SymbolIndex {
public:
    SymbolIndex()
    {
        std::vector<std::string> bases;
        for (char c = 'a'; c <= 'z'; ++c)
            bases.emplace_back(1, c);
        for (char c = 'A'; c <= 'Z'; ++c)
            bases.emplace_back(1, c);
        for (std::size_t i = 0; i < symbol_map_size; ++i)
            if (symbol_map[i].zefcode != KeyUnknown)
                bases.emplace_back(symbol_map[i].symbol);
        for (int n = 1; n <= 128; ++n)
            bases.push_back("Console_" + std::to_string(n));
        for (const char *name : {"Decr_Console", "Incr_Console", "Boot", "ZefZap"})
            bases.emplace_back(name);
        for (const std::string &base : bases)
            add(base);
        for (std::size_t i = 0; i < symbol_synonyms_size; ++i)
            add(symbol_synonyms[i].from);
        // Modifier prefixes, the usual spelling of each bit first; the others
        // serve where the usual one makes a synonym (Alt_R stands for AltGr,
        // so the letter R with the alt bit is written Meta_R).
        static const char *const shifts[] = {"", "Shift_", "ShiftL_", "ShiftR_"};
        static const char *const controls[] = {"", "Control_", "CtrlL_", "CtrlR_"};
        static const char *const alts[] = {"", "Alt_", "Meta_", "AltGr_"};
        for (const char *shift : shifts)
            for (const char *alt : alts)
                for (const char *control : controls) {
                    const std::string prefix = std::string(shift) + control + alt;
                    if (prefix.empty())
                        continue;
                    for (const std::string &base : bases)
                        add(prefix + base);
                }
    }

    const std::string *find(const Resolution &r) const
    {
        const auto at = m_names.find(r);
        return at == m_names.end() ? nullptr : &at->second;
    }

private:
    void add(const std::string &token)
    {
        Resolution r{};
        if (resolve(token, r))
            m_names.try_emplace(r, token);
    }

    std::unordered_map<Resolution, std::string, ResolutionHash> m_names;
};

const SymbolIndex &symbolIndex()
{
    static const SymbolIndex index;
    return index;
}

bool resolvesTo(const std::string &token, const Resolution &wanted)
{
    Resolution r{};
    return resolve(token, r) && r == wanted;
}

// Single-byte character sets the compose characters can be written in, each
// with the byte of every character it holds. Latin-1, the set every file
// starts with, comes first.
struct Charset {
    std::string name;
    std::unordered_map<std::uint16_t, unsigned char> bytes;
};

const std::vector<Charset> &charsets()
{
    static const std::vector<Charset> sets = [] {
        std::vector<Charset> made;
        Charset latin1{"iso-8859-1", {}};
        for (unsigned b = 1; b < 256; ++b)
            latin1.bytes.emplace(static_cast<std::uint16_t>(b), static_cast<unsigned char>(b));
        made.push_back(std::move(latin1));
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
    return set.bytes.count(c.first) && set.bytes.count(c.second) && set.bytes.count(c.result);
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
    return std::to_string(set.bytes.at(c));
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
    const bool letter = record.flags & IsLetter;
    Resolution unmarked = wanted;
    unmarked.flags = static_cast<std::uint8_t>(record.flags & ~IsLetter);
    if (const std::string *name = symbolIndex().find(unmarked)) {
        std::string token = letter ? "+" + *name : *name;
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

std::vector<SourceProblem> writeKeymapSource(const std::vector<Mapping> &keymap,
                                             const std::vector<Composing> &keycompose,
                                             const Text::Out &out)
{
    std::vector<SourceProblem> problems;

    // The records a source can make: in range, in order, each once.
    std::vector<Mapping> records;
    std::vector<std::size_t> indices; // the place of each in the map
    records.reserve(keymap.size());
    std::array<bool, 256> used{};
    for (std::size_t k = 0; k < keymap.size(); ++k) {
        const Mapping &m = keymap[k];
        if (m.keycode < 1 || m.keycode > MaxScanCode) {
            problems.push_back({SourceProblem::MappingLeftOut, k,
                                mappingName(k, m) + ": scan code outside 1 to " +
                                    std::to_string(MaxScanCode) + ", left out"});
            continue;
        }
        if (!records.empty() && !(records.back() < m)) {
            const bool same = !(m < records.back());
            problems.push_back(
                {same ? SourceProblem::MappingLeftOut : SourceProblem::MappingMoved, k,
                 mappingName(k, m) +
                     (same ? ": same scan code and combination as " +
                                 mappingName(indices.back(), records.back()) + ", left out"
                           : ": out of order, written in its place")});
            if (same)
                continue;
        }
        records.push_back(m);
        indices.push_back(k);
        used[m.modifiers] = true;
    }
    // Out-of-order records go where the converter puts them.
    std::vector<std::size_t> order(records.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return records[a] < records[b]; });
    {
        std::vector<Mapping> sorted;
        std::vector<std::size_t> sortedIndices;
        sorted.reserve(records.size());
        for (std::size_t i : order) {
            if (!sorted.empty() && !(sorted.back() < records[i])) {
                problems.push_back(
                    {SourceProblem::MappingLeftOut, indices[i],
                     mappingName(indices[i], records[i]) + ": same scan code and combination as " +
                         mappingName(sortedIndices.back(), sorted.back()) + ", left out"});
                continue;
            }
            sorted.push_back(records[i]);
            sortedIndices.push_back(indices[i]);
        }
        records.swap(sorted);
        indices.swap(sortedIndices);
    }
    if (records.empty())
        problems.push_back({SourceProblem::NoMapping, 0,
                            "no mapping the converter can read back: a keymap source needs at "
                            "least one key definition"});

    // The columns: every combination the map uses, in ascending order.
    std::array<int, 256> column{};
    column.fill(-1);
    std::string keymapsLine;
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
        if (!keymapsLine.empty())
            keymapsLine += ',';
        keymapsLine += std::to_string(c);
        if (end > c)
            keymapsLine += '-' + std::to_string(end);
    }
    if (keymapsLine.empty())
        keymapsLine = "0";
    out("keymaps " + keymapsLine + "\n");

    // One scan code at a time.
    std::array<const Mapping *, 256> combos{};
    struct Present {
        int column;
        std::uint8_t modifiers;
        std::string token;
    };
    std::vector<Present> present;
    for (std::size_t first = 0; first < records.size();) {
        const std::uint16_t keycode = records[first].keycode;
        std::size_t last = first;
        while (last < records.size() && records[last].keycode == keycode)
            ++last;
        combos.fill(nullptr);
        for (std::size_t k = first; k < last; ++k)
            combos[records[k].modifiers] = &records[k];

        std::string lines;
        // A letter's one-symbol line, when it makes most of the key; the
        // combinations it makes otherwise follow on lines of their own.
        bool expanded = false;
        // The combinations the line makes otherwise must be made again by
        // lines of their own, so each needs a symbol.
        const auto remade = [&](unsigned matching) {
            for (std::uint8_t m = 0; m < 16; ++m)
                if (!(matching & (1u << m)) && symbolFor(*combos[m]).empty())
                    return false;
            return true;
        };
        if (const unsigned matching = letterExpansion(combos.data());
            std::popcount(matching) >= 8 && remade(matching)) {
            std::string token = symbolFor(*combos[0]);
            // The bare letter: its line marks it for Caps Lock all the same.
            if (token.size() == 2 && token[0] == '+' && isLetterToken(token.substr(1)))
                token.erase(0, 1);
            if (!token.empty()) {
                lines += "keycode " + keycodeText(keycode) + " = " + token + "\n";
                for (std::uint8_t m = 0; m < 16; ++m)
                    if (matching & (1u << m))
                        combos[m] = nullptr;
                expanded = true;
            }
        }
        // The records left, each with its token, in the order of their
        // columns; those without one are named.
        present.clear();
        for (std::size_t k = first; k < last; ++k) {
            const Mapping &m = records[k];
            if (!combos[m.modifiers])
                continue;
            std::string token = symbolFor(m);
            if (token.empty()) {
                problems.push_back({SourceProblem::MappingLeftOut, indices[k],
                                    mappingName(indices[k], m) + ": no symbol gives " +
                                        recordText(m) + ", left out"});
                continue;
            }
            present.push_back({column[m.modifiers], m.modifiers, std::move(token)});
        }
        // A keycode line holds the columns up to the last one that leaves at
        // most half of its symbols VoidSymbol; the records after it, and all
        // of them after a letter's line, get lines with modifier words.
        std::size_t inLine = 0;
        if (!expanded)
            for (std::size_t k = 1; k < present.size(); ++k)
                if (present[k].column + 1 <= 2 * static_cast<int>(k + 1))
                    inLine = k + 1;
        if (inLine > 1) {
            std::string line = "keycode " + keycodeText(keycode) + " =";
            int next = 0;
            for (std::size_t k = 0; k < inLine; ++k) {
                for (; next < present[k].column; ++next)
                    line += " " + padded("VoidSymbol");
                line += ' ';
                line += k + 1 == inLine ? present[k].token : padded(present[k].token);
                ++next;
            }
            lines += line + "\n";
        } else {
            inLine = 0;
        }
        for (std::size_t k = inLine; k < present.size(); ++k) {
            const Present &p = present[k];
            // A lone symbol without prefix words is stored for plain, unless
            // it is a letter, which stands for the whole key.
            if (present.size() == 1 && !expanded && p.modifiers == ModPlain &&
                !isAsciiLetter(combos[ModPlain]->unicode))
                lines += "keycode " + keycodeText(keycode) + " = " + p.token + "\n";
            else
                lines += prefixWords(p.modifiers) + " keycode " + keycodeText(keycode) + " = " +
                         p.token + "\n";
        }
        out(lines);
        first = last;
    }

    // Compose rules in their order, each in the first character set that
    // holds its three characters, the one in force kept while it serves.
    const std::vector<Charset> &sets = charsets();
    std::size_t current = 0;
    for (std::size_t k = 0; k < keycompose.size(); ++k) {
        const Composing &c = keycompose[k];
        const std::string name = "compose rule " + std::to_string(k) + " (" +
                                 codePointText(c.first) + " " + codePointText(c.second) + " -> " +
                                 codePointText(c.result) + ")";
        if (c.first == 0 || c.second == 0 || c.result == 0 || c.first == NoUnicode ||
            c.second == NoUnicode || c.result == NoUnicode) {
            problems.push_back({SourceProblem::RuleLeftOut, k,
                                name + ": a character U+0000 or U+FFFF, which no compose "
                                       "line gives, left out"});
            continue;
        }
        // A rule whose characters no single set holds gives those beyond
        // ASCII by their code points, which no charset line changes.
        const Charset *set = &sets[current];
        if (!holdsAll(*set, c)) {
            std::size_t s = 0;
            while (s < sets.size() && !holdsAll(sets[s], c))
                ++s;
            if (s < sets.size()) {
                current = s;
                set = &sets[current];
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
                                name + ": no single-byte character set holds all three "
                                       "characters and no code point gives one, left out"});
            continue;
        }
        std::string line =
            "compose " + token(c.first) + " " + token(c.second) + " to " + token(c.result);
        if (numbered)
            line += "  # " + glyph(c.first) + " " + glyph(c.second) + " -> " + glyph(c.result);
        out(line + "\n");
    }
    return problems;
}

} // namespace ZefKeyboardMap
