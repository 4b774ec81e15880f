// zefdump: shows what a zefmap (or a keymap source) holds.
#include "check.h"
#include "commandline.h"
#include "depfile.h"
#include "diff.h"
#include "howtotype.h"
#include "html.h"
#include "json.h"
#include "keyevents.h"
#include "keymapsource.h"
#include "listing.h"
#include "loadmap.h"
#include "outputfile.h"
#include "svg.h"
#include "terminal.h"
#include "typing.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ZefDump;

namespace {

// Zero has a second use: load() returns one of these codes and run() tests it as a condition, so
// success has to stay 0 and trouble non-zero.
constexpr int ExitSuccess = 0;
constexpr int ExitFound = 1; // --check found problems, --diff found differences
// fail() and usageError() both return this value, so a caller can report and leave in one
// statement. A failed flush of standard output also ends in it, ahead of the codes 1 and 3.
constexpr int ExitTrouble = 2;
constexpr int ExitIncomplete = 3; // --kmap left out records no source line can make

const char usage[] =
    "Usage: zefdump [OPTION] FILE\n"
    "  or:  zefdump --depfile=TARGET FILE...\n"
    "Show what a zefmap holds: every key mapping and compose rule, in words.\n"
    "FILE is a zefmap, or else a keymap source, read as zefconv reads it;\n"
    "- is standard input.\n"
    "\n"
    "  -j, --json              print the map as one JSON document\n"
    "  -c, --check             validate FILE as a zefmap, one line per problem\n"
    "  -H, --header            print the default-keymap header, as zefconv --header does\n"
    "  -d, --diff=OLD          list what changes from OLD to FILE\n"
    "  -t, --how-to-type=CHAR  list every way to type CHAR (a character, U+XXXX\n"
    "                          or a keysym name)\n"
    "  -s, --svg               draw the layout as an SVG keyboard\n"
    "  -y, --type=KEYS         print the text that pressing KEYS types: scan codes\n"
    "                          or key names (a, leftshift, KEY_A), + between keys\n"
    "                          held together, spaces between presses\n"
    "  -e, --events=EVENTS     the same for the key events of EVENTS: a recording\n"
    "                          of struct input_event, the text of evemu-record,\n"
    "                          or an event device, read until interrupted\n"
    "  -v, --verbose           with --type or --events: one line per key event\n"
    "  -k, --kmap              write a keymap source that zefconv converts back\n"
    "                          into the same zefmap\n"
    "      --depfile=TARGET    print a rule of make: TARGET depends on the keymap\n"
    "                          sources FILE... and every include file that zefconv\n"
    "                          reads with them (for a build's depfile)\n"
    "      --html              write a web page to try the layout on: its keyboard,\n"
    "                          a typing area, a search, its notes\n"
    "      --title=TEXT        with --svg or --html: the heading (default: the\n"
    "                          file's name)\n"
    "      --geometry=SHAPE    with --svg or --html: the keyboard's shape, ansi,\n"
    "                          iso, jis or abnt (default: from the keys the map\n"
    "                          gives characters to)\n"
    "  -h, --help              print this help and exit\n"
    "  -V, --version           print the version and exit\n"
    "\n"
    "Without an option, FILE is listed one mapping a line.\n"
    "Exit status: 0 on success; 1 when --check finds a problem or --diff a\n"
    "difference; 2 on trouble (an unreadable or damaged file, a bad option);\n"
    "3 when --kmap could not write every record (each is named).\n";

enum class Mode {
    List,
    Json,
    Check,
    Header,
    Diff,
    HowToType,
    Svg,
    Html,
    Type,
    Events,
    Kmap,
    Depfile
};

struct Options {
    Mode mode = Mode::List;
    std::string modeOption; // as given, for messages
    std::string file;
    std::string other;                // --diff
    std::string character;            // --how-to-type
    DrawingOptions drawing;           // --svg, --html
    std::string drawingOption;        // the first of --title and --geometry given
    std::string keys;                 // --type
    std::string events;               // --events
    std::string target;               // --depfile
    std::vector<std::string> sources; // --depfile: every FILE
    bool verbose = false;             // --verbose
};

int fail(const std::string &message)
{
    printMessage("zefdump: " + message + "\n");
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
    Text::Out sink()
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

// Loads a map; its warnings go to standard error and, when `warnings` is
// given, there too.
int load(const std::string &name, LoadedMap &map, std::vector<std::string> *warnings = nullptr)
{
    std::string error;
    // A keymap's warnings, shown escaped on a terminal.
    const Text::Out log = [warnings](std::string_view line) {
        printMessage(line);
        if (warnings)
            warnings->emplace_back(line);
    };
    // A keymap with its includes is read to a bound, as zefconv reads it.
    InputFile::limitBytesRead(MaxBytesRead);
    const bool loaded = loadMap(name, map, error, log);
    if (InputFile::bytesReadExceeded())
        return fail(name + ": more than " + std::to_string(MaxBytesRead >> 20) +
                    " MiB read with its includes");
    if (!loaded)
        return fail(name + ": " + error);
    if (map.warnings > 0)
        printMessageFormatted("zefdump: %s: %d warning(s) while reading the keymap\n", name.c_str(),
                              map.warnings);
    return ExitSuccess;
}

int runCheck(const Options &options)
{
    std::vector<unsigned char> bytes;
    std::string error;
    if (!readFile(options.file, bytes, error))
        return fail(options.file + ": " + error);
    // A keymap source is checked as the zefmap it converts to, with its own
    // lines that the converter passes over.
    LoadedMap map;
    const bool source = !hasZefmapMagic(bytes) && options.file != StandardInputName;
    if (source) {
        bytes = {};
        if (const int status = load(options.file, map); status != ExitSuccess)
            return status;
    }
    StandardOutput out;
    const Text::Out sink = out.sink();
    bool found = false;
    const auto report = [&](const Problem &problem) {
        found = found || !problem.note;
        sink(problemLine(options.file, problem) + "\n");
    };
    if (source)
        checkSource(map, report);
    else
        checkZefmap(bytes, report);
    if (!out.finish())
        return ExitTrouble;
    return found ? ExitFound : ExitSuccess;
}

// Written by the signal handler and polled by the loop in runEvents(). The language lets a handler
// write an object of this type, and volatile makes the loop read it anew on each pass.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

// Types the key events of options.events as they come; an interrupt ends
// the reading as the end of the stream does.
int runEvents(const Options &options, const LoadedMap &map, StandardOutput &out)
{
    const bool standardInput = options.events == StandardInputName;
    const int fd = standardInput ? 0 : open(options.events.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(options.events + ": " + std::strerror(errno));
    struct stat status {};
    const bool device = fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && !isatty(fd);

    struct sigaction action {};
    action.sa_handler = onInterrupt; // no SA_RESTART: a blocked read returns
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    TypingWriter writer(map.tables, options.verbose, out.sink());
    ZefKeyboardMap::KeyEventReader reader(
        [&writer](const ZefKeyboardMap::KeyEvent &e) { writer.event(e.code, e.kind); }, device);
    const std::string name = standardInput ? "standard input" : options.events;
    std::string error;
    std::vector<char> buffer(std::size_t{64} << 10);
    while (!interrupted) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            break;
        }
        if (n == 0)
            break;
        if (!reader.feed(buffer.data(), static_cast<std::size_t>(n), error))
            break;
        // What was typed shows at once.
        if (!out.file().flush())
            break;
    }
    if (error.empty() && !interrupted)
        reader.finish(error);
    if (!standardInput)
        close(fd);
    writer.finish();
    if (!out.finish())
        return ExitTrouble;
    if (!error.empty())
        return fail(name + ": " + error);
    return ExitSuccess;
}

// The rule of options.target on every file that converting options.sources
// reads.
int runDepfile(const Options &options)
{
    std::vector<std::string> files;
    std::string error;
    InputFile::limitBytesRead(MaxBytesRead);
    const bool read = filesRead(options.sources, files, error);
    if (InputFile::bytesReadExceeded())
        return fail("more than " + std::to_string(MaxBytesRead >> 20) +
                    " MiB read with the includes");
    if (!read)
        return fail(error);
    StandardOutput out;
    out.sink()(makeRule(options.target, files));
    return out.finish() ? ExitSuccess : ExitTrouble;
}

int run(const Options &options)
{
    if (options.mode == Mode::Check)
        return runCheck(options);
    if (options.mode == Mode::Depfile)
        return runDepfile(options);

    std::uint32_t character = 0;
    if (options.mode == Mode::HowToType && !parseCharacterArgument(options.character, character))
        return usageError(
            "--how-to-type: '" + options.character +
            "' is neither one character, U+ and a hexadecimal number, nor a keysym name "
            "of a character");

    std::vector<ZefKeyboardMap::KeyChord> chords;
    if (options.mode == Mode::Type) {
        std::string error;
        if (!ZefKeyboardMap::parseKeySequence(options.keys, chords, error))
            return usageError("--type: " + error);
    }

    LoadedMap map;
    std::vector<std::string> warnings;
    if (int code = load(options.file, map, options.mode == Mode::Html ? &warnings : nullptr))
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
    case Mode::Html:
        writeHtml(map, options.drawing, warnings, out.sink());
        return out.finish() ? ExitSuccess : ExitTrouble;
    case Mode::HowToType:
        writeHowToType(map.tables, character, out.sink());
        return out.finish() ? ExitSuccess : ExitTrouble;
    case Mode::Type: {
        TypingWriter writer(map.tables, options.verbose, out.sink());
        for (const ZefKeyboardMap::KeyChord &chord : chords)
            writer.chord(chord);
        writer.finish();
        return out.finish() ? ExitSuccess : ExitTrouble;
    }
    case Mode::Events:
        return runEvents(options, map, out);
    case Mode::Kmap: {
        const Text::Out sink = out.sink();
        sink("# Written by zefdump --kmap: zefconv converts it into the same zefmap.\n");
        // Each record left out is named as it is found: a map can have
        // millions.
        const std::size_t problems = ZefKeyboardMap::writeKeymapSource(
            map.tables.keymap, map.tables.keycompose, sink,
            [&options](const ZefKeyboardMap::SourceProblem &problem) {
                printMessage("zefdump: " + options.file + ": " + problem.text + "\n");
            });
        if (!out.finish())
            return ExitTrouble;
        return problems == 0 ? ExitSuccess : ExitIncomplete;
    }
    case Mode::Diff: {
        LoadedMap other;
        if (int code = load(options.other, other))
            return code;
        // As diff(1) has it: the map named first (the option's value) is the
        // old one, FILE the new one.
        const bool different = writeDifference(other, map, out.sink());
        if (!out.finish())
            return ExitTrouble;
        return different ? ExitFound : ExitSuccess;
    }
    case Mode::Check:
    case Mode::Depfile:
        break;
    }
    return ExitTrouble;
}

// Why getopt refused a long option: a value given to an option that takes
// none, an abbreviation of several options, or no such option.
std::string longOptionProblem(const option *options, const std::string &spelled)
{
    // The caller passes text that starts with two dashes, which substr(2) relies on. With
    // "--kmap=x" the equals sign is at 6 and the name is the 4 characters "kmap"; without one the
    // count is npos, which takes the rest.
    const std::size_t equals = spelled.find('=');
    const std::string name = spelled.substr(2, equals == std::string::npos ? equals : equals - 2);
    int matches = 0;
    std::string match;
    for (const option *o = options; o->name; ++o) {
        if (name == o->name && equals != std::string::npos)
            return "option '--" + name + "' takes no value";
        // An empty name, as in "--=x", would be a prefix of each row, hence the first test.
        // "--ver" fits both verbose and version, so it counts 2 and is called ambiguous.
        if (!name.empty() && std::string(o->name).rfind(name, 0) == 0) {
            ++matches;
            match = o->name;
        }
    }
    // An abbreviation that fits a single option was refused because of its value: "--k=1" is
    // answered with the full name, --kmap.
    if (matches == 1 && equals != std::string::npos)
        return "option '--" + match + "' takes no value";
    if (matches > 1)
        return "option '" + spelled.substr(0, equals) + "' is ambiguous";
    return "unknown option '" + spelled + "'";
}

// The mode that a mode option selects, with the value it takes into the
// options; none for an option that selects no mode.
std::optional<Mode> selectedMode(int option, Options &options)
{
    switch (option) {
    case 'j':
        return Mode::Json;
    case 'c':
        return Mode::Check;
    case 'H':
        return Mode::Header;
    case 'd':
        options.other = optarg;
        return Mode::Diff;
    case 't':
        options.character = optarg;
        return Mode::HowToType;
    case 's':
        return Mode::Svg;
    case 'W':
        return Mode::Html;
    case 'y':
        options.keys = optarg;
        return Mode::Type;
    case 'k':
        return Mode::Kmap;
    case 'e':
        options.events = optarg;
        return Mode::Events;
    case 'D':
        options.target = optarg;
        return Mode::Depfile;
    }
    return std::nullopt;
}

// --title or --geometry taken into the drawing options; false (with the
// usage error in `status`) for a geometry that is no shape.
bool takeDrawingOption(int option, Options &options, int &status)
{
    if (option == 'T') {
        options.drawing.title = optarg;
    } else if (parseGeometry(optarg, options.drawing.geometry)) {
        options.drawing.automatic = false;
    } else {
        status = usageError("--geometry: '" + std::string(optarg) +
                            "' is none of ansi, iso, jis and abnt");
        return false;
    }
    if (options.drawingOption.empty())
        options.drawingOption = option == 'T' ? "--title" : "--geometry";
    return true;
}

// The options read, what they say with the files named after them: the run,
// or the usage error of options that do not go together or files that do not
// fit the mode.
int runOnFiles(Options &options, int first, int argc, char **argv)
{
    if (!options.drawingOption.empty() && options.mode != Mode::Svg && options.mode != Mode::Html)
        return usageError(options.drawingOption + " goes with --svg or --html only");
    if (options.verbose && options.mode != Mode::Type && options.mode != Mode::Events)
        return usageError("--verbose goes with --type and --events only");
    if (first == argc)
        return usageError("no FILE given");
    if (options.mode == Mode::Depfile) {
        options.sources.assign(argv + first, argv + argc);
        if (std::find(options.sources.begin(), options.sources.end(), StandardInputName) !=
            options.sources.end())
            return usageError("--depfile reads files by name, not standard input");
        return run(options);
    }
    if (argc - first > 1)
        return usageError("only one FILE may be given, not '" + std::string(argv[first]) +
                          "' and '" + argv[first + 1] + "'");
    options.file = argv[first];
    if (options.mode == Mode::Diff && options.file == StandardInputName &&
        options.other == StandardInputName)
        return usageError("standard input can be read only once, not as both maps of --diff");
    if (options.mode == Mode::Events && options.file == StandardInputName &&
        options.events == StandardInputName)
        return usageError(
            "standard input can be read only once, not as both the map and the events");
    return run(options);
}

const option longOptions[] = {
    {"json", no_argument, nullptr, 'j'},
    {"check", no_argument, nullptr, 'c'},
    {"header", no_argument, nullptr, 'H'},
    {"diff", required_argument, nullptr, 'd'},
    {"how-to-type", required_argument, nullptr, 't'},
    {"svg", no_argument, nullptr, 's'},
    {"html", no_argument, nullptr, 'W'},
    {"type", required_argument, nullptr, 'y'},
    {"verbose", no_argument, nullptr, 'v'},
    {"kmap", no_argument, nullptr, 'k'},
    {"events", required_argument, nullptr, 'e'},
    {"depfile", required_argument, nullptr, 'D'},
    {"title", required_argument, nullptr, 'T'},
    {"geometry", required_argument, nullptr, 'G'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

int parseAndRun(int argc, char **argv)
{
    Options options;
    opterr = 0; // the messages below replace getopt's own
    int c;
    int index = -1;
    while ((c = getopt_long(argc, argv, ":jcHd:t:sy:e:vkhV", longOptions, &index)) != -1) {
        // The option as the user spelled it, for messages.
        const std::string spelled = argv[optind - 1] ? argv[optind - 1] : "";
        switch (c) {
        case 'h':
            return CommandLine::writeStandardOutput("zefdump", usage) ? ExitSuccess : ExitTrouble;
        case 'V':
            return CommandLine::writeStandardOutput("zefdump", "zefdump " ZEFDUMP_VERSION "\n")
                       ? ExitSuccess
                       : ExitTrouble;
        case 'v':
            options.verbose = true;
            index = -1;
            continue;
        case 'T':
        case 'G':
            if (int status = 0; !takeDrawingOption(c, options, status))
                return status;
            index = -1;
            continue;
        case ':':
            return usageError("option '" + spelled + "' needs a value");
        }
        const std::optional<Mode> mode = selectedMode(c, options);
        if (!mode) {
            if (spelled.rfind("--", 0) == 0)
                return usageError(longOptionProblem(longOptions, spelled));
            return usageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
        }
        const char *name = index >= 0 ? longOptions[index].name : nullptr;
        std::string shown =
            name ? std::string("--") + name : std::string("-") + static_cast<char>(c);
        index = -1;
        if (!options.modeOption.empty() && options.mode != *mode)
            return usageError(options.modeOption + " and " + shown + " cannot be used together");
        options.mode = *mode;
        options.modeOption = shown;
    }
    return runOnFiles(options, optind, argc, argv);
}

} // namespace

int main(int argc, char **argv)
{
    // Parsing and running both happen inside the callback, so an allocation that fails in either
    // is within reach of guardMemory(), which is given the message and the exit status for it.
    return CommandLine::guardMemory("zefdump: not enough memory", ExitTrouble,
                                    [&] { return parseAndRun(argc, argv); });
}
