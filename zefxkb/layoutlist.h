// The layouts of an XKB rules list (evdev.lst), each alone and with its first
// variant: the pairs that the layout sweep and the benchmark convert.
#pragma once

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

} // namespace ZefXkb
