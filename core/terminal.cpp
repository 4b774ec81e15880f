/*
 * Turns control bytes into visible hex, with a final line feed set aside and put back unchanged.
 */
#include "terminal.h"

std::string escapeControlBytes(std::string_view line)
{
    const bool ended = line.ends_with('\n');
    if (ended)
        line.remove_suffix(1);
    std::string out;
    out.reserve(line.size() + 1);
    static constexpr char hex[] = "0123456789abcdef";
    for (const char ch : line) {
        // As a signed char, 0xc3 would be negative and pass for a control byte.
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += ch;
        }
    }
    if (ended)
        out += '\n';
    return out;
}
