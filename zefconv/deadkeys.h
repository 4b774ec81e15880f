// Library part: the vocabulary.
//
// The nineteen dead keys of a zefmap, from dead_grave to dead_horn: their X11
// keysyms and names, their key codes and the spacing character each types.
#pragma once

#include "keyboardmap.h"

#include <cstddef>
#include <cstdint>

namespace ZefKeyboardMap {

struct DeadKey {
    std::uint32_t keysym;  // X11 keysym
    const char *name;      // "dead_grave"
    std::uint32_t zefcode; // 0x01001250 + (keysym - 0xfe50)
    std::uint16_t unicode; // its spacing character
};

constexpr std::uint32_t DeadKeysymFirst = 0xfe50; // dead_grave
constexpr std::uint32_t DeadKeysymLast = 0xfe62;  // dead_horn
constexpr std::size_t DeadKeyCount = DeadKeysymLast - DeadKeysymFirst + 1;
static_assert(DeadKeyCount == KeyDeadLast - KeyDeadFirst + 1);

// Row i is the dead key of keysym 0xfe50 + i and key code 0x01001250 + i. The
// six that the keysym vocabulary names (grave, acute, circumflex, tilde,
// diaeresis, cedilla) type the characters the console keymaps give them; the
// others the spacing form of their accent where Unicode has one, and the
// combining mark otherwise (dot below, hook, horn), as the Compose tables give
// for the dead key followed by a space.
inline constexpr DeadKey dead_keys[DeadKeyCount] = {
    {0xfe50, "dead_grave", 0x01001250, 0x0060},
    {0xfe51, "dead_acute", 0x01001251, 0x0027},
    {0xfe52, "dead_circumflex", 0x01001252, 0x005e},
    {0xfe53, "dead_tilde", 0x01001253, 0x007e},
    {0xfe54, "dead_macron", 0x01001254, 0x00af},
    {0xfe55, "dead_breve", 0x01001255, 0x02d8},
    {0xfe56, "dead_abovedot", 0x01001256, 0x02d9},
    {0xfe57, "dead_diaeresis", 0x01001257, 0x0022},
    {0xfe58, "dead_abovering", 0x01001258, 0x02da},
    {0xfe59, "dead_doubleacute", 0x01001259, 0x02dd},
    {0xfe5a, "dead_caron", 0x0100125a, 0x02c7},
    {0xfe5b, "dead_cedilla", 0x0100125b, 0x002c},
    {0xfe5c, "dead_ogonek", 0x0100125c, 0x02db},
    {0xfe5d, "dead_iota", 0x0100125d, 0x037a},
    {0xfe5e, "dead_voiced_sound", 0x0100125e, 0x309b},
    {0xfe5f, "dead_semivoiced_sound", 0x0100125f, 0x309c},
    {0xfe60, "dead_belowdot", 0x01001260, 0x0323},
    {0xfe61, "dead_hook", 0x01001261, 0x0309},
    {0xfe62, "dead_horn", 0x01001262, 0x031b},
};

// The dead key of an X11 keysym, or nullptr for any other keysym.
constexpr const DeadKey *deadKey(std::uint32_t keysym)
{
    if (keysym < DeadKeysymFirst || keysym > DeadKeysymLast)
        return nullptr;
    return &dead_keys[keysym - DeadKeysymFirst];
}

// The dead key of a key code, or nullptr for any other key code.
constexpr const DeadKey *deadKeyOfCode(std::uint32_t zefcode)
{
    if (zefcode < KeyDeadFirst || zefcode > KeyDeadLast)
        return nullptr;
    return &dead_keys[zefcode - KeyDeadFirst];
}

// The dead key of an accent as kbd's second dead-key type gives it (0x0D00
// plus the accent's Latin-1 code, 0x0DA8 the diaeresis): the dead key whose
// spacing character it is, the acute, diaeresis and cedilla also by their
// Latin-1 spacing forms (0xB4, 0xA8, 0xB8); nullptr for any other accent.
constexpr const DeadKey *deadKeyOfAccent(std::uint16_t accent)
{
    switch (accent) {
    case 0xb4:
        accent = 0x27;
        break;
    case 0xa8:
        accent = 0x22;
        break;
    case 0xb8:
        accent = 0x2c;
        break;
    default:
        break;
    }
    for (const DeadKey &dead : dead_keys)
        if (dead.unicode == accent)
            return &dead;
    return nullptr;
}

} // namespace ZefKeyboardMap
