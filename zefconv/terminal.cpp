// Library part: text and the command line (declared in terminal.h).

#include "terminal.h"

#include "text.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace {

// Turns control bytes into visible text before they reach a terminal. escapeInto() does this both
// for whole texts and for TerminalText, which keeps a character cut at the end of a piece in
// m_held and puts it before the next piece. finish() must follow the last piece, or those bytes
// are lost. printMessageFormatted() hands its finished text to printMessage(), which alone decides
// whether to escape.
constexpr char Hex[] = "0123456789abcdef";

// c is unsigned so that both halves index Hex from 0 to 15: 0x1b gives \x1b.
void escapeByte(unsigned char c, std::string &out)
{
    out += "\\x";
    out += Hex[c >> 4];
    out += Hex[c & 0xf];
}

// Escapes `text` onto `out`; returns how many bytes at its end were left
// because they may begin a character that continues after them (none when
// `whole`).
std::size_t escapeInto(std::string_view text, std::string &out, bool keepLineFeeds, bool whole)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && !(c == '\n' && keepLineFeeds)) || c == 0x7f)
                escapeByte(c, out);
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::uint32_t code;
        const std::size_t length = Text::decodeUtf8Prefix(text, i, code);
        // Nothing of the cut character is written yet; the caller keeps these bytes and passes
        // them in again.
        if (length == Text::Utf8Cut && !whole)
            return text.size() - i;
        if (length != 0 && length != Text::Utf8Cut) {
            // U+009B, the bytes c2 9b, comes out as \xc2\x9b.
            if (code <= 0x9f) { // U+0080 to U+009F, two bytes
                escapeByte(c, out);
                escapeByte(static_cast<unsigned char>(text[i + 1]), out);
            } else {
                out.append(text.substr(i, length));
            }
            i += length;
            continue;
        }
        // A byte of no character: a C1 control in an 8-bit character set.
        if (c <= 0x9f)
            escapeByte(c, out);
        else
            out += static_cast<char>(c);
        // One byte only, so that the bytes after a broken start are judged on their own.
        ++i;
    }
    return 0;
}

} // namespace

std::string escapeControlBytes(std::string_view line)
{
    // The final line feed is set aside, since escapeInto() escapes those it meets here: "a\nb\n"
    // keeps only its last one.
    const bool ended = line.ends_with('\n');
    if (ended)
        line.remove_suffix(1);
    std::string out;
    out.reserve(line.size() + 1);
    escapeInto(line, out, false, true);
    if (ended)
        out += '\n';
    return out;
}

void TerminalText::escape(std::string_view piece, std::string &out)
{
    if (!m_held.empty()) {
        // Few bytes: a character is at most four.
        std::string joined = m_held + std::string(piece);
        m_held.clear();
        const std::size_t left = escapeInto(joined, out, true, false);
        // joined is a copy, so m_held can be refilled from its tail; with left at 0 it ends empty.
        m_held.assign(joined, joined.size() - left, left);
        return;
    }
    const std::size_t left = escapeInto(piece, out, true, false);
    m_held.assign(piece.substr(piece.size() - left));
}

void TerminalText::finish(std::string &out)
{
    // With whole set, an unfinished character is written byte by byte instead of being held again.
    escapeInto(m_held, out, true, true);
    m_held.clear();
}

std::string escapeControlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    escapeInto(text, out, true, true);
    return out;
}

void printMessage(std::string_view text)
{
    // Asked once per process; a later redirection of standard error is not noticed.
    static const bool terminal = isatty(STDERR_FILENO) == 1;
    if (!terminal) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        return;
    }
    const std::string shown = escapeControlText(text);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
}

void printMessageFormatted(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        // One byte more for the terminating null that vsnprintf() writes; the resize drops it
        // again.
        std::string text(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(n));
        printMessage(text);
    }
    va_end(again);
}
