// zefconv [--header] <kmap> [<additional kmaps> ...] <zefmap>
//
// Reads every keymap into one table, in command-line order, and writes it as a
// zefmap or, with --header, as the keyboard handler's default-keymap header.
#include "commandline.h"
#include "inputfile.h"
#include "keymapparser.h"
#include "outputfile.h"
#include "runoutput.h"
#include "terminal.h"
#include "zefmapdecoder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace CommandLine;

void usage()
{
    std::fprintf(stderr, "Usage: zefconv [--header] <kmap> [<additional kmaps> ...] <zefmap>\n");
    std::fprintf(stderr,
                 "  --header   can be used to generate Zef's default compiled in zefmap.\n");
}

int run(int argc, char **argv)
{
    // Warnings can be many; write them in blocks rather than one call each.
    static char errorBuffer[1 << 16];
    std::setvbuf(stderr, errorBuffer, _IOFBF, sizeof errorBuffer);

    const int header = argc > 1 && std::strcmp(argv[1], "--header") == 0 ? 1 : 0;
    if (argc < header + 3) {
        usage();
        return ExitUsage;
    }

    // Every input is opened before the output, and the output before anything
    // is read: a wrong output path is reported before any parsing.
    const int n = argc - header - 2;
    std::vector<std::unique_ptr<InputFile>> kmaps(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const char *name = argv[header + 1 + i];
        kmaps[i] = std::make_unique<InputFile>(name);
        if (!kmaps[i]->open()) {
            printMessageFormatted("Could not read from '%s'.\n", name);
            return ExitInput;
        }
    }

    // The output is opened here, but an existing one keeps its bytes until the
    // tables are written; an input or a file that is no output of this program
    // is refused before then.
    OutputFile output(argv[argc - 1]);
    std::vector<InputFile::Identity> inputs;
    for (const auto &kmap : kmaps)
        inputs.push_back(kmap->identity());
    if (!openRunOutput(output, inputs))
        return ExitOutput;

    // On a terminal, a keymap's control bytes are shown, not sent to it.
    InputFile::limitBytesRead(MaxBytesRead);
    KeymapParser parser(printWarning);
    for (const auto &kmap : kmaps) {
        bool parsed;
        try {
            parsed = parser.parseKmap(*kmap);
        } catch (const std::bad_alloc &) {
            // The warnings so far are written first, as for any failed input.
            printMessageFormatted("Parsing kmap '%s' failed: not enough memory.\n",
                                  kmap->name().c_str());
            return ExitParse;
        }
        if (const std::string &why = InputFile::systemFailure(); !why.empty()) {
            printMessageFormatted("Parsing kmap '%s' failed: %s.\n", kmap->name().c_str(),
                                  why.c_str());
            return ExitParse;
        }
        if (InputFile::bytesReadExceeded()) {
            printMessageFormatted("Parsing kmap '%s' failed: more than %d MiB read in one run.\n",
                                  kmap->name().c_str(), static_cast<int>(MaxBytesRead >> 20));
            return ExitParse;
        }
        // The mappings are at most 767 x 256: only many compose rules overflow,
        // and only then is the table counted.
        const std::size_t rules = parser.keycompose().size();
        if (!ZefKeyboardMap::fitsInZefmap(std::size_t{ZefKeyboardMap::MaxScanCode} * 256, rules) &&
            !ZefKeyboardMap::fitsInZefmap(parser.keymap().size(), rules)) {
            printMessageFormatted(
                "Parsing kmap '%s' failed: more records than a zefmap of %d MiB holds.\n",
                kmap->name().c_str(), static_cast<int>(ZefKeyboardMap::MaxZefmapBytes >> 20));
            return ExitParse;
        }
        if (!parsed) {
            printMessageFormatted("Parsing kmap '%s' failed.\n", kmap->name().c_str());
            return ExitParse;
        }
    }

    // A map with dead keys and no compose rules gets the usual ones, which a
    // console would keep as its built-in rules.
    parser.addUsualComposeWhenNone();

    if (const int warnings = parser.parseWarningCount(); warnings != 0)
        std::fprintf(stderr,
                     "\nParsing the specified keymap(s) produced %d warning(s).\n"
                     "Your generated zefmap might not be complete.\n",
                     warnings);

    bool generated;
    try {
        generated = header ? parser.generateHeader(output) : parser.generateZefmap(output);
    } catch (const std::bad_alloc &) {
        generated = false;
    }
    for (const auto &kmap : kmaps)
        kmap->close();
    return finishRunOutput(output, generated) ? ExitSuccess : ExitGenerate;
}

} // namespace

int main(int argc, char **argv)
{
    // Before any input is read (the tables are made) or after.
    return guardMemory("Not enough memory.", ExitParse, [&] { return run(argc, argv); });
}
