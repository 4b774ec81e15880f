// Library part: the keymap reader (declared in tokenizer.h).

#include "tokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Blanks are the bytes that are white space when taken as Latin-1 characters.
constexpr auto blank_bytes = [] {
    std::array<bool, 256> blank{};
    for (unsigned c = 0x09; c <= 0x0d; ++c)
        blank[c] = true;
    blank[0x20] = blank[0x85] = blank[0xa0] = true;
    return blank;
}();

constexpr bool isBlank(char c)
{
    return blank_bytes[static_cast<unsigned char>(c)];
}

// Bit i is set when byte i of the `size` bytes at `p` (at most 64) is a blank;
// in `special`, when it is '#' or a double quote.
std::uint64_t blankMask(const char *p, std::size_t size, std::uint64_t &special)
{
#if defined(__SSE2__)
    // The blanks and the marks among 16 bytes, a bit for each.
    const auto masks = [](const char *at, std::uint32_t &marked) {
        const __m128i nine = _mm_set1_epi8(0x09), four = _mm_set1_epi8(0x04);
        const __m128i space = _mm_set1_epi8(0x20);
        const __m128i nel = _mm_set1_epi8(static_cast<char>(0x85));
        const __m128i nbsp = _mm_set1_epi8(static_cast<char>(0xa0));
        const __m128i hash = _mm_set1_epi8('#'), quote = _mm_set1_epi8('"');
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i control = _mm_sub_epi8(v, nine); // 0 to 4 for 0x09 to 0x0d
        const __m128i blank =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(control, four), control),
                                      _mm_cmpeq_epi8(v, space)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, nel), _mm_cmpeq_epi8(v, nbsp)));
        const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, hash), _mm_cmpeq_epi8(v, quote));
        marked = static_cast<std::uint16_t>(_mm_movemask_epi8(marks));
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(blank)));
    };
    std::uint64_t mask = 0;
    std::uint32_t marked = 0;
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        mask |= std::uint64_t{masks(p + i, marked)} << i;
        special |= std::uint64_t{marked} << i;
    }
    if (i < size) {
        // The last bytes: the 16 that end with them, their first bits dropped,
        // or, in a chunk of fewer than 16, a zero-padded copy.
        const std::size_t rest = size - i;
        std::uint32_t blank;
        if (size >= 16) {
            blank = masks(p + size - 16, marked) >> (16 - rest);
            marked >>= 16 - rest;
        } else {
            char bytes[16] = {};
            std::memcpy(bytes, p, size);
            const std::uint32_t keep = (std::uint32_t{1} << size) - 1;
            blank = masks(bytes, marked) & keep;
            marked &= keep;
        }
        mask |= std::uint64_t{blank} << i;
        special |= std::uint64_t{marked} << i;
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < size; ++i) {
        mask |= std::uint64_t{isBlank(p[i])} << i;
        special |= std::uint64_t{p[i] == '#' || p[i] == '"'} << i;
    }
    return mask;
#endif
}

using Copies = std::vector<std::unique_ptr<char[]>>;

// The token that opens with the double quote at `at`; the position after it.
// `copies` keeps the bytes of a token that must be copied.
std::size_t quotedToken(std::string_view line, std::size_t at, TokenList &out, Copies &copies)
{
    // The quoted run goes to the next double quote or to the end of the line;
    // after its closing quote the token goes on up to a blank, its quotes and
    // '#' bytes ordinary ones.
    const std::size_t open = at + 1;
    const std::size_t close = std::min(line.find('"', open), line.size());
    // An empty quoted run starts no token: what follows it is at a token's
    // start still, where '#' and a quote keep their meaning.
    if (close == open)
        return std::min(close + 1, line.size());
    std::size_t end = close;
    if (close < line.size()) {
        end = close + 1;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
    }
    const std::string_view quoted = line.substr(open, close - open);
    const std::string_view after = close < end ? line.substr(close + 1, end - close - 1) : "";
    if (quoted.empty() || after.empty()) {
        const std::string_view token = quoted.empty() ? after : quoted;
        if (!token.empty())
            out.push_back(token);
    } else {
        // Zero bytes after it, so that a whole word may be read from anywhere in it.
        auto bytes = std::make_unique<char[]>(quoted.size() + after.size() + 16);
        std::memcpy(bytes.get(), quoted.data(), quoted.size());
        std::memcpy(bytes.get() + quoted.size(), after.data(), after.size());
        out.push_back({bytes.get(), quoted.size() + after.size()});
        copies.push_back(std::move(bytes));
    }
    return end;
}

// Appends the tokens of `line` from `pos` on to `out` until at least `limit`
// were appended or the line ends; the position where the next ones start.
// The scan starts at a token's start, or at a blank.
std::size_t scanTokens(std::string_view line, std::size_t pos, TokenList &out, Copies &copies,
                       std::size_t limit)
{
    const char *const data = line.data();
    const std::size_t size = line.size();
    const std::size_t goal = out.size() + limit;
    while (pos < size) {
        bool open = false;       // a token goes on from an earlier chunk
        std::size_t start = 0;   // where that token starts
        std::uint64_t carry = 0; // the last byte of the earlier chunk was no blank

        // The runs of a chunk, in order: at most 32 start in it, and an open
        // token ends at its first end.
        constexpr std::size_t ChunkTokens = 33;
        const auto take = [&](std::size_t base, std::uint64_t starts, std::uint64_t ends) {
            std::string_view *out_token = out.room(ChunkTokens);
            if (open && ends) {
                const auto stop = base + static_cast<std::size_t>(std::countr_zero(ends));
                *out_token++ = {data + start, stop - start};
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
                *out_token++ = {data + from, stop - from};
                ends &= ends - 1;
            }
            out.commit(out_token);
        };

        std::size_t base = pos;
        for (; base < size; base += 64) {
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
            if (const std::uint64_t marked = starts & special) {
                // Up to the first token that opens with '#' or a quote.
                const std::uint64_t earlier = (marked & (0 - marked)) - 1;
                take(base, starts & earlier, ends & earlier);
                const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(marked));
                if (data[at] == '#')
                    return size; // a comment runs to the end of the line
                pos = quotedToken(line, at, out, copies);
                break;
            }
            take(base, starts, ends);
            if (out.size() >= goal) {
                // A token that goes on is taken whole by the next batch.
                return open ? start : base + chunk;
            }
        }
        if (base >= size) {
            if (open)
                out.push_back({data + start, size - start});
            return size;
        }
        if (out.size() >= goal)
            return pos;
    }
    return pos;
}

} // namespace

void TokenList::grow(std::size_t n)
{
    const std::size_t capacity = std::max(m_capacity * 2, m_size + std::max<std::size_t>(n, 64));
    auto data = std::make_unique_for_overwrite<std::string_view[]>(capacity);
    std::copy(begin(), end(), data.get());
    m_data = std::move(data);
    m_capacity = capacity;
}

void TokenList::dropFront(std::size_t n)
{
    std::copy(begin() + n, end(), m_data.get());
    m_size -= n;
}

void LineTokens::start(std::string_view line)
{
    m_line = line;
    m_pos = 0;
    m_window.clear();
    m_dropped = 0;
    m_first = 0;
    m_copies.clear();
}

bool LineTokens::fetch()
{
    if (m_pos >= m_line.size())
        return false;
    if (m_dropped > 0) {
        m_window.dropFront(m_dropped);
        m_dropped = 0;
    }
    const std::size_t before = m_window.size();
    m_pos = scanTokens(m_line, m_pos, m_window, m_copies, BatchTokens);
    return m_window.size() > before || fetch();
}

void LineTokens::dropBefore(std::size_t i)
{
    if (i <= m_first)
        return;
    m_dropped += std::min(i - m_first, held());
    m_first = i;
}

bool continuesOnNextLine(std::string_view body, ContinuationScan &scan)
{
    if (!body.ends_with('\\'))
        return false;
    body.remove_suffix(1);
    for (const char c : body) {
        if (!scan.quoted && scan.separator && c == '#') {
            scan.comment = true;
            break;
        }
        if (!scan.quoted && scan.separator && c == '"')
            scan.quoted = true;
        else if (scan.quoted && c == '"')
            scan.quoted = false;
        else
            scan.separator = !scan.quoted && isBlank(c);
    }
    scan.separator = true;
    return !scan.quoted && !scan.comment;
}
