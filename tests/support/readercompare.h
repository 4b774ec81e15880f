// The whole reader against the reference reader: the same files read in the
// same order by both must give the same results, tables, warnings and bytes
// of both output forms. For the tests and the fuzzer.
#pragma once

#include "conversioncheck.h"
#include "inputfile.h"
#include "keymapparser.h"
#include "reference.h"
#include "tablewriter.h"

#include <string>
#include <vector>

namespace reference {

// Empty when the program's reader and the reference reader agree on `paths`,
// read from the working directory; else what differs. `check(parser, zefmap,
// header)`, when given, is then asked about the program's reader and what its
// generators wrote: empty when it is content.
template <typename Check>
std::string compareWithReference(const std::vector<std::string> &paths, Check check)
{
    std::string log;
    KeymapParser parser([&](std::string_view line) { log += line; });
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
    std::string outputs[2];
    for (const bool header : {false, true}) {
        std::string &program = outputs[header];
        std::string expected;
        const bool written = outputcheck::generateInMemory(parser, header, program);
        const bool reference_written = outputcheck::writeInMemory(
            [&](OutputFile &out) {
                return header ? writeHeader(literal.keymap(), literal.keycompose(), out)
                              : writeZefmap(literal.keymap(), literal.keycompose(), out);
            },
            expected);
        if (!written || !reference_written || program != expected)
            return header ? "the headers differ" : "the zefmaps differ";
    }
    return check(parser, outputs[0], outputs[1]);
}

inline std::string compareWithReference(const std::vector<std::string> &paths)
{
    return compareWithReference(paths, [](const KeymapParser &, const std::string &,
                                          const std::string &) { return std::string(); });
}

} // namespace reference
