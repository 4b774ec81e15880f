/*
 * Reads an XKB rules list into (layout, variant) pairs, remembering which section the last "! "
 * line opened, then groups the pairs by layout name and drops the layouts that have no file in the
 * symbols directory.
 */
#include "layoutlist.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace ZefXkb {

std::vector<std::pair<std::string, std::string>> layoutPairs(const std::string &rulesList,
                                                             const std::string &symbolsDir)
{
    std::ifstream in(rulesList);
    std::vector<std::pair<std::string, std::string>> pairs;
    std::set<std::string> withVariant;
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.rfind("! ", 0) == 0) {
            section = line.substr(2);
            continue;
        }
        // "  de              German" and "  nodeadkeys      de: German (no dead keys)"
        std::istringstream words(line);
        std::string name, layout;
        if (!(words >> name))
            continue;
        if (section == "layout") {
            pairs.emplace_back(name, "");
        } else if (section == "variant" && words >> layout && layout.size() > 1 &&
                   layout.back() == ':') {
            layout.pop_back();
            // insert() reports true for a layout's first variant alone, so later ones add no pair:
            // once "nodeadkeys de:" is in, a further "de:" line is passed over.
            if (withVariant.insert(layout).second)
                pairs.emplace_back(layout, name);
        }
    }
    // Each layout, then the layout with its first variant.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // Tests for the layout's file alone; whether the variant exists inside it is not checked.
    std::erase_if(pairs, [&](const auto &pair) {
        return !std::filesystem::exists(std::filesystem::path(symbolsDir) / pair.first);
    });
    return pairs;
}

} // namespace ZefXkb
