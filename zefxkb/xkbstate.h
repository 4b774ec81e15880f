// libxkbcommon's states held by a unique_ptr: unreferenced when it goes.
#pragma once

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace ZefXkb {

struct StateDeleter {
    void operator()(xkb_state *s) const { xkb_state_unref(s); }
};
struct ComposeStateDeleter {
    void operator()(xkb_compose_state *s) const { xkb_compose_state_unref(s); }
};
using State = std::unique_ptr<xkb_state, StateDeleter>;
using ComposeState = std::unique_ptr<xkb_compose_state, ComposeStateDeleter>;

} // namespace ZefXkb
