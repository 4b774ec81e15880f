#include "layoutnames.h"

#include "mappedfile.h"
#include "ruleslist.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>
#include <sys/stat.h>

namespace ZefXkb {

namespace {

// `name` in the directory `dir`, as paths join: without a slash after an
// empty directory or one that ends in one.
std::string joined(const std::string &dir, const std::string &name)
{
    return dir.empty() || dir.back() == '/' ? dir + name : dir + '/' + name;
}

bool regularFile(const std::string &path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The directory of a file, as paths compare: its name and the slashes
// before it left out (but a root's), and each run of slashes one.
std::string directoryOf(const std::string &file)
{
    const std::size_t slash = file.rfind('/');
    std::string dir = slash == std::string::npos ? "" : file.substr(0, slash);
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (dir.empty() && slash != std::string::npos)
        dir = "/";
    std::string single;
    for (const char c : dir)
        if (c != '/' || single.empty() || single.back() != '/')
            single += c;
    return single;
}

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

bool holds(const std::vector<std::string> &list, const std::string &name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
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

// " (nearest: A, B, C)": the three names of `list` nearest to `name`, nearest
// first, in the list's order where they are as near.
std::string nearest(const std::string &name, const std::vector<std::string> &list)
{
    std::vector<std::pair<std::size_t, std::string>> ranked;
    std::set<std::string> seen;
    for (const std::string &candidate : list)
        if (seen.insert(candidate).second)
            ranked.emplace_back(editDistance(name, candidate), candidate);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string text;
    for (std::size_t i = 0; i < ranked.size() && i < 3; ++i)
        text += (i > 0 ? ", " : "") + ranked[i].second;
    return " (nearest: " + text + ")";
}

// The rules' lists of every tree, read together, and the trees without one.
struct TreeLists {
    RulesList list;
    std::vector<std::string> files;
    std::vector<std::string> ownTrees;
};

// The main list of the rules in a tree's rules directory, its .lst or else
// its .xml, scanned with `each`; false where it has neither that can be read.
bool scanMainList(const std::string &dir, const std::string &rules, const ListedNames &each,
                  std::string *file = nullptr)
{
    for (const bool xml : {false, true}) {
        const std::string path = joined(dir, rules + (xml ? ".xml" : ".lst"));
        if (!regularFile(path))
            continue;
        if (!(xml ? scanRulesXml(path, each) : scanRulesLst(path, each)))
            continue;
        if (file)
            *file = path;
        return true;
    }
    return false;
}

TreeLists readTreeLists(const std::string &rules, const std::vector<std::string> &trees)
{
    TreeLists lists;
    const ListedNames into = addTo(lists.list);
    for (const std::string &tree : trees) {
        const std::string dir = joined(tree, "rules");
        // The .lst holds what the .xml holds, not the extras.
        std::string file;
        bool listed = scanMainList(dir, rules, into, &file);
        if (listed)
            lists.files.push_back(file);
        const std::string extras = joined(dir, rules + ".extras.xml");
        if (regularFile(extras) && scanRulesXml(extras, into)) {
            lists.files.push_back(extras);
            listed = true;
        }
        if (!listed)
            lists.ownTrees.push_back(tree);
    }
    return lists;
}

// Whether the main lists of the trees hold every name of `names`: the model,
// each layout, each variant as one of its own layout's, each option. The
// extras read beside them can only add names, so the whole check then
// accepts the names, without a warning, whatever else the trees hold.
bool allListed(const LayoutNames &names, const std::vector<std::string> &trees)
{
    const std::vector<std::string> layouts = commaList(names.layout);
    const std::vector<std::string> variants =
        names.variant.empty() ? std::vector<std::string>{} : commaList(names.variant);
    if (variants.size() > layouts.size())
        return false;
    const std::vector<std::string> options = commaList(names.options);
    bool model = false;
    std::vector<bool> layout(layouts.size()), variant(layouts.size()), option(options.size());
    for (std::size_t i = 0; i < layouts.size(); ++i)
        variant[i] = i >= variants.size() || variants[i].empty();
    for (std::size_t i = 0; i < options.size(); ++i)
        option[i] = options[i].empty();
    const ListedNames each = [&](ListedName what, std::string_view name, std::string_view of) {
        switch (what) {
        case ListedName::Model:
            model = model || name == names.model;
            break;
        case ListedName::Layout:
            for (std::size_t i = 0; i < layouts.size(); ++i)
                layout[i] = layout[i] || name == layouts[i];
            break;
        case ListedName::Variant:
            for (std::size_t i = 0; i < variants.size(); ++i)
                variant[i] = variant[i] || (name == variants[i] && of == layouts[i]);
            break;
        case ListedName::Option:
            for (std::size_t i = 0; i < options.size(); ++i)
                option[i] = option[i] || name == options[i];
            break;
        }
    };
    for (const std::string &tree : trees)
        scanMainList(joined(tree, "rules"), names.rules, each);
    const auto all = [](const std::vector<bool> &found) {
        return std::find(found.begin(), found.end(), false) == found.end();
    };
    return model && all(layout) && all(variant) && all(option);
}

// "A", "A or B", "A, B or C": each file after the first by its name alone
// where it stands in the directory of the one before.
std::string filesText(const std::vector<std::string> &files)
{
    std::string text;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0)
            text += i + 1 == files.size() ? " or " : ", ";
        const std::string &file = files[i];
        const bool besideLast = i > 0 && directoryOf(files[i - 1]) == directoryOf(file);
        text += besideLast ? file.substr(file.rfind('/') + 1) : file;
    }
    return text;
}

// The variants that a symbols file defines: the names of its sections
// (xkb_symbols "nodeadkeys" {).
std::vector<std::string> symbolsSections(const std::string &file)
{
    const MappedFile map(file);
    const std::string_view text = map.text();
    std::vector<std::string> sections;
    for (std::size_t start = 0; start < text.size();) {
        const std::string_view line = nextLine(text, start);
        const std::size_t at = line.find("xkb_symbols");
        if (at == std::string_view::npos || line.find("//") < at)
            continue;
        const std::size_t open = line.find('"', at);
        const std::size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
        if (close != std::string_view::npos)
            sections.emplace_back(line.substr(open + 1, close - open - 1));
    }
    return sections;
}

std::string plainNamesRefusal(const LayoutNames &names)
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
    return {};
}

} // namespace

CheckedNames checkLayoutNames(const LayoutNames &names, const std::vector<std::string> &trees)
{
    CheckedNames checked;
    checked.refusal = plainNamesRefusal(names);
    if (!checked.refusal.empty())
        return checked;
    // Most names are in the main list of the rules: it alone then tells.
    if (allListed(names, trees))
        return checked;
    const TreeLists lists = readTreeLists(names.rules, trees);
    if (lists.files.empty())
        return checked;
    const RulesList &list = lists.list;
    const std::string listed = filesText(lists.files);

    if (!list.models.empty() && !holds(list.models, names.model)) {
        checked.refusal =
            "'" + names.model + "' is no model of " + listed + nearest(names.model, list.models);
        return checked;
    }

    const std::vector<std::string> layouts = commaList(names.layout);
    const std::vector<std::string> variants =
        names.variant.empty() ? std::vector<std::string>{} : commaList(names.variant);
    for (std::size_t i = layouts.size(); i < variants.size(); ++i) {
        if (!variants[i].empty()) {
            checked.refusal = "'" + variants[i] + "' is the variant of layout " +
                              std::to_string(i + 1) + ", and " + std::to_string(layouts.size()) +
                              (layouts.size() == 1 ? " layout is" : " layouts are") + " given";
            return checked;
        }
    }
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const std::string &layout = layouts[i];
        std::vector<std::string> own;
        for (const std::string &tree : lists.ownTrees) {
            const std::string file = joined(joined(tree, "symbols"), layout);
            if (regularFile(file))
                own.push_back(file);
        }
        const bool inList = holds(list.layouts, layout);
        if (!list.layouts.empty() && !inList && own.empty()) {
            checked.refusal =
                "'" + layout + "' is no layout of " + listed + nearest(layout, list.layouts);
            return checked;
        }
        if (i >= variants.size() || variants[i].empty() || (list.variants.empty() && own.empty()))
            continue;
        // The variants of this layout: the lists' and those of its own files.
        std::vector<std::string> known;
        for (const auto &[of, variant] : list.variants)
            if (of == layout)
                known.push_back(variant);
        for (const std::string &file : own)
            for (std::string &section : symbolsSections(file))
                known.push_back(std::move(section));
        if (holds(known, variants[i]))
            continue;
        std::vector<std::string> from = own;
        if (inList)
            from.insert(from.end(), lists.files.begin(), lists.files.end());
        checked.refusal = "'" + variants[i] + "' is no variant of the layout '" + layout + "' in " +
                          filesText(from) +
                          (known.empty() ? " (it has none)" : nearest(variants[i], known));
        return checked;
    }

    // An option that the lists do not hold may still be one of the rules'
    // own: libxkbcommon is given it, and ignores it if it is not.
    if (!list.options.empty())
        for (const std::string &option : commaList(names.options))
            if (!option.empty() && !holds(list.options, option))
                checked.warnings.push_back("the option '" + option + "' is no option of " + listed +
                                           nearest(option, list.options) + ".");
    return checked;
}

} // namespace ZefXkb
