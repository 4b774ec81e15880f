// Library part: text and the command line (declared in text.h).

#include "text.h"

#include <cstdio>

namespace Text {

// `digits` is a minimum that zeros fill, so hex(0x1f, 4) gives "0x001f" and a wider value keeps
// its own length.
std::string hex(std::uint32_t value, int digits)
{
    // Eight digits, the most a 32-bit value has, take 11 bytes with the prefix and the end mark; a
    // `digits` above 13 would have its text cut.
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

std::string codePointText(std::uint32_t code)
{
    // Written by hand: the listing makes millions of them.
    static const char digits[] = "0123456789ABCDEF";
    char text[12] = {'U', '+'};
    int n = 0;
    // Counts the digits needed beyond four: 0x1F600 gives one, so the shifts below start at 16 and
    // write "U+1F600". Even a full 32-bit value makes only ten characters, which fit.
    for (std::uint32_t v = code; v > 0xffff; v >>= 4)
        ++n;
    std::size_t at = 2;
    for (int shift = 4 * (n + 3); shift >= 0; shift -= 4)
        text[at++] = digits[(code >> shift) & 0xf];
    return std::string(text, at);
}

std::size_t encodeUtf8(std::uint32_t code, char *out)
{
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xc0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3f));
        return 2;
    }
    if (code < 0x10000) {
        // Surrogates lie in the three-byte range and must be refused before the first store, so
        // `out` stays untouched.
        if (code >= 0xd800 && code <= 0xdfff)
            return 0;
        // The top bits go into the lead byte and six into each later one: U+20AC becomes E2 82 AC.
        out[0] = static_cast<char>(0xe0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out[2] = static_cast<char>(0x80 | (code & 0x3f));
        return 3;
    }
    if (code <= 0x10ffff) {
        out[0] = static_cast<char>(0xf0 | (code >> 18));
        out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out[3] = static_cast<char>(0x80 | (code & 0x3f));
        return 4;
    }
    return 0;
}

std::string utf8(std::uint32_t code)
{
    char bytes[4];
    // The argument fills `bytes` before the string is built from it; a length of 0 gives an empty
    // string.
    return std::string(bytes, encodeUtf8(code, bytes));
}

std::size_t decodeUtf8Prefix(std::string_view text, std::size_t i, std::uint32_t &code)
{
    // `i` must be below text.size(): this read comes before any test of the length.
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        code = b;
        return 1;
    }
    std::size_t length;
    std::uint32_t value;
    // The second byte's range rules out overlong forms, surrogates and values
    // above U+10FFFF as soon as it is read.
    unsigned char low = 0x80, high = 0xbf;
    // C0 and C1 could only open overlong forms, so they fall to the last branch with stray
    // continuation bytes and F5 to FF.
    if (b >= 0xc2 && b <= 0xdf) {
        length = 2;
        value = b & 0x1f;
    } else if (b >= 0xe0 && b <= 0xef) {
        length = 3;
        value = b & 0x0f;
        if (b == 0xe0)
            low = 0xa0;
        else if (b == 0xed)
            high = 0x9f;
    } else if (b >= 0xf0 && b <= 0xf4) {
        length = 4;
        value = b & 0x07;
        if (b == 0xf0)
            low = 0x90;
        else if (b == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        // Reached only when all earlier bytes passed, so E2 82 at the end is a cut while E2 41 is
        // already invalid.
        if (i + k == text.size())
            return Utf8Cut;
        const auto c = static_cast<unsigned char>(text[i + k]);
        if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xbf))
            return 0;
        value = (value << 6) | (c & 0x3f);
    }
    // Stored only on success; after 0 or Utf8Cut the caller's `code` is unchanged.
    code = value;
    return length;
}

std::size_t decodeUtf8(std::string_view text, std::size_t i, std::uint32_t &code)
{
    const std::size_t length = decodeUtf8Prefix(text, i, code);
    // Utf8Cut is the largest size_t, so a caller that adds the length to its position must not get
    // it.
    return length == Utf8Cut ? 0 : length;
}

std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
    std::uint32_t code;
    return decodeUtf8(text, i, code);
}

bool decodeUtf8(std::string_view text, std::vector<std::uint32_t> &out)
{
    const std::size_t kept = out.size();
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code;
        const std::size_t length = decodeUtf8(text, i, code);
        if (length == 0) {
            // Takes back only what this call appended; characters the caller had in `out` before
            // stay.
            out.resize(kept);
            return false;
        }
        out.push_back(code);
        i += length;
    }
    return true;
}

} // namespace Text
