// The layouts of an XKB rules list (evdev.lst), each alone and with its first
// variant: the pairs that the layout sweep and the benchmark convert.
#pragma once

#include "xkblayout.h"

#include <string>
#include <utility>
#include <vector>

namespace ZefXkb {

inline constexpr const char *DefaultRulesList = "/usr/share/X11/xkb/rules/evdev.lst";
inline constexpr const char *DefaultSymbolsDir = "/usr/share/X11/xkb/symbols";

// (layout, variant) in the list's order: every layout with an empty variant,
// followed by the layout with its first variant where it has one. Layouts
// without a file in `symbolsDir` ("custom", which stands for a layout of the
// user's own) are left out. Empty when the list cannot be read.
std::vector<std::pair<std::string, std::string>>
layoutPairs(const std::string &rulesList = DefaultRulesList,
            const std::string &symbolsDir = DefaultSymbolsDir);

// Every (layout, variant) of the list's variants, in the list's order.
std::vector<std::pair<std::string, std::string>>
layoutVariants(const std::string &rulesList = DefaultRulesList);

// Why libxkbcommon must not be given `names`, or empty when it may: every
// name (rules, model, each layout, variant and option of a comma list) is a
// plain name of the XKB tree, of letters, digits and "_-+.:" not starting
// with a dot (so that no name reaches a file outside the tree, as
// "../../../../etc/passwd" would), and each layout is one of the rules' list
// (rules/RULES.lst in `includePaths` or the default tree) or has a symbols
// file in `includePaths`; for one that is not, the list's nearest names.
// Where no list is found, the plain names are all that is checked.
std::string layoutNamesRefusal(const LayoutNames &names,
                               const std::vector<std::string> &includePaths);

} // namespace ZefXkb
