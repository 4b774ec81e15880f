/*
 * Compares a key's first keysym and the exact set of held modifiers with a few fixed rules.
 */
#include "consolerules.h"

#include "keyboardmap.h"

#include <xkbcommon/xkbcommon-keysyms.h>

using namespace ZefKeyboardMap;

namespace ZefXkb {

std::uint16_t consoleAction(std::uint32_t keysym, std::uint8_t combination)
{
    // Equality, not a bit test: Shift or AltGr held as well makes both flags false, so the result
    // is 0.
    const bool alt = combination == ModAlt;
    const bool controlAlt = combination == (ModControl | ModAlt);
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F12 && (alt || controlAlt))
        return static_cast<std::uint16_t>(SystemConsoleFirst + (keysym - XKB_KEY_F1));
    if (alt && keysym == XKB_KEY_Left)
        return SystemConsolePrevious;
    if (alt && keysym == XKB_KEY_Right)
        return SystemConsoleNext;
    if (controlAlt && (keysym == XKB_KEY_Delete || keysym == XKB_KEY_KP_Delete))
        return SystemReboot;
    return 0;
}

} // namespace ZefXkb
