// Placeholder until the resolver lands: modifier names only.
#include "keysyms.h"
#include "keymapparser.h"

using namespace ZefKeyboardMap;

namespace ZefKeyboardMap {
const modifier_map_t modifier_map[modifier_map_size] = {
    {"plain", ModPlain, 0},
    {"shift", ModShift, ShiftModifier},
    {"altgr", ModAltGr, AltModifier},
    {"control", ModControl, ControlModifier},
    {"alt", ModAlt, AltModifier},
    {"meta", ModAlt, AltModifier},
    {"shiftl", ModShiftL, ShiftModifier},
    {"shiftr", ModShiftR, ShiftModifier},
    {"ctrll", ModCtrlL, ControlModifier},
    {"ctrlr", ModCtrlR, ControlModifier},
};
const symbol_map_t symbol_map[] = {{"", KeyUnknown}};
const std::size_t symbol_map_size = 0;
const symbol_synonyms_t symbol_synonyms[] = {{"", ""}};
const std::size_t symbol_synonyms_size = 0;
const symbol_dead_unicode_t symbol_dead_unicode[] = {{0, 0}};
const std::size_t symbol_dead_unicode_size = 0;
} // namespace ZefKeyboardMap

bool KeymapParser::parseModifier(std::string_view str, std::uint8_t &modifier)
{
    std::string lstr(str);
    for (char &c : lstr)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const auto &row : modifier_map) {
        if (lstr == row.symbol) {
            modifier = row.modifier;
            return true;
        }
    }
    return false;
}

std::uint32_t KeymapParser::toZefModifiers(std::uint8_t modifiers)
{
    std::uint32_t result = 0;
    for (const auto &row : modifier_map)
        if (row.modifier & modifiers)
            result |= row.zefmodifier;
    return result;
}

bool KeymapParser::parseSymbol(std::string_view str, std::uint16_t &unicode,
                               std::uint32_t &zefcode, std::uint8_t &flags,
                               std::uint16_t &special) const
{
    flags = 0;
    special = 0;
    zefcode = KeyUnknown;
    unicode = NoUnicode;
    if (str.size() == 1 && str[0] >= 'a' && str[0] <= 'z') {
        unicode = static_cast<std::uint16_t>(str[0]);
        zefcode = static_cast<std::uint32_t>(str[0] - 0x20);
        return true;
    }
    return false;
}
