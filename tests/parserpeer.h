// Gives the tests the reader's private pieces: the tokenizer and the resolver.
#pragma once

#include "keymapparser.h"

#include <string>
#include <string_view>
#include <vector>

struct KeymapParserTestPeer {
    static std::vector<std::string> tokenize(std::string_view line)
    {
        KeymapParser::Tokens tokens;
        KeymapParser::tokenize(line, tokens);
        return {tokens.list.begin(), tokens.list.end()};
    }

    static bool parseSymbol(std::string_view str, std::uint16_t &unicode, std::uint32_t &zefcode,
                            std::uint8_t &flags, std::uint16_t &special)
    {
        KeymapParser parser([](std::string_view) {});
        return parser.parseSymbol(str, unicode, zefcode, flags, special);
    }

    static bool parseModifier(std::string_view str, std::uint8_t &modifier)
    {
        return KeymapParser::parseModifier(str, modifier);
    }

    static std::uint32_t toZefModifiers(std::uint8_t modifiers)
    {
        return KeymapParser::toZefModifiers(modifiers);
    }

    static bool parseCompose(std::string_view token, CharsetDecoder &codec, std::uint16_t &unicode)
    {
        KeymapParser parser([](std::string_view) {});
        return parser.parseCompose(token, codec, unicode);
    }
};
