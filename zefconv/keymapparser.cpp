#include "keymapparser.h"

#include "outputfile.h"
#include "paths.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace ZefKeyboardMap;

namespace {

// Deeper include chains are refused; a sound keymap tree nests two or three levels.
constexpr std::size_t MaxIncludeDepth = 64;
// Included files read in one run, at most. Every copy found is read, and a file
// named without a directory finds its includes twice (its own directory is the
// working directory), so without a bound a chain of includes could make the
// run read 2 to the power of its depth files.
constexpr std::size_t MaxIncludeReads = 4096;

// The cache of resolved symbol tokens: open addressing over a power of two of
// slots, filled at most half, so that a lookup nearly always ends at its
// first slot.
constexpr unsigned SymbolSlotBits = 12;
constexpr std::size_t SymbolSlots = std::size_t{1} << SymbolSlotBits;
constexpr std::size_t MaxCachedSymbols = SymbolSlots / 2;
constexpr std::size_t CachedSymbolBytes = 16;

constexpr std::int32_t KeymapColumns = 257; // combinations 0 to 256 without a keymaps line

constexpr const char *WarnKeymapsNoArgument = "keymaps with more than one argument";
constexpr const char *WarnKeymapsRange = "keymaps has an invalid range";
constexpr const char *WarnKeycodeRange = "keycode out of range [0..0x2ff]";
constexpr const char *WarnUnknownPrefix = "unknown modifier prefix for keycode";
constexpr const char *WarnModifiersAndSymbols = "line has modifiers, but more than one keycode";
constexpr const char *WarnSymbol = "symbol could not be parsed: ";
constexpr const char *WarnNoColumn = "more symbols than keymaps columns";
constexpr const char *WarnIncludeArguments = "include doesn't have exactly one argument";
constexpr const char *WarnIncludeParse = "could not parse keymap include";
constexpr const char *WarnIncludeMissing = "could not locate keymap include";
constexpr const char *WarnIncludeCycle = "keymap include is already being read";
constexpr const char *WarnIncludeDepth = "keymap include nesting too deep";
constexpr const char *WarnIncludeReads = "too many keymap includes read";
constexpr const char *WarnReadError = "could not read the rest of the keymap file";
constexpr const char *WarnComposeShape = "non-standard compose line";
constexpr const char *WarnComposeFirst = "could not parse first compose symbol";
constexpr const char *WarnComposeSecond = "could not parse second compose symbol";
constexpr const char *WarnComposeResult = "could not parse resulting compose symbol";
constexpr const char *WarnCharsetArguments = "codec doesn't have exactly one argument";
constexpr const char *WarnCharset = "could not parse codec definition";

// Blanks are the bytes that are white space when taken as Latin-1 characters.
constexpr auto blank_bytes = [] {
    std::array<bool, 256> blank{};
    for (unsigned c = 0x09; c <= 0x0d; ++c)
        blank[c] = true;
    blank[0x20] = blank[0x85] = blank[0xa0] = true;
    return blank;
}();

constexpr bool isBlank(unsigned char c)
{
    return blank_bytes[c];
}

// Bit i is set when byte i of the `size` bytes at `p` (at most 64) is a blank;
// in `special`, when it is '#' or a double quote.
std::uint64_t blankMask(const char *p, std::size_t size, std::uint64_t &special)
{
    std::uint64_t mask = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i nine = _mm_set1_epi8(0x09), four = _mm_set1_epi8(0x04);
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i nel = _mm_set1_epi8(static_cast<char>(0x85));
    const __m128i nbsp = _mm_set1_epi8(static_cast<char>(0xa0));
    const __m128i hash = _mm_set1_epi8('#'), quote = _mm_set1_epi8('"');
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i control = _mm_sub_epi8(v, nine); // 0 to 4 for 0x09 to 0x0d
        const __m128i blank =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(control, four), control),
                                      _mm_cmpeq_epi8(v, space)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, nel), _mm_cmpeq_epi8(v, nbsp)));
        const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, hash), _mm_cmpeq_epi8(v, quote));
        mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(blank))} << i;
        special |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(marks))} << i;
    }
#endif
    for (; i < size; ++i) {
        mask |= std::uint64_t{isBlank(static_cast<unsigned char>(p[i]))} << i;
        special |= std::uint64_t{p[i] == '#' || p[i] == '"'} << i;
    }
    return mask;
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A signed decimal number: an optional sign and digits, nothing else. Anything
// else, and a value outside the signed 32-bit range, reads as 0.
std::int32_t readNumber(std::string_view s)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == s.size())
        return 0;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i]))
            return 0;
        value = value * 10 + (s[i] - '0');
        if (value > std::int64_t{INT32_MAX} + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return 0;
    return static_cast<std::int32_t>(value);
}

// An unsigned decimal number: an optional '+' and digits; otherwise, or beyond
// the unsigned 32-bit range, 0.
std::uint32_t readUnsigned(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && s[i] == '+')
        ++i;
    if (i == s.size())
        return 0;
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i]))
            return 0;
        value = value * 10 + static_cast<std::uint64_t>(s[i] - '0');
        if (value > UINT32_MAX)
            return 0;
    }
    return static_cast<std::uint32_t>(value);
}

constexpr bool isLetter(std::uint16_t unicode)
{
    return (unicode >= 0x41 && unicode <= 0x5a) || (unicode >= 0x61 && unicode <= 0x7a);
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void writeToStandardError(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

struct KeymapParser::FileState {
    explicit FileState(InputFile &f) : file(f) { keymaps.fill(1); }

    InputFile &file;
    // The line being handled, in the file's buffer or in `spill`.
    std::string_view line;
    std::string spill;
    // A line continued with backslashes, joined.
    std::string joined;
    // The number of the line being handled (of its first line, when joined).
    std::int32_t lineno = 0;
    // The keymap column list, which is always in ascending order, kept as how
    // often each combination 0 to 256 stands in it. A keymaps line of millions
    // of ranges then costs no more memory than a short one.
    std::array<std::uint64_t, KeymapColumns> keymaps;
    // The first entries of that list, at most FlatColumns of them, reduced to
    // 8 bits: what a key definition line takes, column by column.
    std::vector<std::uint8_t> columns;
    CharsetDecoder codec;
};

namespace {

// Walks the entries of a keymap column list from the first on.
class ColumnCursor {
public:
    explicit ColumnCursor(const std::array<std::uint64_t, KeymapColumns> &count) : m_count(count) {}

    // The next entry; false when the list has no more.
    bool next(std::int32_t &column)
    {
        while (m_value < KeymapColumns && m_taken == m_count[m_value]) {
            ++m_value;
            m_taken = 0;
        }
        if (m_value == KeymapColumns)
            return false;
        ++m_taken;
        column = m_value;
        return true;
    }

private:
    const std::array<std::uint64_t, KeymapColumns> &m_count;
    std::int32_t m_value = 0;
    std::uint64_t m_taken = 0;
};

// Lines with more symbols than this take their later columns from a cursor.
constexpr std::size_t FlatColumns = 4096;

void flattenColumns(const std::array<std::uint64_t, KeymapColumns> &keymaps,
                    std::vector<std::uint8_t> &columns)
{
    columns.clear();
    ColumnCursor cursor(keymaps);
    std::int32_t column;
    while (columns.size() < FlatColumns && cursor.next(column))
        columns.push_back(static_cast<std::uint8_t>(column));
}

} // namespace

KeymapParser::KeymapParser() : KeymapParser(writeToStandardError) {}

KeymapParser::KeymapParser(DiagnosticLog log)
    : m_table(static_cast<Mapping *>(std::calloc(TableRows * 256, sizeof(Mapping)))),
      m_row_count(std::make_unique<std::uint16_t[]>(TableRows)), m_row_ready(TableRows),
      m_symbols(std::make_unique<CachedSymbol[]>(SymbolSlots)), m_log(std::move(log))
{
}

KeymapParser::~KeymapParser() = default;

bool KeymapParser::parseKmap(InputFile &file)
{
    FileState state(file);
    flattenColumns(state.keymaps, state.columns);
    Tokens tokens;
    m_reading.push_back(file.identity());

    std::int32_t lines = 0; // lines read so far; a joined line counts each of its own
    while (!file.atEnd() && !file.error()) {
        if (m_plain_paths) {
            if (!file.readLine(state.spill))
                break;
            state.line = state.spill;
        } else if (!file.readLine(state.line, state.spill)) {
            break;
        }
        if (lines < INT32_MAX)
            ++lines;
        // Warnings of a joined line carry the number of its first line.
        state.lineno = lines;
        joinContinuedLines(state, lines);
        if (m_plain_paths)
            tokenizePlain(state.line, tokens);
        else
            tokenize(state.line, tokens);
        if (tokens.list.empty())
            continue;

        const std::string_view first = tokens.list.front();
        if (first == "keymaps") {
            parseKeymapsLine(state, tokens);
        } else if (first == "alt_is_meta") {
            // Nothing to do: the keyboard handler has no separate Meta state.
        } else if (first == "include") {
            parseIncludeLine(state, tokens);
        } else if (first == "charset") {
            parseCharsetLine(state, tokens);
        } else if (first == "strings") {
            // Function key strings are not part of a zefmap.
        } else if (first == "compose") {
            parseComposeLine(state, tokens);
        } else if (!parseKeyLine(state, tokens)) {
            break;
        }
    }

    // A failed read is not the end of the file: what was not read is lost.
    if (file.error())
        warning(state, WarnReadError);
    m_reading.pop_back();
    sortKeymap();
    return mappingCount() != 0;
}

namespace {

// Where the tokenizer stands after some bytes of a line: in a quoted run, in
// a comment, or at a place where the next byte may start a token.
struct LineScan {
    bool quoted = false;
    bool comment = false;
    bool separator = true;
};

void scanLine(std::string_view bytes, LineScan &scan)
{
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (!scan.quoted && scan.separator && c == '#') {
            scan.comment = true;
            return;
        }
        if (!scan.quoted && scan.separator && c == '"')
            scan.quoted = true;
        else if (scan.quoted && c == '"')
            scan.quoted = false;
        else
            scan.separator = !scan.quoted && isBlank(c);
    }
}

// `line` without its line end (a line feed, or a carriage return and a line feed).
std::string_view withoutLineEnd(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(line.ends_with("\r\n") ? 2 : 1);
    return line;
}

// Whether `body`, a line without its line end that `scan` has reached, goes on
// in the next line: its last byte is a backslash outside a quoted run and a
// comment. The scan then stands after that backslash, taken as a blank.
bool continues(std::string_view body, LineScan &scan)
{
    if (!body.ends_with('\\'))
        return false;
    scanLine(body.substr(0, body.size() - 1), scan);
    scan.separator = true;
    return !scan.quoted && !scan.comment;
}

} // namespace

void KeymapParser::joinContinuedLines(FileState &state, std::int32_t &lines)
{
    LineScan scan;
    std::string_view body = withoutLineEnd(state.line);
    if (!body.ends_with('\\') || !continues(body, scan))
        return;
    // The backslash and the line end count as one blank.
    state.joined.assign(body.substr(0, body.size() - 1));
    state.joined += ' ';
    std::string_view next;
    while (!state.file.atEnd() && !state.file.error() && state.file.readLine(next, state.spill)) {
        if (lines < INT32_MAX)
            ++lines;
        body = withoutLineEnd(next);
        if (!continues(body, scan)) {
            state.joined.append(next);
            break;
        }
        state.joined.append(body.substr(0, body.size() - 1));
        state.joined += ' ';
    }
    state.line = state.joined;
}

void KeymapParser::tokenize(std::string_view line, Tokens &tokens)
{
    // A token that does not open with a double quote is the run of non-blank
    // bytes that starts it, its quotes and '#' bytes ordinary ones: such tokens
    // are taken as views of the line itself. They are found 64 bytes at a time
    // from masks of where the runs of non-blank bytes start and end. At the
    // first run that opens with '#' or a quote the byte-wise rules take over
    // for the rest of the line.
    tokens.list.clear();
    tokens.copied = false;
    const char *const data = line.data();
    const std::size_t size = line.size();
    bool open = false;       // a token goes on from an earlier chunk
    std::size_t start = 0;   // where that token starts
    std::uint64_t carry = 0; // the last byte of the earlier chunk was no blank

    // The runs of this chunk, in order, onto `out`: at most 32 start in it,
    // and an open token ends at its first end.
    constexpr std::size_t ChunkTokens = 33;
    const auto take = [&](std::string_view *out, std::size_t base, std::uint64_t starts,
                          std::uint64_t ends) {
        if (open && ends) {
            const auto stop = base + static_cast<std::size_t>(std::countr_zero(ends));
            *out++ = {data + start, stop - start};
            ends &= ends - 1;
            open = false;
        }
        while (starts) {
            const auto from = base + static_cast<std::size_t>(std::countr_zero(starts));
            starts &= starts - 1;
            if (!ends) {
                open = true; // the run goes on in the next chunk
                start = from;
                break;
            }
            const auto stop = base + static_cast<std::size_t>(std::countr_zero(ends));
            *out++ = {data + from, stop - from};
            ends &= ends - 1;
        }
        tokens.list.commit(out);
    };

    for (std::size_t base = 0; base < size; base += 64) {
        const std::size_t chunk = std::min<std::size_t>(64, size - base);
        std::uint64_t special = 0;
        std::uint64_t blanks = blankMask(data + base, chunk, special);
        if (chunk < 64)
            blanks |= ~std::uint64_t{0} << chunk; // the end of the line ends a token
        const std::uint64_t bytes = ~blanks;
        const std::uint64_t before = bytes << 1 | carry; // the byte before is no blank
        const std::uint64_t starts = bytes & ~before;
        const std::uint64_t ends = blanks & before;
        carry = bytes >> 63;
        std::string_view *const out = tokens.list.room(ChunkTokens);
        if (const std::uint64_t marked = starts & special) {
            const std::uint64_t earlier = (marked & (0 - marked)) - 1;
            take(out, base, starts & earlier, ends & earlier);
            const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(marked));
            if (data[at] == '"')
                appendTokens(line.substr(at), tokens);
            return; // '#' opens a comment
        }
        take(out, base, starts, ends);
    }
    if (open)
        tokens.list.push_back({data + start, size - start});
}

void KeymapParser::TokenList::grow(std::size_t n)
{
    const std::size_t capacity = std::max(m_capacity * 2, m_size + std::max<std::size_t>(n, 64));
    auto data = std::make_unique_for_overwrite<std::string_view[]>(capacity);
    std::copy(begin(), end(), data.get());
    m_data = std::move(data);
    m_capacity = capacity;
}

void KeymapParser::tokenizePlain(std::string_view line, Tokens &tokens)
{
    tokens.list.clear();
    tokens.copied = false;
    appendTokens(line, tokens);
}

void KeymapParser::appendTokens(std::string_view line, Tokens &tokens)
{
    // Dropping quotes only ever shortens a line, so its length is enough room,
    // and sizing the storage first keeps the views valid.
    if (tokens.storage.size() < line.size())
        tokens.storage.resize(line.size());
    char *const out = tokens.storage.data();
    tokens.copied = true;

    bool quoted = false;
    bool separator = true;
    std::size_t written = 0;
    std::size_t start = 0;
    for (const char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if (!quoted && separator && c == '#')
            break;
        if (!quoted && separator && c == '"') {
            quoted = true;
        } else if (quoted && c == '"') {
            quoted = false;
        } else if (quoted || !isBlank(c)) {
            out[written++] = ch;
            separator = false;
        } else {
            separator = true;
            if (written > start) {
                tokens.list.push_back({out + start, written - start});
                start = written;
            }
        }
    }
    if (written > start)
        tokens.list.push_back({out + start, written - start});
}

void KeymapParser::parseKeymapsLine(FileState &state, const Tokens &tokens)
{
    state.keymaps.fill(0);
    state.columns.clear();
    if (tokens.list.size() < 2) {
        warning(state, WarnKeymapsNoArgument);
        return;
    }

    // Each range adds one at its start and takes one off after its end; the
    // running sum is then how often each combination stands in the list.
    std::array<std::int64_t, KeymapColumns + 1> delta{};

    std::string_view rest = tokens.list[1];
    for (;;) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);

        const auto dash = item.find('-');
        std::int32_t end, start;
        if (dash == std::string_view::npos) {
            start = end = readNumber(item);
        } else {
            end = readNumber(item.substr(dash + 1));
            start = dash > 0 ? readNumber(item.substr(0, dash)) : end;
        }
        if (start > end || start < 0 || end > KeymapColumns - 1) {
            warning(state, WarnKeymapsRange);
        } else {
            ++delta[static_cast<std::size_t>(start)];
            --delta[static_cast<std::size_t>(end) + 1];
        }

        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    std::int64_t count = 0;
    for (std::size_t v = 0; v < state.keymaps.size(); ++v) {
        count += delta[v];
        state.keymaps[v] = static_cast<std::uint64_t>(count);
    }
    flattenColumns(state.keymaps, state.columns);
}

namespace {

// Sixteen bytes of ones, then sixteen zero bytes: the sixteen bytes from
// 16 - n on keep the first n bytes of a word pair, whatever the byte order.
constexpr unsigned char keep_bytes[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                          0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// The pieces of the cache lookup are forced inline: the reader's loop over a
// line's symbols depends on them being part of it.
[[gnu::always_inline]] inline std::uint64_t loadWord(const void *p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

[[gnu::always_inline]] inline std::size_t symbolSlot(std::uint64_t low, std::uint64_t high)
{
    const std::uint64_t mixed = (low * 0x9E3779B97F4A7C15u) ^ (high * 0xC2B2AE3D27D4EB4Fu);
    return static_cast<std::size_t>(mixed >> (64 - SymbolSlotBits));
}

// The token's bytes as the cache keeps them, and the slot where its lookup
// starts. `readable` is how many bytes from the token's start on may be read.
struct SymbolKey {
    std::uint64_t low, high;
    std::size_t slot;
};

[[gnu::always_inline]] inline SymbolKey symbolKey(std::string_view symbol, std::size_t readable)
{
    const std::size_t n = symbol.size();
    std::uint64_t low, high;
    if (readable >= CachedSymbolBytes) {
        low = loadWord(symbol.data()) & loadWord(keep_bytes + 16 - n);
        high = loadWord(symbol.data() + 8) & loadWord(keep_bytes + 24 - n);
    } else {
        unsigned char bytes[CachedSymbolBytes] = {};
        std::memcpy(bytes, symbol.data(), n);
        low = loadWord(bytes);
        high = loadWord(bytes + 8);
    }
    return {low, high, symbolSlot(low, high)};
}

// The cached entry of a token of 1 to 16 bytes, or nullptr; `key.slot` is
// then the free slot where it belongs.
template <typename Cached>
[[gnu::always_inline]] inline const Cached *findCached(const Cached *cache, std::size_t n,
                                                       SymbolKey &key)
{
    for (;; key.slot = (key.slot + 1) & (SymbolSlots - 1)) {
        const Cached &cached = cache[key.slot];
        if ((cached.low == key.low) & (cached.high == key.high) & (cached.size == n))
            return &cached;
        if (cached.size == 0)
            return nullptr;
    }
}

} // namespace

const KeymapParser::CachedSymbol &KeymapParser::resolveUncached(std::string_view symbol,
                                                                std::uint64_t low,
                                                                std::uint64_t high,
                                                                std::size_t slot)
{
    CachedSymbol resolved;
    resolved.low = low;
    resolved.high = high;
    resolved.size = static_cast<std::uint8_t>(symbol.size());
    if (!parseSymbol(symbol, resolved.unicode, resolved.zefcode, resolved.flags, resolved.special))
        resolved.outcome = Outcome::Refuse;
    else if (resolved.zefcode == KeyUnknown && resolved.unicode == NoUnicode)
        resolved.outcome = Outcome::Skip;
    else
        resolved.outcome = Outcome::Store;
    if (slot < SymbolSlots && m_symbols_used < MaxCachedSymbols) {
        ++m_symbols_used;
        return m_symbols[slot] = resolved;
    }
    return m_uncached = resolved;
}

[[gnu::always_inline]] inline const KeymapParser::CachedSymbol *
KeymapParser::resolveCached(const CachedSymbol *cache, std::string_view symbol,
                            std::size_t readable)
{
    if (symbol.size() > CachedSymbolBytes) [[unlikely]]
        return &resolveUncached(symbol, 0, 0, SymbolSlots);
    SymbolKey key = symbolKey(symbol, readable);
    if (const CachedSymbol *r = findCached(cache, symbol.size(), key)) [[likely]]
        return r;
    return &resolveUncached(symbol, key.low, key.high, key.slot);
}

const KeymapParser::CachedSymbol &KeymapParser::resolveSymbol(std::string_view symbol,
                                                              std::size_t readable)
{
    return *resolveCached(m_symbols.get(), symbol, readable);
}

bool KeymapParser::parseKeyLine(FileState &state, const Tokens &tokens)
{
    const auto &tok = tokens.list;
    const auto count = static_cast<std::ptrdiff_t>(tok.size());
    const auto it = std::find(tok.begin(), tok.end(), "keycode");
    const std::ptrdiff_t kcpos = it - tok.begin();
    if (it == tok.end() || kcpos >= count - 3 || tok[kcpos + 2] != "=")
        return true; // not a key definition; passed over silently

    // Reduced to 16 bits: 65566 is scan code 30, -1 is out of range.
    const auto keycode = static_cast<std::uint16_t>(readNumber(tok[kcpos + 1]));
    if (keycode == 0 || keycode > MaxScanCode) {
        warning(state, WarnKeycodeRange);
        return false;
    }

    const bool line_modifiers = kcpos > 0;
    std::uint8_t modifiers = 0;
    for (std::ptrdiff_t i = 0; i < kcpos; ++i) {
        std::uint8_t modifier = 0;
        if (parseModifier(tok[i], modifier))
            modifiers |= modifier;
        else
            warning(state, WarnUnknownPrefix);
    }

    const std::ptrdiff_t kccount = count - kcpos - 3;
    if (line_modifiers && kccount > 1) {
        warning(state, WarnModifiersAndSymbols);
        return false;
    }

    // The columns come from the flat list, and past its end from a cursor
    // that starts where the flat list ends.
    // (The plain paths take them all from the cursor.)
    const std::size_t flat = m_plain_paths ? 0 : state.columns.size();
    std::ptrdiff_t i = 0;
    if (!line_modifiers && kccount > 1 && !tokens.copied && !m_plain_paths && m_table) {
        // The common line: symbols in the columns of the flat list, each
        // resolved through the cache, straight into the scan code's slots.
        // What the loop needs is held in locals: its stores into the table
        // could otherwise be taken to change the reader's members.
        if (!m_row_ready[keycode])
            prepareRow(keycode);
        Mapping *const slots = &m_table[std::size_t{keycode} * 256];
        const CachedSymbol *const cache = m_symbols.get();
        const std::uint8_t *const line_columns = state.columns.data();
        const char *const line_end = state.line.data() + state.line.size();
        const std::string_view *const symbols = tok.data() + kcpos + 3;
        const auto fast = std::min(kccount, static_cast<std::ptrdiff_t>(flat));
        std::size_t added = 0;
        bool refused = false;
        for (; i < fast; ++i) {
            const std::string_view symbol = symbols[i];
            const CachedSymbol *const r =
                resolveCached(cache, symbol, static_cast<std::size_t>(line_end - symbol.data()));
            if (r->outcome != Outcome::Store) {
                if (r->outcome == Outcome::Skip)
                    continue;
                refused = true;
                break;
            }
            const std::uint8_t column = line_columns[i];
            Mapping &m = slots[column];
            added += m.keycode == 0;
            m.keycode = keycode;
            m.unicode = r->unicode;
            m.zefcode = r->zefcode;
            m.modifiers = column;
            m.flags = r->flags;
            m.special = r->special;
        }
        m_table_count += added;
        m_row_count[keycode] = static_cast<std::uint16_t>(m_row_count[keycode] + added);
        m_keymap_current = false;
        if (refused) {
            warning(state, WarnSymbol, symbols[i]);
            return true;
        }
    }
    ColumnCursor columns(state.keymaps);
    for (; i < kccount; ++i) {
        if (!line_modifiers) {
            const auto at = static_cast<std::size_t>(i);
            if (at < flat) {
                modifiers = state.columns[at];
            } else {
                std::int32_t column = 0;
                if (at == flat)
                    for (std::size_t skip = 0; skip < at && columns.next(column); ++skip) {
                    }
                if (!columns.next(column)) {
                    warning(state, WarnNoColumn);
                    break;
                }
                modifiers = static_cast<std::uint8_t>(column);
            }
        }

        const std::string_view symbol = tok[kcpos + 3 + i];
        std::uint16_t unicode, special;
        std::uint32_t zefcode;
        std::uint8_t flags;
        if (!parseSymbol(symbol, unicode, zefcode, flags, special)) {
            warning(state, WarnSymbol, symbol);
            break;
        }
        if (zefcode == KeyUnknown && unicode == NoUnicode)
            continue;

        if (line_modifiers || kccount != 1) {
            updateMapping(keycode, modifiers, unicode, zefcode, flags, special);
        } else if (!isLetter(unicode)) {
            updateMapping(keycode, ModPlain, unicode, zefcode, flags, special);
        } else {
            // A lone letter stands for the whole key: both cases, and the
            // Control and Alt combinations with their key-code bits.
            const bool upper = unicode <= 0x5a;
            const auto other_unicode =
                static_cast<std::uint16_t>(upper ? unicode + 0x20 : unicode - 0x20);
            const auto lower_unicode = static_cast<std::uint16_t>(upper ? unicode + 0x20 : unicode);
            for (std::uint8_t m = 0; m < 16; ++m) {
                const bool shift = m & ModShift, control = m & ModControl, alt = m & ModAlt;
                std::uint16_t u = unicode;
                if (control)
                    u = lower_unicode;
                else if (shift && !alt)
                    u = other_unicode;
                const std::uint32_t z =
                    zefcode | (control ? ControlModifier : 0) | (alt ? AltModifier : 0);
                updateMapping(keycode, m, u, z, flags, 0);
            }
        }
    }
    return true;
}

void KeymapParser::parseIncludeLine(FileState &state, const Tokens &tokens)
{
    if (tokens.list.size() != 2) {
        warning(state, WarnIncludeArguments);
        return;
    }
    std::string incname(tokens.list[1]);
    if (!endsWith(incname, ".kmap") && !endsWith(incname, ".inc"))
        incname += ".inc";

    // The including file's directory, the "include" directory beside it, and
    // the working directory; every copy found is read, in this order.
    std::vector<std::string> searchpath;
    searchpath.push_back(Paths::directoryOf(state.file.name()));
    std::string sibling = searchpath.front();
    if (Paths::goUp(sibling) && Paths::enter(sibling, "include"))
        searchpath.push_back(sibling);
    if (std::string cwd = Paths::currentDirectory(); !cwd.empty())
        searchpath.push_back(std::move(cwd));

    bool found = false;
    for (const std::string &dir : searchpath) {
        // Only regular files: a device or a FIFO would have the run read forever
        // or wait for a writer. Where the name does not open, its compressed
        // copy in the same directory does.
        const std::string path = Paths::join(dir, incname);
        InputFile plain(path), compressed(path + ".gz");
        InputFile &included = plain.openRegular() ? plain : compressed;
        if (!included.isOpen() && !compressed.openRegular())
            continue;
        found = true;
        if (std::find(m_reading.begin(), m_reading.end(), included.identity()) != m_reading.end()) {
            warning(state, WarnIncludeCycle);
            continue;
        }
        if (m_reading.size() > MaxIncludeDepth) {
            warning(state, WarnIncludeDepth);
            continue;
        }
        if (m_include_reads == MaxIncludeReads) {
            warning(state, WarnIncludeReads);
            continue;
        }
        ++m_include_reads;
        if (!parseKmap(included))
            warning(state, WarnIncludeParse);
    }
    if (!found)
        warning(state, WarnIncludeMissing);
}

void KeymapParser::parseComposeLine(FileState &state, const Tokens &tokens)
{
    const auto &tok = tokens.list;
    if (tok.size() != 5 || tok[3] != "to") {
        warning(state, WarnComposeShape);
        return;
    }
    Composing rule{NoUnicode, NoUnicode, NoUnicode};
    if (!parseCompose(tok[1], state.codec, rule.first))
        warning(state, WarnComposeFirst);
    if (!parseCompose(tok[2], state.codec, rule.second))
        warning(state, WarnComposeSecond);
    if (!parseCompose(tok[4], state.codec, rule.result))
        warning(state, WarnComposeResult);
    if (rule.first != NoUnicode && rule.second != NoUnicode && rule.result != NoUnicode)
        m_keycompose.push_back(rule);
}

bool KeymapParser::parseCompose(std::string_view token, CharsetDecoder &codec,
                                std::uint16_t &unicode) const
{
    if (token == "'\\''") {
        unicode = 0x27;
        return true;
    }
    char byte;
    if (token.size() == 3 && token.front() == '\'' && token.back() == '\'') {
        byte = token[1];
    } else {
        // A number is one byte of the file's character set.
        const std::uint32_t value = readUnsigned(token);
        if (value == 0 || value > 255)
            return false;
        byte = static_cast<char>(value);
    }
    const std::u16string text = codec.decode(std::string_view(&byte, 1));
    if (text.size() != 1)
        return false;
    unicode = text.front();
    return true;
}

void KeymapParser::parseCharsetLine(FileState &state, const Tokens &tokens)
{
    if (tokens.list.size() != 2) {
        warning(state, WarnCharsetArguments);
        return;
    }
    state.codec = CharsetDecoder(tokens.list[1]);
    if (!state.codec.isValid()) {
        warning(state, WarnCharset);
        state.codec = CharsetDecoder();
    }
}

void KeymapParser::storeMapping(const Mapping &mapping)
{
    // The plain paths: the record to replace searched from the first on.
    for (Mapping &m : m_keymap) {
        if (m.keycode == mapping.keycode && m.modifiers == mapping.modifiers) {
            m = mapping;
            return;
        }
    }
    m_keymap.push_back(mapping);
}

void KeymapParser::prepareRow(std::uint16_t keycode)
{
    // Written before it is read: a page of zeroes from the system that is
    // read first is taken again when it is first written.
    std::memset(&m_table[std::size_t{keycode} * 256], 0, 256 * sizeof(Mapping));
    m_row_ready[keycode] = true;
}

void KeymapParser::sortKeymap()
{
    if (m_plain_paths || !m_table)
        std::sort(m_keymap.begin(), m_keymap.end());
}

std::size_t KeymapParser::mappingCount() const
{
    return m_plain_paths || !m_table ? m_keymap.size() : m_table_count;
}

namespace {

// Calls `f` with each record of `table` in order.
template <typename F>
void forEachRecord(const Mapping *table, const std::uint16_t *row_count, std::size_t rows, F f)
{
    for (std::size_t row = 0; row < rows; ++row) {
        if (row_count[row] == 0)
            continue;
        const Mapping *slots = table + row * 256;
        for (std::size_t m = 0; m < 256; ++m)
            if (slots[m].keycode != 0)
                f(slots[m]);
    }
}

} // namespace

const std::vector<Mapping> &KeymapParser::keymap() const
{
    if (!m_plain_paths && m_table && !m_keymap_current) {
        m_keymap.clear();
        m_keymap.reserve(m_table_count);
        forEachRecord(m_table.get(), m_row_count.get(), TableRows,
                      [&](const Mapping &m) { m_keymap.push_back(m); });
        m_keymap_current = true;
    }
    return m_keymap;
}

void KeymapParser::warning(const FileState &state, std::string_view message, std::string_view token)
{
    std::string line;
    line.reserve(64 + state.file.name().size() + message.size() + token.size());
    line += "Warning: keymap file '";
    line += state.file.name();
    line += "', line ";
    line += std::to_string(state.lineno);
    line += ": ";
    line += message;
    line += token;
    line += '\n';
    m_log(line);
    if (m_warning_count < INT32_MAX)
        ++m_warning_count;
}

namespace {

// The zefmap of `count` mapping records, which `records(f)` hands to `f` in
// order, and the compose rules.
template <typename Records>
bool writeZefmapRecords(std::size_t count, Records records,
                        const std::vector<Composing> &keycompose, OutputFile &file)
{
    BigEndianWriter out(file);
    out.writeU32(FileMagic)
        .writeU32(FileVersion)
        .writeU32(static_cast<std::uint32_t>(count))
        .writeU32(static_cast<std::uint32_t>(keycompose.size()));
    if (!out.ok())
        return false;
    // The mapping records are laid out by the same record writer in a block
    // of memory, which goes to the file whole (each value written to the file
    // on its own took about 80 more instructions a record).
    constexpr std::size_t BlockRecords = 1024;
    char block[BlockRecords * MappingSize];
    BigEndianBytes writer{block};
    std::size_t written = 0;
    records([&](const Mapping &m) {
        // The count in the header must be the number of records that follow.
        if (written++ == count)
            return;
        writeMapping(writer, m);
        if (writer.p == block + sizeof block) {
            file.write(block, sizeof block);
            writer.p = block;
        }
    });
    file.write(block, static_cast<std::size_t>(writer.p - block));
    for (const Composing &c : keycompose)
        writeComposing(out, c);
    // The status must cover every byte, also those still buffered.
    out.flush();
    return out.ok() && written == count;
}

} // namespace

bool KeymapParser::generateZefmap(OutputFile &file) const
{
    if (m_plain_paths || !m_table)
        return writeZefmap(m_keymap, m_keycompose, file);
    return writeZefmapRecords(
        m_table_count,
        [&](auto &&record) { forEachRecord(m_table.get(), m_row_count.get(), TableRows, record); },
        m_keycompose, file);
}

bool KeymapParser::generateHeader(OutputFile &file) const
{
    return writeHeader(keymap(), m_keycompose, file);
}

bool writeZefmap(const std::vector<Mapping> &keymap, const std::vector<Composing> &keycompose,
                 OutputFile &file)
{
    return writeZefmapRecords(
        keymap.size(),
        [&](auto &&record) {
            for (const Mapping &m : keymap)
                record(m);
        },
        keycompose, file);
}

bool writeHeader(const std::vector<Mapping> &keymap, const std::vector<Composing> &keycompose,
                 OutputFile &file)
{
    TextWriter out(file);
    out.write("#ifndef ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H");
    out.endLine();
    out.write("#define ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H");
    out.endLine();
    out.endLine();
    out.write("const ZefKeyboardMap::Mapping ZefEvdevKeyboardHandler::s_keymap_default[] = {");
    out.endLine();
    for (const Mapping &m : keymap)
        out.writeFormatted("    { %3d, 0x%04x, 0x%08x, 0x%02x, 0x%02x, 0x%04x },\n", int{m.keycode},
                           unsigned{m.unicode}, unsigned{m.zefcode}, unsigned{m.modifiers},
                           unsigned{m.flags}, unsigned{m.special});
    out.write("};");
    out.endLine();
    out.endLine();
    out.write(
        "const ZefKeyboardMap::Composing ZefEvdevKeyboardHandler::s_keycompose_default[] = {");
    out.endLine();
    for (const Composing &c : keycompose)
        out.writeFormatted("    { 0x%04x, 0x%04x, 0x%04x },\n", unsigned{c.first},
                           unsigned{c.second}, unsigned{c.result});
    out.write("};");
    out.endLine();
    out.endLine();
    out.write("#endif");
    out.endLine();
    return out.ok();
}
