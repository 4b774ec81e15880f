/*
 * Compares a key's first keysym and its modifiers with a few fixed cases; the converter stores the
 * named action over the layout's own mapping.
 */
#include "consolerules.h"

#include "keyboardmap.h"

#include <xkbcommon/xkbcommon-keysyms.h>

using namespace ZefKeyboardMap;

namespace ZefXkb {

const char *consoleAction(std::uint32_t keysym, std::uint8_t combination)
{
    static const char *const consoles[] = {"Console_1", "Console_2",  "Console_3",  "Console_4",
                                           "Console_5", "Console_6",  "Console_7",  "Console_8",
                                           "Console_9", "Console_10", "Console_11", "Console_12"};
    // Equality, not a bit test: with Shift or AltGr also held, both flags are false and the result
    // is nullptr.
    const bool alt = combination == ModAlt;
    const bool controlAlt = combination == (ModControl | ModAlt);
    // The range check keeps the index within the table: F3 is F1 + 2, so consoles[2], Console_3.
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F12 && (alt || controlAlt))
        return consoles[keysym - XKB_KEY_F1];
    if (alt && keysym == XKB_KEY_Left)
        return "Decr_Console";
    if (alt && keysym == XKB_KEY_Right)
        return "Incr_Console";
    if (controlAlt && (keysym == XKB_KEY_Delete || keysym == XKB_KEY_KP_Delete))
        return "Boot";
    return nullptr;
}

} // namespace ZefXkb
