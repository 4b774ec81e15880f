// Library part: the vocabulary (declared in modifiernames.h).

#include "modifiernames.h"

#include "keyboardmap.h"
#include "keysyms.h"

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
    if (modifiers == ModPlain)
        return "plain";
    std::string text;
    for (const std::string &word : modifierWords(modifiers)) {
        if (!text.empty())
            text += '+';
        text += word;
    }
    return text;
}

} // namespace ZefKeyboardMap
