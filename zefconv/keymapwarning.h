// Library part: the keymap reader.
//
// A warning of the keymap reader as data: where it is and what it says. The
// reader hands each one to a sink; the text is made only where it is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct KeymapWarning {
    // No scan code: the warning is not about a key definition line's key.
    static constexpr std::int32_t NoScanCode = -1;

    std::string_view file; // the file's name, as it was opened
    // The line (the first one of a joined line); 0 for the file as a whole,
    // as when its first line cannot be read.
    std::int32_t line = 0;
    std::int32_t scancode = NoScanCode; // the key of the key definition line, 1 to 0x2ff
    std::string_view message;           // "symbol could not be parsed: "
    std::string_view token; // what the message is about, bytes as they are; may be empty
};

// Where the reader's warnings go. The views are valid during the call only.
using WarningSink = std::function<void(const KeymapWarning &warning)>;

// "Warning: keymap file 'FILE', line N: MESSAGE TOKEN" and a line feed; without
// ", line N" for a warning about the whole file.
std::string warningText(const KeymapWarning &warning);

// That text on standard error, shown escaped on a terminal (printMessage).
void printWarning(const KeymapWarning &warning);
