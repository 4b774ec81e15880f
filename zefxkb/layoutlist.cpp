#include "layoutlist.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace ZefXkb {

namespace {

// The layouts ("  de              German") and the variants ("  nodeadkeys
// de: German (no dead keys)") of the list, each in the list's order.
struct RulesList {
    std::vector<std::string> layouts;
    std::vector<std::pair<std::string, std::string>> variants;
};

RulesList readRulesList(const std::string &rulesList)
{
    std::ifstream in(rulesList);
    RulesList list;
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.rfind("! ", 0) == 0) {
            section = line.substr(2);
            continue;
        }
        std::istringstream words(line);
        std::string name, layout;
        if (!(words >> name))
            continue;
        if (section == "layout") {
            list.layouts.push_back(name);
        } else if (section == "variant" && words >> layout && layout.size() > 1 &&
                   layout.back() == ':') {
            layout.pop_back();
            list.variants.emplace_back(layout, name);
        }
    }
    return list;
}

} // namespace

std::vector<std::pair<std::string, std::string>> layoutPairs(const std::string &rulesList,
                                                             const std::string &symbolsDir)
{
    const RulesList list = readRulesList(rulesList);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string &layout : list.layouts)
        pairs.emplace_back(layout, "");
    std::set<std::string> withVariant;
    for (const auto &[layout, variant] : list.variants)
        if (withVariant.insert(layout).second)
            pairs.emplace_back(layout, variant);
    // Each layout, then the layout with its first variant.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::erase_if(pairs, [&](const auto &pair) {
        return !std::filesystem::exists(std::filesystem::path(symbolsDir) / pair.first);
    });
    return pairs;
}

std::vector<std::pair<std::string, std::string>> layoutVariants(const std::string &rulesList)
{
    return readRulesList(rulesList).variants;
}

} // namespace ZefXkb
