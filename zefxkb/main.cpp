// zefxkb [--rules R] [--model M] --layout L [--variant V] [--options O]
//        [--header] [--quiet] [--compose-locale LOC] [--include-path DIR]... OUTPUT
//
// Compiles an XKB layout with libxkbcommon and writes its zefmap or, with
// --header, the keyboard handler's default-keymap header.
#include "commandline.h"
#include "layoutconverter.h"
#include "layoutnames.h"
#include "outputfile.h"
#include "runoptions.h"
#include "runoutput.h"
#include "tablewriter.h"
#include "terminal.h"
#include "xkblayout.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace CommandLine;

// A layout that cannot be compiled is an input that cannot be made into tables.
constexpr ExitCode ExitLayout = ExitParse;

// Compiles the layout, saying why when it cannot, and when it can, a line for
// each option that the rules do not list, for each name that libxkbcommon
// ignored, and for each option that switches layouts.
bool compileLayout(ZefXkb::XkbLayout &layout, const ZefXkb::LayoutNames &names)
{
    const std::string what = "Could not compile the layout '" + names.layout + "'" +
                             (names.variant.empty() ? "" : ", variant " + names.variant) + ".\n";
    // Only names of the XKB tree reach libxkbcommon, which opens files by them.
    const ZefXkb::CheckedNames checked = ZefXkb::checkLayoutNames(names, layout.includePaths());
    if (!checked.refusal.empty()) {
        printMessage(what + checked.refusal + "\n");
        return false;
    }
    if (!layout.compile(names)) {
        printMessage(what + layout.error());
        return false;
    }
    for (const std::string &warning : checked.warnings)
        printMessage("Warning: " + warning + "\n");
    const std::string &ignored = layout.warnings();
    for (std::size_t start = 0; start < ignored.size();) {
        const std::size_t end = ignored.find('\n', start);
        const std::size_t stop = end == std::string::npos ? ignored.size() : end;
        printMessage("Warning: " + ignored.substr(start, stop - start) + "\n");
        start = stop + 1;
    }
    for (const std::string &option : ZefXkb::groupSwitchOptions(names.options))
        printMessage("Warning: the option '" + option +
                     "' switches between layouts, which a zefmap cannot keep; it is not "
                     "carried.\n");
    return true;
}

// False, with the reason said, when the conversion cannot be written.
bool conversionDone(const ZefXkb::Conversion &conversion, const ZefXkb::ComposeTable &compose,
                    const ZefXkb::RunOptions &options)
{
    if (!conversion.refusal.empty()) {
        printMessage("Could not carry the layout '" + options.names.layout + "'.\n" +
                     conversion.refusal + "\n");
        return false;
    }
    if (conversion.composeFailed) {
        // The file that was read: a user's file stands before the locale's.
        const ZefXkb::UserComposeFile user = ZefXkb::userComposeFile();
        const std::string table =
            user.path.empty() ? "of the locale '" + options.locale + "'"
            : user.variable == "XCOMPOSEFILE"
                ? "'" + user.path + "' that $XCOMPOSEFILE names"
                : "'" + user.path + "', the user's own, read instead of the locale's";
        printMessage("Could not read the Compose table " + table + ".\n" +
                     (compose.error().empty() ? "libxkbcommon could not start reading it.\n"
                                              : compose.error()));
        return false;
    }
    return true;
}

int run(int argc, char **argv)
{
    ZefXkb::RunOptions options;
    if (const int exit = ZefXkb::readRunOptions(argc, argv, ZEFXKB_VERSION, options); exit >= 0)
        return exit;

    // Standard output is open already; a file is opened, or made, here, but an
    // existing one keeps its bytes until the tables are written.
    const bool toStdout = std::strcmp(options.output, "-") == 0;
    std::unique_ptr<OutputFile> output = toStdout ? OutputFile::fromDescriptor(1, "-")
                                                  : std::make_unique<OutputFile>(options.output);
    if (!openRunOutput(*output, {}, toStdout))
        return ExitOutput;

    ZefXkb::XkbLayout layout(options.includePaths);
    if (!compileLayout(layout, options.names))
        return ExitLayout;
    ZefXkb::ComposeTable compose(layout.context(), options.locale);
    const ZefXkb::Conversion conversion = ZefXkb::convertLayout(layout.keymap(), compose);
    if (!conversionDone(conversion, compose, options))
        return ExitLayout;
    if (!options.quiet) {
        // One write for the whole summary.
        std::string summary;
        for (const std::string &line : conversion.summary.lines())
            summary += line + "\n";
        printMessage(summary);
    }

    const bool written = options.header
                             ? writeHeader(conversion.keymap, conversion.keycompose, *output)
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
