// zefxkb's command line: the options, read into what a run needs.
#pragma once

#include "xkblayout.h"

#include <string>
#include <vector>

namespace ZefXkb {

struct RunOptions {
    LayoutNames names;
    bool header = false; // the keyboard handler's default-keymap header, not a zefmap
    bool quiet = false;  // no summary of what the zefmap cannot hold
    std::string locale = "en_US.UTF-8";
    std::vector<std::string> includePaths;
    const char *output = nullptr; // "-" for standard output
};

// Reads the command line into `options`. -1 when the run goes on; else the
// exit code, with the usage error said, or --help's or --version's text
// written (`version` is the program's).
int readRunOptions(int argc, char **argv, const char *version, RunOptions &options);

// The options of a comma-separated list that switch between layouts
// ("grp:alt_shift_toggle"): a zefmap has no layout switch to keep them.
std::vector<std::string> groupSwitchOptions(const std::string &options);

} // namespace ZefXkb
