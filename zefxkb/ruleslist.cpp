#include "ruleslist.h"

#include <algorithm>
#include <fstream>
#include <string_view>

namespace ZefXkb {

namespace {

// The whole of `file`; false when it cannot be read.
bool readText(const std::string &file, std::string &text)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0)
        return false;
    text.resize(static_cast<std::size_t>(size));
    in.read(text.data(), size);
    text.resize(static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

// The next word of `text` from `at` on, blanks skipped; empty at the end.
std::string_view nextWord(std::string_view text, std::size_t &at)
{
    at = std::min(text.find_first_not_of(" \t\r", at), text.size());
    const std::size_t end = std::min(text.find_first_of(" \t\r", at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end;
    return word;
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

} // namespace

bool readRulesLst(const std::string &file, RulesList &list)
{
    std::string text;
    if (!readText(file, text))
        return false;
    std::string_view section;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        if (line.substr(0, 2) == "! ") {
            section = line.substr(2);
            while (!section.empty() && (section.back() == ' ' || section.back() == '\r'))
                section.remove_suffix(1);
            continue;
        }
        std::size_t at = 0;
        const std::string name(nextWord(line, at));
        if (name.empty())
            continue;
        if (section == "model") {
            list.models.push_back(name);
        } else if (section == "layout") {
            list.layouts.push_back(name);
        } else if (section == "variant") {
            const std::string_view layout = nextWord(line, at);
            if (layout.size() > 1 && layout.back() == ':')
                list.variants.emplace_back(layout.substr(0, layout.size() - 1), name);
        } else if (section == "option" && name.find(':') != std::string::npos) {
            // Not the groups' names ("caps"), which are no options.
            list.options.push_back(name);
        }
    }
    return true;
}

bool readRulesXml(const std::string &file, RulesList &list)
{
    std::string text;
    if (!readText(file, text))
        return false;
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
