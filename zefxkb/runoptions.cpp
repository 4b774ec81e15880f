/*
 * Reads the command line with getopt_long into RunOptions, and picks the layout-switching options
 * out of an option list. The loop only stores values; what is required is checked after it, so the
 * order of the options does not matter. An error, --help or --version ends the reading at once
 * with an exit code, and RunOptions may then be partly filled.
 */
#include "runoptions.h"

#include "commandline.h"

#include <algorithm>
#include <getopt.h>

using namespace CommandLine;

namespace ZefXkb {

namespace {

// The defaults and exit codes stand here as plain text, so a change to them in RunOptions,
// LayoutNames or the exit codes has to be made here as well.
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
    "What the zefmap cannot hold is summed up on standard error, and an option\n"
    "that the rules' lists do not hold, or that libxkbcommon ignored, is a\n"
    "warning there; a model, layout or variant they do not hold is refused.\n"
    "Exit status: 0 written, 1 usage, 3 the output cannot be opened, 4 a name is\n"
    "refused, the layout or the Compose table cannot be compiled, or the layouts\n"
    "cannot be carried, 5 writing failed.\n";

// Returns the exit code so that a caller can report and leave in one statement. The call inside
// needs its qualified name, because this function hides the other one within the namespace.
int usageError(const std::string &message)
{
    CommandLine::usageError("zefxkb", message);
    return ExitUsage;
}

} // namespace

int readRunOptions(int argc, char **argv, const char *version, RunOptions &options)
{
    enum {
        // Starting above the values of a char keeps these apart from the ':' and '?' that
        // getopt_long returns for errors.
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
    // With a null flag pointer, getopt_long returns an entry's last field, which the switch below
    // tells apart; the entry of zeros ends the table.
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

    LayoutNames &names = options.names;
    bool layoutGiven = false;
    // Stops getopt_long from printing its own messages, as usageError reports the errors here.
    opterr = 0;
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
            options.header = true;
            break;
        case OptQuiet:
            options.quiet = true;
            break;
        case OptLocale:
            options.locale = optarg;
            break;
        case OptInclude:
            // Directories add up in the order given, while a repeated option with a single value
            // keeps its last one.
            options.includePaths.emplace_back(optarg);
            break;
        case OptHelp:
            // Returns before the checks below, so --help works without --layout or OUTPUT. A
            // failed write still shows in the exit code.
            return writeStandardOutput("zefxkb", usageText) ? ExitSuccess : ExitGenerate;
        case OptVersion:
            return writeStandardOutput("zefxkb", std::string("zefxkb ") + version + "\n")
                       ? ExitSuccess
                       : ExitGenerate;
        // The ':' that begins the short-option string makes a missing value come back as ':'
        // instead of '?'. By then optind has moved past the option, which is thus at optind - 1.
        case ':':
            return usageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            return usageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    // The flag demands the option itself, whatever names.layout held before; an empty value is
    // refused like a missing one.
    if (!layoutGiven || names.layout.empty())
        return usageError("--layout is required");
    if (names.rules.empty() || names.model.empty())
        return usageError("--rules and --model need a value");
    if (options.locale.empty())
        return usageError("--compose-locale needs a value");
    // getopt_long has moved the operands behind the options, so optind is at the first of them.
    // With argc 4, an optind of 3 means one output, 4 none, and 2 one too many.
    if (optind != argc - 1)
        return usageError(optind == argc ? "the output is missing"
                                         : "only one output can be given");
    // Points into argv and is not a copy, so argv has to outlast the options.
    options.output = argv[optind];
    return -1;
}

std::vector<std::string> groupSwitchOptions(const std::string &options)
{
    std::vector<std::string> found;
    // For "grp:toggle,caps:escape" the pieces start at 0 and 11, and the next start, 23, is past
    // the size of 22. An empty list or a trailing comma gives one empty piece, which does not
    // match.
    for (std::size_t start = 0; start <= options.size();) {
        // After the last comma find gives npos, which min turns into the end of the list.
        const std::size_t comma = std::min(options.find(',', start), options.size());
        const std::string option = options.substr(start, comma - start);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        if (option.rfind("grp:", 0) == 0)
            found.push_back(option);
        start = comma + 1;
    }
    return found;
}

} // namespace ZefXkb
