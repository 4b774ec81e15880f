// The sweeps over the installed layouts: every layout of the rules' list and
// the first variant of each.
#pragma once

#include "layoutlist.h"
#include "xkblayout.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace xkbtest {

// Compiles each pair in turn into `layout` and calls `use` (under a trace of
// the pair's name); a pair that does not compile is a failure. The number of
// pairs.
template <typename Use> std::size_t eachLayoutPair(ZefXkb::XkbLayout &layout, const Use &use)
{
    const auto pairs = ZefXkb::layoutPairs();
    EXPECT_GT(pairs.size(), 150u);
    for (const auto &[name, variant] : pairs) {
        SCOPED_TRACE(name + (variant.empty() ? "" : "(" + variant + ")"));
        ZefXkb::LayoutNames names;
        names.layout = name;
        names.variant = variant;
        if (!layout.compile(names)) {
            ADD_FAILURE() << layout.error();
            continue;
        }
        use();
    }
    return pairs.size();
}

} // namespace xkbtest
