// Gives the tests and the micro-benchmarks the reader's private pieces: the
// tokenizer, the resolver and the table update.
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

    static void tokenize(std::string_view line, KeymapParser::Tokens &tokens)
    {
        KeymapParser::tokenize(line, tokens);
    }

    static std::vector<std::string> tokenizePlain(std::string_view line)
    {
        KeymapParser::Tokens tokens;
        KeymapParser::tokenizePlain(line, tokens);
        return {tokens.list.begin(), tokens.list.end()};
    }

    // Sets a parser to its plain paths (no index, tables scanned, lines copied
    // and tokenized byte by byte), the reference for its fast ones.
    static void usePlainPaths(KeymapParser &parser) { parser.m_plain_paths = true; }

    static bool parseSymbol(std::string_view str, std::uint16_t &unicode, std::uint32_t &zefcode,
                            std::uint8_t &flags, std::uint16_t &special)
    {
        KeymapParser parser([](std::string_view) {});
        return parser.parseSymbol(str, unicode, zefcode, flags, special);
    }

    static bool parseSymbol(const KeymapParser &parser, std::string_view str,
                            std::uint16_t &unicode, std::uint32_t &zefcode, std::uint8_t &flags,
                            std::uint16_t &special)
    {
        return parser.parseSymbol(str, unicode, zefcode, flags, special);
    }

    static void updateMapping(KeymapParser &parser, std::uint16_t keycode, std::uint8_t modifiers,
                              std::uint16_t unicode, std::uint32_t zefcode, std::uint8_t flags,
                              std::uint16_t special)
    {
        parser.updateMapping(keycode, modifiers, unicode, zefcode, flags, special);
    }

    // A symbol token resolved through the parser's cache of resolved tokens:
    // whether it is stored, passed over or refused, with its record fields.
    // `readable` is how many bytes from the token's start on may be read.
    static KeymapParser::CachedSymbol resolveCached(KeymapParser &parser, std::string_view token,
                                                    std::size_t readable)
    {
        return parser.resolveSymbol(token, readable);
    }

    static std::size_t mappingCount(const KeymapParser &parser) { return parser.mappingCount(); }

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
