/*
 * Copies text into HTML or SVG one character at a time, taking each length from
 * Text::utf8SequenceLength() so that multi-byte characters pass through whole.
 */
#include "markup.h"

#include "text.h"

namespace ZefDump {

std::string markupText(std::string_view text, std::string_view lineFeed)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t length = Text::utf8SequenceLength(text, i);
        if (c == '\n') {
            out += lineFeed;
            ++i;
            continue;
        }
        // A length of 0 marks an invalid sequence. Stepping over one byte alone keeps a valid
        // character right after it from being lost.
        if (length == 0 || (static_cast<unsigned char>(c) < 0x20 && c != '\t')) {
            out += Text::utf8(0xfffd);
            ++i;
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.append(text.substr(i, length));
            break;
        }
        i += length;
    }
    return out;
}

} // namespace ZefDump
