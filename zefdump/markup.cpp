/*
 * Escapes text for HTML and XML in one pass; both public functions share the loop and differ in
 * what replaces a line feed and whether multi-byte characters become numeric references.
 */
#include "markup.h"

#include "text.h"

#include <cstdio>

namespace ZefDump {

namespace {

std::string markup(std::string_view text, std::string_view lineFeed, bool ascii)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t length = Text::utf8SequenceLength(text, i);
        // Tested before the control check, which would turn 0x0A into U+FFFD; lineFeed goes in
        // unescaped, so "&#10;" keeps its ampersand.
        if (c == '\n') {
            out += lineFeed;
            ++i;
            continue;
        }
        // Only one byte is replaced, so decoding resumes at the very next one.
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
            if (ascii && length > 1) {
                std::uint32_t code = 0;
                Text::decodeUtf8(text, i, code);
                // The longest reference, "&#x10FFFF;", takes 11 bytes with its terminator; U+00E9
                // gives "&#xE9;".
                char reference[16];
                std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(code));
                out += reference;
            } else {
                out.append(text.substr(i, length));
            }
            break;
        }
        i += length;
    }
    return out;
}

} // namespace

std::string markupText(std::string_view text, std::string_view lineFeed)
{
    return markup(text, lineFeed, false);
}

std::string asciiMarkupText(std::string_view text)
{
    return markup(text, "\n", true);
}

} // namespace ZefDump
