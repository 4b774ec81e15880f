// Library part: the vocabulary.
//
// The single-letter rule of the console keymaps: a key definition line that
// holds only an ASCII letter stands for the whole key, both cases and the
// Control and Alt combinations with their key-code bits; written as the bare
// letter, it is a letter for Caps Lock too.
#pragma once

#include "keyboardmap.h"

#include <cstdint>
#include <string_view>

namespace ZefKeyboardMap {

// True for an ASCII letter.
constexpr bool isAsciiLetter(std::uint16_t unicode)
{
    return (unicode >= 'a' && unicode <= 'z') || (unicode >= 'A' && unicode <= 'Z');
}

// True for a symbol token that is one ASCII letter and nothing else ("q"):
// as the only symbol of a key line it is a letter for Caps Lock.
constexpr bool isLetterToken(std::string_view token)
{
    return token.size() == 1 && isAsciiLetter(static_cast<unsigned char>(token[0]));
}

// The mapping that the rule stores under `combination` (0 to 15) for the
// letter `plain` with the key code `zefcode` and the flags `flags`: Shift
// gives the other case unless Alt is held, Control the lower case with the
// Control bit in the key code, Alt the Alt bit.
constexpr Mapping letterRule(std::uint16_t keycode, std::uint16_t plain, std::uint32_t zefcode,
                             std::uint8_t flags, std::uint8_t combination)
{
    const bool upper = plain <= 'Z';
    const auto other = static_cast<std::uint16_t>(upper ? plain + 0x20 : plain - 0x20);
    const auto lower = static_cast<std::uint16_t>(upper ? plain + 0x20 : plain);
    const bool shift = combination & ModShift;
    const bool control = combination & ModControl;
    const bool alt = combination & ModAlt;
    std::uint16_t unicode = plain;
    if (control)
        unicode = lower;
    else if (shift && !alt)
        unicode = other;
    const std::uint32_t code = zefcode | (control ? ControlModifier : 0) | (alt ? AltModifier : 0);
    return Mapping{keycode, unicode, code, combination, flags, 0};
}

} // namespace ZefKeyboardMap
