// What an XKB keysym becomes in a zefmap: the dead keys, and the keys whose
// XKB names the keysym vocabulary spells differently or not at all.
#pragma once

#include "deadkeys.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ZefXkb {

// The nineteen dead keys are the library's (deadkeys.h).
using ZefKeyboardMap::DeadKey;
using ZefKeyboardMap::deadKey;

// True for every keysym of the X11 dead-key block (0xfe50 to 0xfe8f), the
// nineteen above and those beyond them (dead_stroke, dead_belowring, ...).
bool isDeadKeysym(std::uint32_t keysym);

// A key that is not a character, as the vocabulary has it.
struct OtherKey {
    std::uint16_t unicode;
    std::uint32_t zefcode;
    std::uint8_t flags;
    std::uint16_t special;
};

// Resolves an XKB keysym name that stands for no character: first through the
// table of XKB names that the vocabulary spells differently (ISO_Level3_Shift
// is AltGr, Multi_key is Compose, XF86Switch_VT_3 is Console_3, ...), then as
// the converter's reader resolves the name. False when the vocabulary has no
// equivalent: names the table marks so (Find and Select, whose vocabulary
// rows are the Home and End keys), names the reader does not know, and names
// that the reader would only take apart into a modifier prefix and a rest.
bool resolveOtherKey(std::string_view xkbName, OtherKey &key);

} // namespace ZefXkb
