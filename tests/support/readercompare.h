// The whole reader against the reference reader: the same files read in the
// same order by both must give the same results, tables and warnings, and
// both output forms of the program, read back, must hold the reference's
// tables. For the tests and the fuzzer.
#pragma once

#include "conversioncheck.h"
#include "inputfile.h"
#include "keymapparser.h"
#include "reference.h"

#include <string>
#include <type_traits>
#include <vector>

namespace reference {

// Empty when the program's reader and the reference reader agree on `paths`,
// read from the working directory; else what differs. `check(parser)`, when
// given, is then asked about the program's reader: empty when it is content;
// `check(parser, log)` gets its warning lines as well.
template <typename Check>
std::string compareWithReference(const std::vector<std::string> &paths, Check check)
{
    std::string log;
    KeymapParser parser([&](const KeymapWarning &warning) { log += warningText(warning); });
    ReferenceReader literal;
    for (const std::string &path : paths) {
        InputFile file(path), again(path);
        if (!file.open() || !again.open())
            return "cannot open " + path;
        if (parser.parseKmap(file) != literal.parseKmap(again))
            return "the result of reading " + path + " differs";
    }
    if (parser.keymap() != literal.keymap())
        return "the key mapping tables differ";
    if (parser.keycompose() != literal.keycompose())
        return "the compose rules differ";
    if (log != literal.log() || parser.parseWarningCount() != literal.warningCount())
        return "the warnings differ:\n" + log + "-- the reference:\n" + literal.log();
    // Both output forms of the program, read back, must hold the reference's
    // tables exactly.
    std::string zefmap, header;
    if (!outputcheck::generateInMemory(parser, false, zefmap) ||
        !outputcheck::generateInMemory(parser, true, header))
        return "generating the outputs failed";
    outputcheck::Tables tables;
    if (const std::string problem = outputcheck::checkBoth(zefmap, header, &tables);
        !problem.empty())
        return "the outputs: " + problem;
    if (tables.keymap != literal.keymap() || tables.keycompose != literal.keycompose())
        return "the outputs do not hold the reference's tables";
    if constexpr (std::is_invocable_v<Check, const KeymapParser &, const std::string &>)
        return check(parser, log);
    else
        return check(parser);
}

inline std::string compareWithReference(const std::vector<std::string> &paths)
{
    return compareWithReference(paths, [](const KeymapParser &) { return std::string(); });
}

} // namespace reference
