// The names of a layout checked before libxkbcommon sees them: libxkbcommon
// opens files by them, so only names of the XKB tree may reach it.
#pragma once

#include "xkblayout.h"

#include <string>
#include <vector>

namespace ZefXkb {

struct CheckedNames {
    // Why libxkbcommon must not be given the names, or empty when it may.
    std::string refusal;
    // Each option that the rules do not list, a message each.
    std::vector<std::string> warnings;
};

// Checks `names` against the XKB trees that libxkbcommon searches, in its
// order (`trees`). Every name (rules, model, each layout, variant and option
// of a comma list) must be a plain name of the XKB tree, of letters, digits
// and "_-+.:" not starting with a dot, so that no name reaches a file outside
// the tree, as "../../../../etc/passwd" would. The rules' lists of the trees
// (rules/RULES.lst, or rules/RULES.xml, and rules/RULES.extras.xml, of every
// tree together) then decide: a model or a layout that they do not hold is
// refused, and so is a variant that they do not give its own layout (the
// variant at the same place of the comma list), each with the lists' nearest
// names; an option that they do not hold is a warning, with the nearest
// names (the rules may know options that the lists leave out, such as the
// parts of others, so libxkbcommon still gets it and ignores it if it does
// not know it either). A layout with a symbols file in a tree without
// such lists (an --include-path of one's own) is the user's own, and so are
// the variants that file defines. What the lists hold no name of is not
// checked against them (all of it where no list is found).
CheckedNames checkLayoutNames(const LayoutNames &names, const std::vector<std::string> &trees);

} // namespace ZefXkb
