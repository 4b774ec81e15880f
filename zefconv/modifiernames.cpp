// Library part: the vocabulary (declared in modifiernames.h).

#include "modifiernames.h"

#include "keyboardmap.h"
#include "keysyms.h"

#include <array>
#include <string_view>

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

namespace {

// The names of all 256 combinations, one after another, and where each starts.
struct CombinationNames {
    std::string text;
    std::array<std::uint16_t, 257> starts{};
};

CombinationNames makeCombinationNames()
{
    std::array<std::string_view, 8> words;
    for (unsigned bit = 0; bit < 8; ++bit)
        words[bit] = modifierName(static_cast<std::uint8_t>(1u << bit));
    CombinationNames names;
    names.text.reserve(8192);
    for (unsigned m = 0; m < 256; ++m) {
        const std::size_t start = names.text.size();
        names.starts[m] = static_cast<std::uint16_t>(start);
        if (m == ModPlain)
            names.text += "plain";
        for (unsigned bit = 0; bit < 8; ++bit)
            if (m & (1u << bit)) {
                if (names.text.size() > start)
                    names.text += '+';
                names.text += words[bit];
            }
    }
    names.starts[256] = static_cast<std::uint16_t>(names.text.size());
    return names;
}

} // namespace

std::string combinationName(std::uint8_t modifiers)
{
    // Made once for all 256 combinations, as a listing names one per record,
    // into one string: a run that names a few costs little more.
    static const CombinationNames names = makeCombinationNames();
    const std::size_t start = names.starts[modifiers];
    return names.text.substr(start, names.starts[modifiers + 1] - start);
}

} // namespace ZefKeyboardMap
