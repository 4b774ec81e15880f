#include "ruleslist.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace ZefXkb {

bool readRulesLst(const std::string &file, RulesList &list)
{
    std::ifstream in(file);
    if (!in)
        return false;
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
        if (section == "model") {
            list.models.push_back(name);
        } else if (section == "layout") {
            list.layouts.push_back(name);
        } else if (section == "variant" && words >> layout && layout.size() > 1 &&
                   layout.back() == ':') {
            layout.pop_back();
            list.variants.emplace_back(layout, name);
        } else if (section == "option" && name.find(':') != std::string::npos) {
            // Not the groups' names ("caps"), which are no options.
            list.options.push_back(name);
        }
    }
    return true;
}

namespace {

std::string_view trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

} // namespace

bool readRulesXml(const std::string &file, RulesList &list)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::size_t none = std::string::npos;
    // The elements open at the scan's place, and the layout whose variants follow.
    std::vector<std::string> open;
    std::string layout;
    for (std::size_t at = text.find('<'); at != none; at = text.find('<', at)) {
        if (text.compare(at, 4, "<!--") == 0) {
            at = text.find("-->", at);
            if (at == none)
                break;
            at += 3;
            continue;
        }
        const std::size_t end = text.find('>', at);
        if (end == none)
            break;
        const std::string_view tag(text.data() + at + 1, end - at - 1);
        at = end + 1;
        // Declarations, and elements closed where they open (<modelList/>).
        if (tag.empty() || tag.front() == '?' || tag.front() == '!' || tag.back() == '/')
            continue;
        if (tag.front() == '/') {
            if (!open.empty())
                open.pop_back();
            continue;
        }
        open.emplace_back(tag.substr(0, tag.find_first_of(" \t\r\n")));
        // <name>: the name of the item whose configItem holds it.
        if (open.back() != "name" || open.size() < 3 || open[open.size() - 2] != "configItem")
            continue;
        const std::size_t close = text.find('<', at);
        if (close == none)
            break;
        const std::string name(trimmed(std::string_view(text).substr(at, close - at)));
        const std::string &item = open[open.size() - 3];
        if (item == "model") {
            list.models.push_back(name);
        } else if (item == "layout") {
            layout = name;
            list.layouts.push_back(name);
        } else if (item == "variant" && !layout.empty()) {
            list.variants.emplace_back(layout, name);
        } else if (item == "option") {
            list.options.push_back(name);
        }
    }
    return true;
}

} // namespace ZefXkb
