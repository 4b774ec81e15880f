// The names that an XKB rules list holds: its models, layouts, the variants
// of each layout, and its options, as the rules' .lst and .xml files give
// them (rules/evdev.lst, rules/evdev.extras.xml).
#pragma once

#include <string>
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

// The names of a .lst file ("! layout", then "  de              German", and
// "  nodeadkeys      de: German (no dead keys)" under "! variant"; under
// "! option" the groups are the names without a colon), each in the file's
// order, added to `list`. False when the file cannot be read.
bool readRulesLst(const std::string &file, RulesList &list);

// The same from a .xml registry (<layout><configItem><name>de</name>...
// <variantList><variant><configItem><name>nodeadkeys</name>...).
bool readRulesXml(const std::string &file, RulesList &list);

} // namespace ZefXkb
