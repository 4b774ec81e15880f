// Library part: the keymap reader (declared in keymapwarning.h).

#include "keymapwarning.h"

#include "terminal.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

// The text of `warning`, appended to `out` (a string, or bytes with room for
// textSize(warning) of them).
template <typename Out> void writeWarning(const KeymapWarning &warning, Out &out)
{
    out.append("Warning: keymap file '");
    out.append(warning.file);
    out.append("'");
    // A warning about the file before its first line has no line to name.
    if (warning.line > 0) {
        out.append(", line ");
        char digits[std::numeric_limits<std::int32_t>::digits10 + 1];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), warning.line).ptr;
        out.append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    out.append(": ");
    out.append(warning.message);
    out.append(warning.token);
    out.append("\n");
}

// At least the length of the text.
std::size_t textSize(const KeymapWarning &warning)
{
    return 64 + warning.file.size() + warning.message.size() + warning.token.size();
}

// Bytes laid out in a buffer of known room.
struct Bytes {
    char *p;
    void append(std::string_view text)
    {
        if (text.empty())
            return; // an empty view may have no bytes to point at
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    }
};

} // namespace

std::string warningText(const KeymapWarning &warning)
{
    std::string line;
    line.reserve(textSize(warning));
    writeWarning(warning, line);
    return line;
}

void printWarning(const KeymapWarning &warning)
{
    // The usual warning is laid out on the stack, without an allocation.
    char room[512];
    if (textSize(warning) > sizeof room) {
        printMessage(warningText(warning));
        return;
    }
    Bytes out{room};
    writeWarning(warning, out);
    printMessage(std::string_view(room, static_cast<std::size_t>(out.p - room)));
}
