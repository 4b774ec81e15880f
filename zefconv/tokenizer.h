// Library part: the keymap reader.
//
// The tokens of one keymap line, taken a batch at a time.
//
// A token is a run of non-blank bytes (blanks are the bytes that are white
// space as Latin-1 characters); a double quote at a token's start opens a
// quoted run, in which blanks are ordinary bytes, up to the next double quote
// or the end of the line, and both quotes are dropped; '#' at a token's start
// opens a comment that runs to the end of the line.
//
// Tokens are views of the line itself; only a token with bytes after the
// quote that closes its quoted run is copied. Runs of unquoted tokens are
// found 64 bytes at a time from masks of where they start and end. A line's
// tokens come in batches into a window, and the caller drops the tokens it is
// done with, so a line of many millions of tokens costs no more memory than
// its batches.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// A list of tokens that grows by chunks: room for some more is made before
// they are written, so that writing one is a single store.
class TokenList {
public:
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const std::string_view *begin() const { return m_data.get(); }
    const std::string_view *end() const { return m_data.get() + m_size; }
    const std::string_view &operator[](std::size_t i) const { return m_data[i]; }
    void clear() { m_size = 0; }
    void push_back(std::string_view token)
    {
        *room(1) = token;
        ++m_size;
    }
    // Where the next `n` tokens go; `commit` then takes those written.
    std::string_view *room(std::size_t n)
    {
        if (m_capacity - m_size < n)
            grow(n);
        return m_data.get() + m_size;
    }
    void commit(const std::string_view *end)
    {
        m_size = static_cast<std::size_t>(end - m_data.get());
    }
    // Drops the first `n` tokens.
    void dropFront(std::size_t n);

private:
    void grow(std::size_t n);

    std::unique_ptr<std::string_view[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

class LineTokens {
public:
    // How many tokens a batch takes at least, when the line has that many.
    static constexpr std::size_t BatchTokens = 4096;

    // Starts on `line`, which must stay valid while its tokens are used.
    void start(std::string_view line);

    // Whether the line has a token `i` (counted from the line's first token);
    // when it has, the window is extended to hold it. `i` must not be below
    // first().
    bool has(std::size_t i)
    {
        while (i >= m_first + held())
            if (m_pos >= m_line.size() || !fetch())
                return false;
        return true;
    }
    // Token `i`, which has(i) made available.
    std::string_view operator[](std::size_t i) const { return *from(i); }
    // The tokens from `i` on that the window holds, and how many there are.
    const std::string_view *from(std::size_t i) const
    {
        return m_window.begin() + (m_dropped + i - m_first);
    }
    std::size_t heldFrom(std::size_t i) const { return m_first + held() - i; }
    // The first token the window holds; those before were dropped.
    std::size_t first() const { return m_first; }
    // Drops the tokens before `i`.
    void dropBefore(std::size_t i);

    // The end of the line: the bytes of a token that lies in the line may be
    // read up to it, those of a copied token up to 16 bytes from its start.
    const char *end() const { return m_line.data() + m_line.size(); }

private:
    // Appends the next batch to the window; false when the line has no more.
    bool fetch();
    std::size_t held() const { return m_window.size() - m_dropped; }

    std::string_view m_line;
    std::size_t m_pos = 0; // where the next batch starts
    // The window: the tokens of m_window from m_dropped on, the first of them
    // token m_first of the line. Dropped tokens are taken out of the list
    // when the next batch comes.
    TokenList m_window;
    std::size_t m_dropped = 0;
    std::size_t m_first = 0;
    // The bytes of copied tokens, kept until the next line.
    std::vector<std::unique_ptr<char[]>> m_copies;
};

// Lines continued with a backslash: a line whose last byte before its line end
// is a backslash outside a quoted run and not in a comment goes on in the next
// line, the backslash and the line end counting as one blank.
struct ContinuationScan {
    // Where the tokenizer's rules stand after the bytes scanned so far.
    bool quoted = false;
    bool comment = false;
    bool separator = true; // the next byte may start a token
};

// `line` without its line end (a line feed, or a carriage return and a line feed).
inline std::string_view withoutLineEnd(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(line.ends_with("\r\n") ? 2 : 1);
    return line;
}

// Whether `body`, a line without its line end, goes on in the next line, when
// `scan` stands where the lines joined before it left it (a new scan for a
// line of its own). When it does, `scan` then stands after the backslash,
// taken as a blank; a line that ends in no backslash is not scanned.
bool continuesOnNextLine(std::string_view body, ContinuationScan &scan);
