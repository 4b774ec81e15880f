// Library part: the vocabulary (declared in modifiernames.h).

#include "modifiernames.h"

#include "keyboardmap.h"
#include "keysyms.h"

#include <array>

namespace ZefKeyboardMap {

const char *modifierName(std::uint8_t bit)
{
    for (const modifier_map_t &row : modifier_map)
        if (row.modifier == bit)
            return row.symbol;
    return nullptr;
}

std::vector<std::string> modifierWords(std::uint8_t modifiers)
{
    std::vector<std::string> words;
    for (int bit = 0; bit < 8; ++bit)
        if (modifiers & (1u << bit))
            words.emplace_back(modifierName(static_cast<std::uint8_t>(1u << bit)));
    return words;
}

std::string combinationName(std::uint8_t modifiers)
{
    // Made once for all 256 combinations: a listing names one per record.
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> made;
        made[ModPlain] = "plain";
        for (unsigned m = 1; m < 256; ++m)
            for (const std::string &word : modifierWords(static_cast<std::uint8_t>(m))) {
                if (!made[m].empty())
                    made[m] += '+';
                made[m] += word;
            }
        return made;
    }();
    return names[modifiers];
}

} // namespace ZefKeyboardMap
