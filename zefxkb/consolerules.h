// What the console keymaps of the distributions give on every layout beyond
// the layout's own keys: the console's actions.
#pragma once

#include <cstdint>

namespace ZefXkb {

// The System code of the console's action on a key whose first keysym is
// `keysym` under `combination` (ModShift, ModAltGr, ModControl, ModAlt bits),
// or 0 where the console keymaps give the key itself: Alt and Control+Alt with
// F1 to F12 switch to consoles 1 to 12 (Console_1, ...), Alt+Left and
// Alt+Right to the previous and the next (Decr_Console, Incr_Console), and
// Control+Alt+Delete, on the editing block or the keypad, reboots (Boot).
std::uint16_t consoleAction(std::uint32_t keysym, std::uint8_t combination);

} // namespace ZefXkb
