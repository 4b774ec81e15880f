// Library part: text and the command line (declared in terminal.h).

#include "terminal.h"

namespace {

constexpr char Hex[] = "0123456789abcdef";

void escapeByte(unsigned char c, std::string &out)
{
    out += "\\x";
    out += Hex[c >> 4];
    out += Hex[c & 0xf];
}

// The length of the UTF-8 character that `text` starts with (2 to 4), 0 when
// it starts with none, or -1 when it may start one that `text` cuts short.
int characterLength(std::string_view text)
{
    const auto c = static_cast<unsigned char>(text[0]);
    int length;
    unsigned char low = 0x80, high = 0xbf; // the second byte's range
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        if (c == 0xe0)
            low = 0xa0; // no overlong form
        else if (c == 0xed)
            high = 0x9f; // no surrogate
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        if (c == 0xf0)
            low = 0x90;
        else if (c == 0xf4)
            high = 0x8f; // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) == text.size())
            return -1;
        const auto b = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
        if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xbf))
            return 0;
    }
    return length;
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
        const int length = characterLength(text.substr(i));
        if (length < 0 && !whole)
            return text.size() - i;
        if (length > 0) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            if (c == 0xc2 && second <= 0x9f) { // U+0080 to U+009F
                escapeByte(c, out);
                escapeByte(second, out);
            } else {
                out.append(text.substr(i, static_cast<std::size_t>(length)));
            }
            i += static_cast<std::size_t>(length);
            continue;
        }
        // A byte of no character: a C1 control in an 8-bit character set.
        if (c <= 0x9f)
            escapeByte(c, out);
        else
            out += static_cast<char>(c);
        ++i;
    }
    return 0;
}

} // namespace

std::string escapeControlBytes(std::string_view line)
{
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
        m_held.assign(joined, joined.size() - left, left);
        return;
    }
    const std::size_t left = escapeInto(piece, out, true, false);
    m_held.assign(piece.substr(piece.size() - left));
}

void TerminalText::finish(std::string &out)
{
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
