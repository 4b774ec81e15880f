// zefxkb [--rules R] [--model M] --layout L [--variant V] [--options O]
//        [--header] [--quiet] [--compose-locale LOC] [--include-path DIR]... OUTPUT
//
// Compiles an XKB layout with libxkbcommon and writes its zefmap or, with
// --header, the keyboard handler's default-keymap header.
#include "commandline.h"
#include "layoutconverter.h"
#include "outputfile.h"
#include "runoutput.h"
#include "tablewriter.h"
#include "terminal.h"
#include "xkblayout.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace CommandLine;

// A layout that cannot be compiled is an input that cannot be made into tables.
constexpr ExitCode ExitLayout = ExitParse;

// The defaults named here are plain text: the Compose locale, for one, is set again in run(), and
// the two have to be changed together.
const char usageText[] =
    "Usage: zefxkb [--rules R] [--model M] --layout L [--variant V] [--options O]\n"
    "              [--header] [--quiet] [--compose-locale LOC] [--include-path DIR]...\n"
    "              OUTPUT\n"
    "Compiles an XKB layout with libxkbcommon and writes it as a zefmap to OUTPUT\n"
    "('-' for standard output).\n"
    "\n"
    "  --rules R            the XKB rules (default: evdev)\n"
    "  --model M            the keyboard model (default: pc105)\n"
    "  --layout L           the layout, such as de or us (required)\n"
    "  --variant V          the variant of the layout, such as nodeadkeys\n"
    "  --options O          XKB options, separated by commas\n"
    "  --header             write the keyboard handler's default-keymap header instead\n"
    "  --quiet              do not sum up what the zefmap cannot hold\n"
    "  --compose-locale LOC the locale whose Compose table makes the dead keys'\n"
    "                       compose rules (default: en_US.UTF-8)\n"
    "  --include-path DIR   look for XKB files in DIR before the default places;\n"
    "                       may be given more than once\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "What the zefmap cannot hold is summed up on standard error, and what\n"
    "libxkbcommon ignored (an unknown option or variant) is a warning there.\n"
    "Exit status: 0 written, 1 usage, 3 the output cannot be opened, 4 the layout\n"
    "or the Compose table cannot be compiled, or the layouts cannot be carried,\n"
    "5 writing failed.\n";

// Text of the layout's (libxkbcommon's messages quote its files), shown
// escaped on a terminal.
void printLayoutText(const std::string &text)
{
    // Redirected output gets the bytes unchanged. fwrite takes the length and no format, so a '%'
    // or a null byte in a quoted file does no harm to the message.
    const std::string shown = isatty(STDERR_FILENO) == 1 ? escapeControlText(text) : text;
    std::fwrite(shown.data(), 1, shown.size(), stderr);
}

// Hands back the exit status, so that run() can report a mistake and leave in one return
// statement.
int usageError(const std::string &message)
{
    CommandLine::usageError("zefxkb", message);
    return ExitUsage;
}

// Goes from the options to the output, the layout, the Compose table and the conversion, and
// writes last. Each stage returns its own exit status on failure, so a later stage can count on
// the earlier ones having succeeded.
int run(int argc, char **argv)
{
    enum {
        // Starting at 256 keeps the options apart from the characters that getopt_long returns
        // itself, ':' and '?', which share the switch below.
        OptRules = 256,
        OptModel,
        OptLayout,
        OptVariant,
        OptOptions,
        OptHeader,
        OptQuiet,
        OptLocale,
        OptInclude,
        OptHelp,
        OptVersion
    };
    // With a null flag pointer getopt_long returns the last column, the value that the switch
    // tests. The row of zeros ends the table and has to stay last.
    static const option longOptions[] = {
        {"rules", required_argument, nullptr, OptRules},
        {"model", required_argument, nullptr, OptModel},
        {"layout", required_argument, nullptr, OptLayout},
        {"variant", required_argument, nullptr, OptVariant},
        {"options", required_argument, nullptr, OptOptions},
        {"header", no_argument, nullptr, OptHeader},
        {"quiet", no_argument, nullptr, OptQuiet},
        {"compose-locale", required_argument, nullptr, OptLocale},
        {"include-path", required_argument, nullptr, OptInclude},
        {"help", no_argument, nullptr, OptHelp},
        {"version", no_argument, nullptr, OptVersion},
        {nullptr, 0, nullptr, 0},
    };

    ZefXkb::LayoutNames names;
    bool layoutGiven = false;
    bool header = false;
    bool quiet = false;
    std::string locale = "en_US.UTF-8";
    std::vector<std::string> includePaths;
    // Silences getopt's own messages; the last two cases of the switch report the mistakes
    // instead.
    opterr = 0;
    // The ':' that opens the short option string makes a missing value come back as ':', apart
    // from the '?' of an unknown option. No short options are defined.
    int opt;
    // Options may stand before or after OUTPUT; a lone "-" is an operand.
    while ((opt = getopt_long(argc, argv, ":", longOptions, nullptr)) != -1) {
        switch (opt) {
        case OptRules:
            names.rules = optarg;
            break;
        case OptModel:
            names.model = optarg;
            break;
        case OptLayout:
            names.layout = optarg;
            layoutGiven = true;
            break;
        case OptVariant:
            names.variant = optarg;
            break;
        case OptOptions:
            names.options = optarg;
            break;
        case OptHeader:
            header = true;
            break;
        case OptQuiet:
            quiet = true;
            break;
        case OptLocale:
            locale = optarg;
            break;
        case OptInclude:
            // Adds to the list, in the order given, whereas a repeated option of the other kinds
            // replaces the earlier value.
            includePaths.emplace_back(optarg);
            break;
        case OptHelp:
            // Answers at once, before the checks for a layout and an output, so --help works
            // alone. A mistake that stands before it on the command line is still reported first.
            return writeStandardOutput("zefxkb", usageText) ? ExitSuccess : ExitGenerate;
        case OptVersion:
            return writeStandardOutput("zefxkb", "zefxkb " ZEFXKB_VERSION "\n") ? ExitSuccess
                                                                                : ExitGenerate;
        // The option that lacks its value was the last argument consumed, hence optind - 1.
        case ':':
            return usageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            return usageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    // An empty value, as in --layout "", counts as no layout.
    if (!layoutGiven || names.layout.empty())
        return usageError("--layout is required");
    if (names.rules.empty() || names.model.empty())
        return usageError("--rules and --model need a value");
    if (locale.empty())
        return usageError("--compose-locale needs a value");
    // getopt_long has moved the operands behind the options, so exactly one is left when optind is
    // argc - 1. For "zefxkb out --layout de" argc is 4 and optind ends at 3; with "out" left off,
    // both are 3 and the output is missing.
    if (optind != argc - 1)
        return usageError(optind == argc ? "the output is missing"
                                         : "only one output can be given");
    const char *outputName = argv[optind];

    // Standard output is open already; a file is opened, or made, here, but an
    // existing one keeps its bytes until the tables are written.
    const bool toStdout = std::strcmp(outputName, "-") == 0;
    std::unique_ptr<OutputFile> output =
        toStdout ? OutputFile::fromDescriptor(1, "-") : std::make_unique<OutputFile>(outputName);
    // Done before the layout is compiled, so an output that cannot be opened ends the run with its
    // own status and without that work.
    if (!openRunOutput(*output, {}, toStdout))
        return ExitOutput;

    // Has to outlive the Compose table, which is built on its context; declared first, it is
    // destroyed last.
    ZefXkb::XkbLayout layout(includePaths);
    if (!layout.compile(names)) {
        printLayoutText("Could not compile the layout '" + names.layout + "'" +
                        (names.variant.empty() ? "" : ", variant " + names.variant) + ".\n" +
                        layout.error());
        return ExitLayout;
    }
    // What libxkbcommon ignored, a line for each.
    const std::string &ignored = layout.warnings();
    // Steps past each newline. For "a\nb" start goes 0, 2, 4 and two warnings are printed; a
    // newline at the very end adds no empty third one.
    for (std::size_t start = 0; start < ignored.size();) {
        const std::size_t end = ignored.find('\n', start);
        const std::size_t stop = end == std::string::npos ? ignored.size() : end;
        printLayoutText("Warning: " + ignored.substr(start, stop - start) + "\n");
        start = stop + 1;
    }
    ZefXkb::ComposeTable compose(layout.context(), locale);
    const ZefXkb::Conversion conversion = ZefXkb::convertLayout(layout.keymap(), compose);
    // Tested before the tables are used: a refused keymap has none to write. This and the Compose
    // failure below return the same status as a layout that does not compile.
    if (!conversion.refusal.empty()) {
        printLayoutText("Could not carry the layout '" + names.layout + "'.\n" +
                        conversion.refusal + "\n");
        return ExitLayout;
    }
    if (conversion.composeFailed) {
        std::fprintf(stderr, "Could not read the Compose table of the locale '%s'.\n",
                     locale.c_str());
        return ExitLayout;
    }
    // --quiet drops this summary only; the warnings above and the errors are printed regardless.
    if (!quiet)
        for (const std::string &line : conversion.summary.lines())
            printLayoutText(line + "\n");

    // Both writers take the same two tables. Their result goes on to finishRunOutput, whose answer
    // alone decides the exit status.
    const bool written = header ? writeHeader(conversion.keymap, conversion.keycompose, *output)
                                : writeZefmap(conversion.keymap, conversion.keycompose, *output);
    return finishRunOutput(*output, written) ? ExitSuccess : ExitGenerate;
}

} // namespace

// All the work is done inside guardMemory, which is given the message and the exit status for
// running out of memory.
int main(int argc, char **argv)
{
    return guardMemory("zefxkb: not enough memory", ExitParse, [&] { return run(argc, argv); });
}
