// Library part: the keymap reader.
//
// Decodes compose characters from a keymap's character set into UTF-16 units.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class CharsetDecoder {
public:
    // The decoder every file starts with: each byte is the unit of its value.
    CharsetDecoder();
    // A decoder for a character-set name as it stands in a `charset` line;
    // isValid() tells whether the name was recognised. An unrecognised name
    // leaves a decoder that decodes as Latin-1.
    explicit CharsetDecoder(std::string_view name);
    ~CharsetDecoder();
    // The moved-from decoder is left a Latin-1 decoder holding nothing.
    CharsetDecoder(CharsetDecoder &&other) noexcept;
    CharsetDecoder &operator=(CharsetDecoder &&other) noexcept;
    CharsetDecoder(const CharsetDecoder &) = delete;
    CharsetDecoder &operator=(const CharsetDecoder &) = delete;

    bool isValid() const;

    // Decodes `bytes`, continuing after earlier calls: the bytes of a
    // character that is begun but not complete are held for the next call;
    // bytes that form no valid character give U+FFFD.
    std::u16string decode(std::string_view bytes);

private:
    struct State;
    std::unique_ptr<State> m_state; // null for Latin-1
    bool m_valid = true;
};
