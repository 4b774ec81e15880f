// The files a conversion reads, as a rule of make: zefdump --depfile, which a
// build runs beside zefconv so that the map is made again when any of them
// changes (a depfile, as Ninja and make read it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ZefDump {

// Reads the keymap sources as zefconv reads them (in order, into one table,
// with every include copy found from the working directory) and gives the
// name of each file read, made absolute, each once, in the order first read.
// False, with `error` saying which file and why, when a source cannot be read
// or the table stays empty, as zefconv would fail.
bool filesRead(const std::vector<std::string> &sources, std::vector<std::string> &files,
               std::string &error);

// "TARGET: FILE FILE ...\n", each name escaped for make and Ninja (a space,
// a '#' and a backslash before either with a backslash, '$' doubled).
std::string makeRule(std::string_view target, const std::vector<std::string> &files);

} // namespace ZefDump
