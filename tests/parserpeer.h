// Gives the tests the reader's private operations: the tokenizer as the
// reader calls it, the resolver, the modifier names and the compose character.
#pragma once

#include "keymapparser.h"
#include "tokenizer.h"

#include <string>
#include <string_view>
#include <vector>

struct KeymapParserTestPeer {
    // Every token of `line`.
    static std::vector<std::string> tokenize(std::string_view line)
    {
        LineTokens tokens;
        KeymapParser::tokenize(line, tokens);
        std::vector<std::string> out;
        for (std::size_t i = 0; tokens.has(i); ++i)
            out.emplace_back(tokens[i]);
        return out;
    }

    static bool parseSymbol(std::string_view str, std::uint16_t &unicode, std::uint32_t &zefcode,
                            std::uint8_t &flags, std::uint16_t &special)
    {
        return KeymapParser::parseSymbol(str, unicode, zefcode, flags, special);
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
        KeymapParser parser([](const KeymapWarning &) {});
        return parser.parseCompose(token, codec, unicode);
    }
};
