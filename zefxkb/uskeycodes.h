// The key codes of the `us` layout, for the shortcuts of keys whose character
// has no key code of its own.
#pragma once

#include <cstdint>
#include <vector>

namespace ZefXkb {

// The key codes of the `us` layout by scan code, without and with Shift:
// what Control and Alt carry on a key whose character has no key code of its
// own (Control+C on a Cyrillic layout), as the evdev rules give `us` for a
// pc105 keyboard: the main block, space, the key between left Shift and Z,
// the keypad's operators and the rules' extra keys. The layout's keysyms are
// a table of the program; each key code is made the first time it is asked
// for.
class UsKeyCodes {
public:
    // KeyUnknown where `us` has no character with a key code there.
    std::uint32_t get(std::uint16_t scan, bool shift);

private:
    static constexpr std::uint32_t NotRead = 0;

    std::vector<std::uint32_t> m_codes; // by scan code, then Shift; NotRead at first
};

} // namespace ZefXkb
