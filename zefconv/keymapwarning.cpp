// Library part: the keymap reader (declared in keymapwarning.h).

#include "keymapwarning.h"

#include "terminal.h"

std::string warningText(const KeymapWarning &warning)
{
    std::string line;
    line.reserve(64 + warning.file.size() + warning.message.size() + warning.token.size());
    line += "Warning: keymap file '";
    line += warning.file;
    line += '\'';
    // A warning about the file before its first line has no line to name.
    if (warning.line > 0) {
        line += ", line ";
        line += std::to_string(warning.line);
    }
    line += ": ";
    line += warning.message;
    line += warning.token;
    line += '\n';
    return line;
}

void printWarning(const KeymapWarning &warning)
{
    printMessage(warningText(warning));
}
