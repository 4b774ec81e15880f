// zefdump: shows what a zefmap (or a keymap source) holds.
#include "check.h"
#include "commandline.h"
#include "diff.h"
#include "howtotype.h"
#include "json.h"
#include "listing.h"
#include "outputfile.h"
#include "svg.h"
#include "zefmapfile.h"

#include <cstdio>
#include <getopt.h>
#include <string>
#include <vector>

using namespace ZefDump;

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitFound = 1; // --check found problems, --diff found differences
constexpr int ExitTrouble = 2;

const char usage[] =
    "Usage: zefdump [OPTION] FILE\n"
    "Show what a zefmap holds: every key mapping and compose rule, in words.\n"
    "FILE is a zefmap, or else a keymap source, read as zefconv reads it;\n"
    "- is standard input.\n"
    "\n"
    "  -j, --json              print the map as one JSON document\n"
    "  -c, --check             validate FILE as a zefmap, one line per problem\n"
    "  -H, --header            print the default-keymap header, as zefconv --header does\n"
    "  -d, --diff=OTHER        list what changes from FILE to OTHER\n"
    "  -t, --how-to-type=CHAR  list every way to type CHAR (a character or U+XXXX)\n"
    "  -s, --svg               draw the layout as an SVG keyboard\n"
    "      --title=TEXT        with --svg: the heading (default: the file's name)\n"
    "      --geometry=ansi|iso with --svg: the keyboard's shape (default: ISO when\n"
    "                          the key beside the left Shift has a character of\n"
    "                          its own, ANSI otherwise)\n"
    "  -h, --help              print this help and exit\n"
    "  -V, --version           print the version and exit\n"
    "\n"
    "Without an option, FILE is listed one mapping a line.\n"
    "Exit status: 0 on success; 1 when --check finds a problem or --diff a\n"
    "difference; 2 on trouble (an unreadable or damaged file, a bad option).\n";

enum class Mode { List, Json, Check, Header, Diff, HowToType, Svg };

struct Options {
    Mode mode = Mode::List;
    std::string modeOption; // as given, for messages
    std::string file;
    std::string other;         // --diff
    std::string character;     // --how-to-type
    DrawingOptions drawing;    // --svg
    std::string drawingOption; // the first of --title and --geometry given
};

int fail(const std::string &message)
{
    std::fprintf(stderr, "zefdump: %s\n", message.c_str());
    return ExitTrouble;
}

int usageError(const std::string &message)
{
    CommandLine::usageError("zefdump", message);
    return ExitTrouble;
}

// Standard output, written as the text is made.
class StandardOutput {
public:
    StandardOutput() : m_file(OutputFile::fromDescriptor(1, "<stdout>")) {}
    TextOut sink()
    {
        return [this](std::string_view text) { m_file->write(text); };
    }
    OutputFile &file() { return *m_file; }
    // False, with the message printed, when some of it did not get there.
    bool finish()
    {
        if (!m_file->flush()) {
            fail("standard output: write failed");
            return false;
        }
        return true;
    }

private:
    std::unique_ptr<OutputFile> m_file;
};

int load(const std::string &name, LoadedMap &map)
{
    std::string error;
    if (!loadMap(name, map, error))
        return fail(name + ": " + error);
    if (map.warnings > 0)
        std::fprintf(stderr, "zefdump: %s: %d warning(s) while reading the keymap\n", name.c_str(),
                     map.warnings);
    return ExitSuccess;
}

int runCheck(const Options &options)
{
    std::vector<unsigned char> bytes;
    std::string error;
    if (!readFile(options.file, bytes, error))
        return fail(options.file + ": " + error);
    StandardOutput out;
    const TextOut sink = out.sink();
    bool found = false;
    checkZefmap(bytes, [&](const Problem &problem) {
        found = true;
        sink(problemLine(options.file, problem) + "\n");
    });
    if (!out.finish())
        return ExitTrouble;
    return found ? ExitFound : ExitSuccess;
}

int run(const Options &options)
{
    if (options.mode == Mode::Check)
        return runCheck(options);

    std::uint32_t character = 0;
    if (options.mode == Mode::HowToType && !parseCharacterArgument(options.character, character))
        return usageError("--how-to-type: '" + options.character +
                          "' is neither one character nor U+ and a hexadecimal number");

    LoadedMap map;
    if (int code = load(options.file, map))
        return code;

    StandardOutput out;
    switch (options.mode) {
    case Mode::List:
        writeListing(map.tables, out.sink());
        return out.finish() ? ExitSuccess : ExitTrouble;
    case Mode::Json:
        writeJson(map, out.sink());
        return out.finish() ? ExitSuccess : ExitTrouble;
    case Mode::Header:
        if (!writeHeader(map.tables.keymap, map.tables.keycompose, out.file()))
            return fail("standard output: write failed");
        return out.finish() ? ExitSuccess : ExitTrouble;
    case Mode::Svg:
        out.sink()(svg(map, options.drawing));
        return out.finish() ? ExitSuccess : ExitTrouble;
    case Mode::HowToType:
        writeHowToType(map.tables, character, out.sink());
        return out.finish() ? ExitSuccess : ExitTrouble;
    case Mode::Diff: {
        LoadedMap other;
        if (int code = load(options.other, other))
            return code;
        const bool different = writeDifference(map, other, out.sink());
        if (!out.finish())
            return ExitTrouble;
        return different ? ExitFound : ExitSuccess;
    }
    case Mode::Check:
        break;
    }
    return ExitTrouble;
}

// Why getopt refused a long option: a value given to an option that takes
// none, an abbreviation of several options, or no such option.
std::string longOptionProblem(const option *options, const std::string &spelled)
{
    const std::size_t equals = spelled.find('=');
    const std::string name = spelled.substr(2, equals == std::string::npos ? equals : equals - 2);
    int matches = 0;
    std::string match;
    for (const option *o = options; o->name; ++o) {
        if (name == o->name && equals != std::string::npos)
            return "option '--" + name + "' takes no value";
        if (!name.empty() && std::string(o->name).rfind(name, 0) == 0) {
            ++matches;
            match = o->name;
        }
    }
    if (matches == 1 && equals != std::string::npos)
        return "option '--" + match + "' takes no value";
    if (matches > 1)
        return "option '" + spelled.substr(0, equals) + "' is ambiguous";
    return "unknown option '" + spelled + "'";
}

int parseAndRun(int argc, char **argv)
{
    static const option longOptions[] = {
        {"json", no_argument, nullptr, 'j'},
        {"check", no_argument, nullptr, 'c'},
        {"header", no_argument, nullptr, 'H'},
        {"diff", required_argument, nullptr, 'd'},
        {"how-to-type", required_argument, nullptr, 't'},
        {"svg", no_argument, nullptr, 's'},
        {"title", required_argument, nullptr, 'T'},
        {"geometry", required_argument, nullptr, 'G'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };

    Options options;
    opterr = 0; // the messages below replace getopt's own
    int c;
    int index = -1;
    while ((c = getopt_long(argc, argv, ":jcHd:t:shV", longOptions, &index)) != -1) {
        // The option as the user spelled it, for messages.
        const std::string spelled = argv[optind - 1] ? argv[optind - 1] : "";
        Mode mode;
        switch (c) {
        case 'h':
            return CommandLine::writeStandardOutput("zefdump", usage) ? ExitSuccess : ExitTrouble;
        case 'V':
            return CommandLine::writeStandardOutput("zefdump", "zefdump " ZEFDUMP_VERSION "\n")
                       ? ExitSuccess
                       : ExitTrouble;
        case 'j':
            mode = Mode::Json;
            break;
        case 'c':
            mode = Mode::Check;
            break;
        case 'H':
            mode = Mode::Header;
            break;
        case 'd':
            mode = Mode::Diff;
            options.other = optarg;
            break;
        case 't':
            mode = Mode::HowToType;
            options.character = optarg;
            break;
        case 's':
            mode = Mode::Svg;
            break;
        case 'T':
        case 'G':
            if (c == 'T') {
                options.drawing.title = optarg;
            } else if (std::string(optarg) == "ansi" || std::string(optarg) == "iso") {
                options.drawing.automatic = false;
                options.drawing.geometry =
                    std::string(optarg) == "ansi" ? Geometry::Ansi : Geometry::Iso;
            } else {
                return usageError("--geometry: '" + std::string(optarg) +
                                  "' is neither ansi nor iso");
            }
            if (options.drawingOption.empty())
                options.drawingOption = c == 'T' ? "--title" : "--geometry";
            index = -1;
            continue;
        case ':':
            return usageError("option '" + spelled + "' needs a value");
        default:
            if (spelled.rfind("--", 0) == 0)
                return usageError(longOptionProblem(longOptions, spelled));
            return usageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
        }
        const char *name = index >= 0 ? longOptions[index].name : nullptr;
        std::string shown =
            name ? std::string("--") + name : std::string("-") + static_cast<char>(c);
        index = -1;
        if (!options.modeOption.empty() && options.mode != mode)
            return usageError(options.modeOption + " and " + shown + " cannot be used together");
        options.mode = mode;
        options.modeOption = shown;
    }

    if (!options.drawingOption.empty() && options.mode != Mode::Svg)
        return usageError(options.drawingOption + " goes with --svg only");
    if (optind == argc)
        return usageError("no FILE given");
    if (argc - optind > 1)
        return usageError("only one FILE may be given, not '" + std::string(argv[optind]) +
                          "' and '" + argv[optind + 1] + "'");
    options.file = argv[optind];
    if (options.mode == Mode::Diff && options.file == StandardInputName &&
        options.other == StandardInputName)
        return usageError("standard input can be read only once, not as both maps of --diff");
    return run(options);
}

} // namespace

int main(int argc, char **argv)
{
    return CommandLine::guardMemory("zefdump: not enough memory", ExitTrouble,
                                    [&] { return parseAndRun(argc, argv); });
}
