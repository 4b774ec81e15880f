// A small XKB layout of the tests' own, "zt", in a directory given to the
// compiler as an include path; the rest of it comes from the installed data.
#pragma once

#include "testutil.h"

#include <string>

namespace xkbtest {

inline constexpr const char *Symbols = R"xkb(
default partial alphanumeric_keys
xkb_symbols "basic" {
    include "us(basic)"
    name[Group1] = "Test";
    key <AD01> { [ q, Q, at, Greek_OMEGA ] };
    key <AC01> { [ adiaeresis, Adiaeresis ] };
    key <AE12> { [ dead_caron, dead_abovering, dead_stroke, U1D400 ] };
    key <AB01> { [ Cyrillic_ya, Cyrillic_YA ] };
    key <AE01> { [ 1, exclam, EuroSign, U1F600 ] };
    key <AE04> { [ 4, dollar, backslash, VoidSymbol ] };
    include "level3(ralt_switch)"
};
)xkb";

// A directory holding symbols/zt.
struct Layouts {
    testutil::TempDir dir;
    Layouts() { dir.write("symbols/zt", Symbols); }
    std::string path() const { return dir.path().string(); }
};

} // namespace xkbtest
