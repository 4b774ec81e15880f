#include "consolerules.h"

#include "keysyms.h"

using namespace ZefKeyboardMap;

namespace ZefXkb {

bool isAsciiLetter(std::uint16_t unicode)
{
    return (unicode >= 'a' && unicode <= 'z') || (unicode >= 'A' && unicode <= 'Z');
}

Mapping letterRule(std::uint16_t keycode, std::uint16_t plain, std::uint8_t flags,
                   std::uint8_t combination)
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
    const std::uint32_t zefcode = static_cast<std::uint32_t>(upper ? plain : plain - 0x20) |
                                  (control ? ControlModifier : 0) | (alt ? AltModifier : 0);
    return Mapping{keycode, unicode, zefcode, combination, flags, 0};
}

std::optional<Mapping> controlOf(std::uint16_t unicode)
{
    // As the letter rule has it (Control_h would read as BackSpace).
    if (isAsciiLetter(unicode))
        return letterRule(0, unicode, 0, ModControl);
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
