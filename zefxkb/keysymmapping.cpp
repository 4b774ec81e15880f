#include "keysymmapping.h"

#include "keysyms.h"
#include "letterrule.h"
#include "text.h"
#include "xkbnames.h"

#include <xkbcommon/xkbcommon.h>

using namespace ZefKeyboardMap;

namespace ZefXkb {

std::string keysymName(std::uint32_t sym)
{
    char name[64];
    if (xkb_keysym_get_name(sym, name, sizeof name) < 0)
        return "unnamed";
    return name;
}

bool isCharacter(std::uint32_t u)
{
    return u >= 0x20 && !(u >= 0x7f && u <= 0x9f) && u != 0;
}

Mapping characterMapping(std::uint32_t sym, std::uint16_t u)
{
    // The name through the table of XKB names first (KP_Decimal is KP_Period).
    OtherKey named{};
    if (resolveOtherKey(keysymName(sym), named) && named.unicode == u && named.flags == 0 &&
        named.special == 0)
        return Mapping{0, named.unicode, named.zefcode, 0, 0, 0};
    Mapping m{};
    std::string form;
    if (isAsciiLetter(u))
        form = std::string(1, static_cast<char>(u));
    else
        form = Text::codePointText(u);
    resolveKeysym(form, m.unicode, m.zefcode, m.flags, m.special);
    // A keypad character the vocabulary has no name for (KP_Equal) is still
    // a keypad key, as KP_0 to KP_9 are.
    if (sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_Equal && m.zefcode != KeyUnknown)
        m.zefcode |= KeypadModifier;
    return m;
}

std::uint32_t keyCodeBits(std::uint8_t c)
{
    return ((c & ModControl) ? ControlModifier : 0) | ((c & ModAlt) ? AltModifier : 0);
}

bool isKeyOfNoConsole(std::uint32_t sym, const std::string &name)
{
    return name.rfind("XF86", 0) == 0 || (sym >= 0xff00 && sym <= 0xffff) ||
           sym == XKB_KEY_ISO_Next_Group || (sym >= 0x1000ff00 && sym <= 0x1008ffff);
}

} // namespace ZefXkb
