// Placeholder: the reader is being written.
#include "keymapparser.h"
#include "outputfile.h"

#include <cstdio>

KeymapParser::KeymapParser()
    : KeymapParser([](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stderr); })
{
}
KeymapParser::KeymapParser(DiagnosticLog log) : m_log(std::move(log)) {}
KeymapParser::~KeymapParser() = default;
bool KeymapParser::parseKmap(InputFile &) { return !m_keymap.empty(); }
bool KeymapParser::generateZefmap(OutputFile &) const { return false; }
bool KeymapParser::generateHeader(OutputFile &) const { return false; }
void KeymapParser::tokenize(std::string_view, Tokens &tokens) { tokens.list.clear(); }
bool KeymapParser::parseCompose(std::string_view, CharsetDecoder &, std::uint16_t &) const
{
    return false;
}
