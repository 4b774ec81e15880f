#include "consolerules.h"

#include "keysyms.h"
#include "letterrule.h"

using namespace ZefKeyboardMap;

namespace ZefXkb {

std::optional<Mapping> controlOf(std::uint16_t unicode)
{
    // As the letter rule has it (Control_h would read as BackSpace).
    if (isAsciiLetter(unicode))
        return letterRule(0, unicode, letterCode(unicode), 0, ModControl);
    const char *name = nullptr;
    {
        switch (unicode) {
        case '3':
        case '[':
            name = "Escape";
            break;
        case '4':
        case '\\':
            name = "Control_backslash";
            break;
        case '5':
        case ']':
            name = "Control_bracketright";
            break;
        case '6':
        case '^':
            name = "Control_asciicircum";
            break;
        case '7':
        case '-':
        case '_':
            name = "Control_underscore";
            break;
        case '8':
        case '/':
            name = "Delete";
            break;
        default:
            return std::nullopt;
        }
    }
    Mapping m{};
    if (!resolveKeysym(name, m.unicode, m.zefcode, m.flags, m.special))
        return std::nullopt;
    return m;
}

Mapping withAlt(Mapping m)
{
    m.zefcode |= AltModifier;
    m.modifiers |= ModAlt;
    return m;
}

} // namespace ZefXkb
