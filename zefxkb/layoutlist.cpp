#include "layoutlist.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

namespace ZefXkb {

namespace {

// The layouts ("  de              German") and the variants ("  nodeadkeys
// de: German (no dead keys)") of the list, each in the list's order.
struct RulesList {
    std::vector<std::string> layouts;
    std::vector<std::pair<std::string, std::string>> variants;
};

// The next word of `line` from `at` on, as a stream reads one: blanks
// skipped, then up to the next blank; empty at the end of the line.
std::string_view nextWord(std::string_view line, std::size_t &at)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (at < line.size() && blank(line[at]))
        ++at;
    const std::size_t begin = at;
    while (at < line.size() && !blank(line[at]))
        ++at;
    return line.substr(begin, at - begin);
}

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
        std::size_t at = 0;
        const std::string_view name = nextWord(line, at);
        if (name.empty())
            continue;
        if (section == "layout") {
            list.layouts.emplace_back(name);
        } else if (section == "variant") {
            std::string_view layout = nextWord(line, at);
            if (layout.size() > 1 && layout.back() == ':') {
                layout.remove_suffix(1);
                list.variants.emplace_back(layout, name);
            }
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

namespace {

bool plainName(const std::string &name)
{
    if (name.empty() || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '+' || c == '.' || c == ':';
    });
}

std::vector<std::string> commaList(const std::string &text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

std::size_t editDistance(const std::string &a, const std::string &b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The three names of `list` nearest to `name`, nearest first.
std::string nearest(const std::string &name, std::vector<std::string> list)
{
    std::stable_sort(list.begin(), list.end(), [&](const std::string &a, const std::string &b) {
        return editDistance(name, a) < editDistance(name, b);
    });
    std::string text;
    for (std::size_t i = 0; i < list.size() && i < 3; ++i)
        text += (i > 0 ? ", " : "") + list[i];
    return text;
}

} // namespace

std::string layoutNamesRefusal(const LayoutNames &names,
                               const std::vector<std::string> &includePaths)
{
    std::vector<std::pair<const char *, std::string>> all{{"rules", names.rules},
                                                          {"model", names.model}};
    for (const auto &[what, list] :
         {std::pair<const char *, const std::string &>{"layout", names.layout},
          {"variant", names.variant},
          {"option", names.options}})
        for (const std::string &name : commaList(list))
            if (!name.empty() || std::string(what) == "layout")
                all.emplace_back(what, name);
    for (const auto &[what, name] : all)
        if (!plainName(name))
            return "'" + name + "' is no " + what +
                   " name of the XKB tree (letters, digits and _-+.: only, not starting with a "
                   "dot)";

    std::vector<std::string> trees = includePaths;
    trees.push_back(std::filesystem::path(DefaultRulesList).parent_path().parent_path().string());
    std::string rulesList;
    for (const std::string &tree : trees) {
        const std::string candidate = tree + "/rules/" + names.rules + ".lst";
        if (std::filesystem::exists(candidate)) {
            rulesList = candidate;
            break;
        }
    }
    if (rulesList.empty())
        return {};
    const std::vector<std::string> layouts = readRulesList(rulesList).layouts;
    for (const std::string &layout : commaList(names.layout)) {
        if (std::find(layouts.begin(), layouts.end(), layout) != layouts.end())
            continue;
        const bool own =
            std::any_of(includePaths.begin(), includePaths.end(), [&](const auto &dir) {
                return std::filesystem::exists(std::filesystem::path(dir) / "symbols" / layout);
            });
        if (!own)
            return "'" + layout + "' is no layout of " + rulesList +
                   " (nearest: " + nearest(layout, layouts) + ")";
    }
    return {};
}

} // namespace ZefXkb
