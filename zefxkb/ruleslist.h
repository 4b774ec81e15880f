// The names that an XKB rules list holds: its models, layouts, the variants
// of each layout, and its options, as the rules' .lst and .xml files give
// them (rules/evdev.lst, rules/evdev.extras.xml).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ZefXkb {

struct RulesList {
    std::vector<std::string> models;
    std::vector<std::string> layouts;
    std::vector<std::pair<std::string, std::string>> variants; // (layout, variant)
    // The options ("caps:escape"), not the names of their groups ("caps").
    std::vector<std::string> options;
};

// What a name of a rules list names.
enum class ListedName { Model, Layout, Variant, Option };

// Called with each name of a list in the file's order: what it names, the
// name, and for a variant the name of its layout (else empty). The views
// last for the call.
using ListedNames =
    std::function<void(ListedName what, std::string_view name, std::string_view layout)>;

// The names of a .lst file, or of a .xml registry, as readRulesLst and
// readRulesXml below read them, each given to `each`. False when the file
// cannot be read.
bool scanRulesLst(const std::string &file, const ListedNames &each);
bool scanRulesXml(const std::string &file, const ListedNames &each);

// What adds each name to `list`, which must outlast it.
ListedNames addTo(RulesList &list);

// The names of a .lst file ("! layout", then "  de              German", and
// "  nodeadkeys      de: German (no dead keys)" under "! variant"; under
// "! option" the groups are the names without a colon), each in the file's
// order, added to `list`. False when the file cannot be read.
bool readRulesLst(const std::string &file, RulesList &list);

// The same from a .xml registry (<layout><configItem><name>de</name>...
// <variantList><variant><configItem><name>nodeadkeys</name>...).
bool readRulesXml(const std::string &file, RulesList &list);

} // namespace ZefXkb
