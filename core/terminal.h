// Warning lines shown on a terminal: a keymap's bytes must not reach it as
// control sequences.
#pragma once

#include <string>
#include <string_view>

// `line` with every byte below 0x20 (but the tab and a line feed that ends
// the line) and 0x7f written as \xNN, NN in lower-case hex.
std::string escapeControlBytes(std::string_view line);
