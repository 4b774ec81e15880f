/*
 * Scans XKB rules lists in their two forms, .lst line by line and .xml tag by tag, and hands the
 * names found to a callback. The read functions are the same scans with a callback that appends to
 * a RulesList. The views passed on point into the file's mapping, which goes away when the scan
 * returns, so a callback that keeps a name has to copy it, as the one from addTo does.
 */
#include "ruleslist.h"

#include "mappedfile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace ZefXkb {

namespace {

// Filled at compile time and indexed by byte value. The line feed is not in it, since nextLine has
// already cut it off.
constexpr auto blanks = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {' ', '\t', '\r'})
        table[c] = true;
    return table;
}();
bool blank(char c)
{
    // Where char is signed, a UTF-8 byte above 0x7f would be a negative index without the cast.
    return blanks[static_cast<unsigned char>(c)];
}

// The next word of `text` from `at` on, blanks skipped; empty at the end.
std::string_view nextWord(std::string_view text, std::size_t &at)
{
    while (at < text.size() && blank(text[at]))
        ++at;
    const std::size_t start = at;
    while (at < text.size() && !blank(text[at]))
        ++at;
    return text.substr(start, at - start);
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    // A non-blank exists here, so the second search finds one too: for " de\n" it gives 2, start
    // is 1, and the length is 2.
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

} // namespace

bool scanRulesLst(const std::string &file, const ListedNames &each)
{
    const MappedFile map(file);
    if (!map.read())
        return false;
    const std::string_view text = map.text();
    enum class Section { Other, Model, Layout, Variant, Option } section = Section::Other;
    for (std::size_t start = 0; start < text.size();) {
        const std::string_view line = nextLine(text, start);
        if (line.substr(0, 2) == "! ") {
            std::string_view name = line.substr(2);
            // Dropping the carriage return lets the headings of a file with CRLF line ends match
            // too.
            while (!name.empty() && (name.back() == ' ' || name.back() == '\r'))
                name.remove_suffix(1);
            // A heading of another name ends the section before it, so its lines are skipped until
            // a known heading comes.
            section = name == "model"     ? Section::Model
                      : name == "layout"  ? Section::Layout
                      : name == "variant" ? Section::Variant
                      : name == "option"  ? Section::Option
                                          : Section::Other;
            continue;
        }
        if (section == Section::Other)
            continue;
        std::size_t at = 0;
        const std::string_view name = nextWord(line, at);
        if (name.empty())
            continue;
        switch (section) {
        case Section::Model:
            each(ListedName::Model, name, {});
            break;
        case Section::Layout:
            each(ListedName::Layout, name, {});
            break;
        case Section::Variant:
            // In "  nodeadkeys      de: German" the second word is "de:", which gives the layout
            // "de". A line whose second word lacks the colon, or is only a colon, is passed over.
            if (const std::string_view layout = nextWord(line, at);
                layout.size() > 1 && layout.back() == ':')
                each(ListedName::Variant, name, layout.substr(0, layout.size() - 1));
            break;
        case Section::Option:
            // Not the groups' names ("caps"), which are no options.
            if (name.find(':') != std::string_view::npos)
                each(ListedName::Option, name, {});
            break;
        case Section::Other:
            break;
        }
    }
    return true;
}

bool scanRulesXml(const std::string &file, const ListedNames &each)
{
    const MappedFile map(file);
    if (!map.read())
        return false;
    const std::string_view text = map.text();
    constexpr std::size_t none = std::string_view::npos;
    // The elements open at the scan's place, and the layout whose variants follow.
    std::vector<std::string_view> open;
    std::string_view layout;
    for (std::size_t at = text.find('<'); at != none; at = text.find('<', at)) {
        if (text.compare(at, 4, "<!--") == 0) {
            // A comment is skipped whole, so that tags inside it do not reach the stack. One that
            // never ends stops the scan, which still returns true with the names given so far.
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
        // A closing tag takes off the innermost element without comparing names, so the stack is
        // right only for well-nested XML; the check keeps a stray one from popping an empty stack.
        if (tag.front() == '/') {
            if (!open.empty())
                open.pop_back();
            continue;
        }
        // Attributes are cut off: `layout a="b"` goes on the stack as "layout". Without a blank,
        // find_first_of gives npos and substr keeps the whole tag.
        open.emplace_back(tag.substr(0, tag.find_first_of(" \t\r\n")));
        // <name>: the name of the item whose configItem holds it.
        if (open.back() != "name" || open.size() < 3 || open[open.size() - 2] != "configItem")
            continue;
        // `at` stays just behind <name>, so the loop meets </name> next and pops it.
        const std::size_t close = text.find('<', at);
        if (close == none)
            break;
        const std::string_view name = trimmed(text.substr(at, close - at));
        // With layout, variantList, variant, configItem, name as the innermost elements, the third
        // from the top is "variant", while `layout` still holds the name read from the layout's
        // own configItem.
        const std::string_view item = open[open.size() - 3];
        if (item == "model") {
            each(ListedName::Model, name, {});
        } else if (item == "layout") {
            layout = name;
            each(ListedName::Layout, name, {});
        } else if (item == "variant" && !layout.empty()) {
            each(ListedName::Variant, name, layout);
        } else if (item == "option") {
            each(ListedName::Option, name, {});
        }
    }
    return true;
}

ListedNames addTo(RulesList &list)
{
    return [&list](ListedName what, std::string_view name, std::string_view layout) {
        switch (what) {
        case ListedName::Model:
            list.models.emplace_back(name);
            break;
        case ListedName::Layout:
            list.layouts.emplace_back(name);
            break;
        case ListedName::Variant:
            // The pair holds the layout first, the reverse of the callback's order of arguments.
            list.variants.emplace_back(layout, name);
            break;
        case ListedName::Option:
            list.options.emplace_back(name);
            break;
        }
    };
}

bool readRulesLst(const std::string &file, RulesList &list)
{
    return scanRulesLst(file, addTo(list));
}

bool readRulesXml(const std::string &file, RulesList &list)
{
    return scanRulesXml(file, addTo(list));
}

} // namespace ZefXkb
