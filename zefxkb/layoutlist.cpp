/*
 * Reads the rules list and reduces it to (layout, variant) pairs, either one plain and at most one
 * variant pair for each layout, or the variants just as listed.
 */
#include "layoutlist.h"

#include "ruleslist.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace ZefXkb {

std::vector<std::pair<std::string, std::string>> layoutPairs(const std::string &rulesList,
                                                             const std::string &symbolsDir)
{
    RulesList list;
    readRulesLst(rulesList, list);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string &layout : list.layouts)
        pairs.emplace_back(layout, "");
    // An insert succeeds only for a layout's first variant: of (de, nodeadkeys) and (de, neo), the
    // second is dropped.
    std::set<std::string> withVariant;
    for (const auto &[layout, variant] : list.variants)
        if (withVariant.insert(layout).second)
            pairs.emplace_back(layout, variant);
    // Each layout, then the layout with its first variant.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // Only the layout's name is looked up, so its plain and variant pairs go together.
    std::erase_if(pairs, [&](const auto &pair) {
        return !std::filesystem::exists(std::filesystem::path(symbolsDir) / pair.first);
    });
    return pairs;
}

std::vector<std::pair<std::string, std::string>> layoutVariants(const std::string &rulesList)
{
    RulesList list;
    readRulesLst(rulesList, list);
    return list.variants;
}

} // namespace ZefXkb
