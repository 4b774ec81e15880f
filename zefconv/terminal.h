// Library part: text and the command line.
//
// Text shown on a terminal: a keymap's bytes must not reach it as control
// sequences. C0 controls (the bytes 0x00 to 0x1f but the tab, and 0x7f) and C1
// controls (the bytes 0x80 to 0x9f where they are no part of a UTF-8
// character, and the characters U+0080 to U+009F in UTF-8) are written as
// \xNN, a byte at a time, NN in lower-case hex. Every other UTF-8 character,
// and every other byte, stays as it is.
#pragma once

#include <string>
#include <string_view>

// `line` escaped, its line feeds too but the one that ends it.
std::string escapeControlBytes(std::string_view line);

// `text` escaped, its line feeds kept.
std::string escapeControlText(std::string_view text);

// The one way the programs show text on standard error (warnings, messages
// of trouble, the names they quote from the command line or a file): escaped
// as above when standard error is a terminal, as it is otherwise.
void printMessage(std::string_view text);
// The same, printf-style.
void printMessageFormatted(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Text escaped a piece at a time, line feeds kept: a UTF-8 character cut at
// the end of one piece is judged with the rest of it from the next.
class TerminalText {
public:
    // Appends `piece`, escaped, to `out`.
    void escape(std::string_view piece, std::string &out);
    // Appends what is held of a character never completed.
    void finish(std::string &out);

private:
    std::string m_held;
};
