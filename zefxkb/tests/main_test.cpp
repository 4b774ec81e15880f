// The program: command line, exit statuses, output safety and both forms.
#include "testutil.h"
#include "xkbtest.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

using testutil::run;
using testutil::RunResult;

namespace {

// Runs the program under test as a process of its own, so the tests judge it by its exit code and
// its two output streams, kept apart in the result.
RunResult zefxkb(const std::vector<std::string> &args)
{
    return run(ZEFXKB_BINARY, args);
}

} // namespace

TEST(ZefxkbMain, UsageErrors)
{
    // Each row breaks one rule: no arguments at all, an output without a layout, a layout without
    // an output, two outputs, an option without its value, an unknown option, and an empty layout
    // name.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"out.zefmap"},
        {"--layout", "de"},
        {"--layout", "de", "a", "b"},
        {"--layout"},
        {"--layout", "de", "--bogus", "out"},
        {"--layout", "", "out"},
    };
    for (const auto &args : cases) {
        const RunResult r = zefxkb(args);
        EXPECT_EQ(r.exitCode, 1) << testing::PrintToString(args);
        EXPECT_NE(r.err.find(" (see zefxkb --help)\n"), std::string::npos) << r.err;
        // Standard output has to stay empty on an error, because with "-" it carries the zefmap
        // itself.
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(ZefxkbMain, HelpAndVersion)
{
    const RunResult help = zefxkb({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // A search from the back that starts at position 0 can match only there, so this tests the
    // beginning of the text.
    EXPECT_EQ(help.out.rfind("Usage: zefxkb", 0), 0u);
    const RunResult version = zefxkb({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("zefxkb ") + ZEFXKB_VERSION + "\n");

    // Help that cannot be written is a failed write, not success.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this system";
    for (const char *option : {"--help", "--version"}) {
        // The shell is there for the redirection. Writes to /dev/full fail for lack of space, and
        // the shell hands on the exit status of the program.
        const RunResult r =
            run("/bin/sh", {"-c", std::string(ZEFXKB_BINARY) + " " + option + " > /dev/full"});
        EXPECT_EQ(r.exitCode, 5) << option;
        EXPECT_EQ(r.err, "zefxkb: standard output: write failed\n") << option;
    }
}

TEST(ZefxkbMain, WritesAZefmapThatZefdumpAccepts)
{
    testutil::TempDir dir;
    const std::string out = dir / "de.zefmap";
    // Options may follow the output.
    const RunResult r = zefxkb({out, "--layout", "de", "--variant", "nodeadkeys"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The summary belongs on standard error, even when the output goes to a file.
    EXPECT_TRUE(r.out.empty());
    // Only the summary, a line for each kind.
    for (std::size_t start = 0; start < r.err.size();) {
        // Takes one line per round and compares its first 13 characters, the length of "Not
        // carried: ". A last line without a newline moves start to the end of the text, which ends
        // the loop.
        const std::size_t end = r.err.find('\n', start);
        EXPECT_EQ(r.err.compare(start, 13, "Not carried: "), 0) << r.err;
        start = end == std::string::npos ? r.err.size() : end + 1;
    }
    const std::string bytes = testutil::readFile(out);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 4), "ZEFM");
#ifdef ZEFDUMP_BINARY
    const RunResult check = run(ZEFDUMP_BINARY, {"--check", out});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
#endif
    // The same bytes again, over the earlier output, and to standard output.
    ASSERT_EQ(zefxkb({"--layout", "de", "--variant", "nodeadkeys", out}).exitCode, 0);
    EXPECT_EQ(testutil::readFile(out), bytes);
    // With "-" the bytes must equal those of the file, so a single stray message on standard
    // output would fail the comparison.
    const RunResult stdoutRun = zefxkb({"--variant", "nodeadkeys", "--layout", "de", "-"});
    EXPECT_EQ(stdoutRun.exitCode, 0);
    EXPECT_EQ(stdoutRun.out, bytes);
}

TEST(ZefxkbMain, HeaderAndIncludePath)
{
    // Has to live until the program has run, since it holds the temporary directory that
    // --include-path names.
    xkbtest::Layouts layouts;
    const RunResult r =
        zefxkb({"--include-path", layouts.path(), "--layout", "zt", "--header", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("#ifndef ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H\n", 0), 0u);
    // The dead caron and its compose rules made it into the tables.
    EXPECT_NE(r.out.find("0x0100125a"), std::string::npos);
    // Dead caron (U+02C7) followed by c (U+0063) composes to U+010D, a c with caron.
    EXPECT_NE(r.out.find("{ 0x02c7, 0x0063, 0x010d }"), std::string::npos) << r.out.substr(0, 300);
    // The layout has U1D400 and U1F600 on its keys, which are too large for a 16-bit character
    // field, so they must be reported.
    EXPECT_NE(r.err.find("above U+FFFF"), std::string::npos);
}

TEST(ZefxkbMain, LayoutThatCannotBeCompiled)
{
    testutil::TempDir dir;
    const RunResult r = zefxkb({"--layout", "no-such-layout", dir / "x.zefmap"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.err.rfind("Could not compile the layout 'no-such-layout'.\n", 0), 0u) << r.err;
    // libxkbcommon's own words follow.
    EXPECT_GT(r.err.find('\n') + 1, 0u);
    EXPECT_LT(r.err.find('\n') + 1, r.err.size());

    // Names that would have libxkbcommon open a file outside the XKB tree
    // are refused before it sees them, and a layout the rules do not list
    // gets the list's nearest names.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused{
        {{"--layout", "../../../../etc/passwd"},
         "'../../../../etc/passwd' is no layout name of the XKB tree"},
        {{"--layout", "us,/etc/passwd"}, "'/etc/passwd' is no layout name of the XKB tree"},
        {{"--layout", "us", "--variant", "../../../etc/passwd"},
         "'../../../etc/passwd' is no variant name of the XKB tree"},
        {{"--layout", "us", "--model", "../x"}, "'../x' is no model name of the XKB tree"},
        {{"--layout", "us", "--rules", "/etc/passwd"}, "'/etc/passwd' is no rules name"},
        {{"--layout", "us", "--options", "caps:escape,../../x"},
         "'../../x' is no option name of the XKB tree"},
        {{"--layout", "ussr"}, "'ussr' is no layout of "},
        // A variant is one of its own layout's, and a model one of the list's.
        {{"--layout", "de", "--variant", "intl"}, "'intl' is no variant of the layout 'de' in "},
        {{"--layout", "us,de", "--variant", "intl,dvorak-intl"},
         "'dvorak-intl' is no variant of the layout 'de' in "},
        {{"--layout", "us", "--variant", ",nosuch"},
         "'nosuch' is the variant of layout 2, and 1 layout is given"},
        {{"--layout", "us", "--model", "pc10"}, "'pc10' is no model of "},
    };
    for (const auto &[args, why] : refused) {
        std::vector<std::string> all = args;
        all.push_back(dir / "z.zefmap");
        const RunResult n = zefxkb(all);
        EXPECT_EQ(n.exitCode, 4) << args[1];
        EXPECT_NE(n.err.find("\n" + why), std::string::npos) << n.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "z.zefmap"));
    }
    EXPECT_NE(zefxkb({"--layout", "ussr", dir / "z.zefmap"}).err.find("(nearest: us, "),
              std::string::npos);
    EXPECT_NE(zefxkb({"--layout", "de", "--variant", "nodeadkey", dir / "z.zefmap"})
                  .err.find("(nearest: nodeadkeys, "),
              std::string::npos);

    // The Compose table that cannot be read is named, the user's own where
    // one stands before the locale's, with libxkbcommon's reason; a file of
    // the environment that does not open is passed over, as libxkbcommon does.
    xkbtest::Layouts layouts;
    const std::string home = dir / "home";
    const std::string directory = dir / "compose.d";
    std::filesystem::create_directories(directory);
    std::filesystem::create_directories(home);
    const std::string locale = "Could not read the Compose table of the locale 'xx_NO.SUCH'.\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> compose{
        {{}, locale + "couldn't find a Compose file for locale \"xx_NO.SUCH\""},
        {{"XCOMPOSEFILE=" + (dir / "missing")}, locale},
        {{"XCOMPOSEFILE=" + directory},
         "Could not read the Compose table '" + directory + "' that $XCOMPOSEFILE names.\n" +
             "Couldn't read Compose file " + directory + ": "},
        {{"XDG_CONFIG_HOME=" + home, "HOME=" + directory},
         "Could not read the Compose table '" + directory +
             "/.XCompose', the user's own, read instead of the locale's.\n"},
    };
    std::filesystem::create_directories(directory + "/.XCompose");
    for (const auto &[variables, message] : compose) {
        std::vector<std::string> args{"-u", "XCOMPOSEFILE", "-u", "XDG_CONFIG_HOME",
                                      "HOME=" + home};
        args.insert(args.end(), variables.begin(), variables.end());
        for (const std::string &arg :
             {std::string(ZEFXKB_BINARY), std::string("--include-path"), layouts.path(),
              std::string("--layout"), std::string("zt"), std::string("--compose-locale"),
              std::string("xx_NO.SUCH"), dir / "y.zefmap"})
            args.push_back(arg);
        const RunResult r = run("/usr/bin/env", args);
        EXPECT_EQ(r.exitCode, 4) << message;
        EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
    }
    // A failed run removes the output it created: none is left, empty or not.
    for (const char *name : {"x.zefmap", "y.zefmap"})
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
}

// What libxkbcommon ignores is a warning, --quiet leaves out the summary but
// not the warnings, and a keymap that cannot be carried writes nothing.
TEST(ZefxkbMain, WarningsQuietAndRefusal)
{
    testutil::TempDir dir;
    const std::string out = dir / "us.zefmap";
    // An option that the rules do not list is a warning with the nearest
    // ones; libxkbcommon, which does not know it either, ignores it.
    const RunResult misspelt = zefxkb({"--layout", "us", "--options", "caps:escap", out});
    EXPECT_EQ(misspelt.exitCode, 0) << misspelt.err;
    const std::string warning = "Warning: the option 'caps:escap' is no option of ";
    EXPECT_EQ(misspelt.err.rfind(warning, 0), 0u) << misspelt.err;
    const std::size_t end = misspelt.err.find('\n');
    EXPECT_NE(misspelt.err.substr(0, end).find(" (nearest: caps:escape, "), std::string::npos)
        << misspelt.err;
    const std::string ignored = "Warning: Unrecognized RMLVO option \"caps:escap\" was ignored\n";
    EXPECT_EQ(misspelt.err.compare(end + 1, ignored.size(), ignored), 0) << misspelt.err;
    EXPECT_NE(misspelt.err.find("\nNot carried: "), std::string::npos);

    const RunResult quiet =
        zefxkb({"--quiet", "--layout", "us", "--options", "compose:ralt,caps:escap", out});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, misspelt.err.substr(0, end + 1) + ignored);
    // A layout and a variant of the extras' list.
    const RunResult extras = zefxkb({"--quiet", "--layout", "apl", "--variant", "dyalog", out});
    EXPECT_EQ(extras.exitCode, 0) << extras.err;
    EXPECT_EQ(extras.err, "");
    EXPECT_EQ(zefxkb({"--quiet", "--layout", "de", out}).err, "");
    // An option that switches between layouts cannot be kept.
    const RunResult group = zefxkb(
        {"--quiet", "--layout", "us,ru", "--options", "compose:ralt,grp:alt_shift_toggle", out});
    EXPECT_EQ(group.exitCode, 0) << group.err;
    EXPECT_EQ(group.err, "Warning: the option 'grp:alt_shift_toggle' switches between layouts, "
                         "which a zefmap cannot keep; it is not carried.\n");

    // The earlier output stays as it was.
    const std::string before = testutil::readFile(out);
    const RunResult refused = zefxkb({"--layout", "de,ru", out});
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_EQ(refused.err, "Could not carry the layout 'de,ru'.\nThe first layout of the keymap "
                           "has AltGr levels of its own; a zefmap holds a second layout only "
                           "behind AltGr, which it takes.\n");
    EXPECT_EQ(testutil::readFile(out), before);
}

TEST(ZefxkbMain, OutputSafety)
{
    testutil::TempDir dir;
    const std::string notes = dir.write("notes.txt", "my notes\n");
    const RunResult foreign = zefxkb({"--layout", "us", notes});
    EXPECT_EQ(foreign.exitCode, 3);
    EXPECT_EQ(foreign.err.rfind("Could not write to '" + notes + "'.\n", 0), 0u) << foreign.err;
    EXPECT_EQ(testutil::readFile(notes), "my notes\n");

    const RunResult missingDir = zefxkb({"--layout", "us", dir / "no/such/dir/x.zefmap"});
    EXPECT_EQ(missingDir.exitCode, 3);

    // A file of proc shows as empty; it is refused in either form (this one,
    // the run's own name, is harmless to try).
    for (const bool header : {false, true}) {
        std::vector<std::string> args{"--layout", "us", "/proc/self/comm"};
        if (header)
            args.insert(args.begin(), "--header");
        const RunResult kernel = zefxkb(args);
        EXPECT_EQ(kernel.exitCode, 3);
        EXPECT_EQ(kernel.err, "Could not write to '/proc/self/comm'.\n'/proc/self/comm' is a file "
                              "of the kernel (proc, sysfs or the like), not a file for a map\n");
    }

    const int full = open("/dev/full", O_WRONLY);
    if (full >= 0) {
        const RunResult r = run(ZEFXKB_BINARY, {"--layout", "us", "/dev/full"});
        EXPECT_EQ(r.exitCode, 5) << r.err;
        EXPECT_NE(r.err.find("Generating the zefmap failed."), std::string::npos);
        close(full);
    }
}

// The manual page formats without a warning and names every option of --help.
TEST(ZefxkbMain, ManualPageCoversTheOptions)
{
    const std::string page = ZEFCONV_SOURCE_DIR "/man/zefxkb.1";
    // All warnings are switched on and -z drops the formatted page, so standard error holds
    // nothing but complaints.
    const RunResult groff = run("/usr/bin/groff", {"-ww", "-man", "-Tutf8", "-z", page});
    if (groff.exitCode == 127)
        GTEST_SKIP() << "groff is not installed";
    EXPECT_EQ(groff.exitCode, 0);
    EXPECT_EQ(groff.err, "");
    const std::string text = testutil::readFile(page);
    const std::string help = zefxkb({"--help"}).out;
    for (std::size_t at = help.find("  --"); at != std::string::npos;
         at = help.find("  --", at + 1)) {
        // Skips the two spaces and stops at the next space or newline: "  --layout NAME" would
        // give "--layout".
        const std::size_t end = help.find_first_of(" \n", at + 2);
        std::string option = help.substr(at + 2, end - at - 2);
        std::string roff;
        // The page is searched as source, where a hyphen of an option is written with a backslash:
        // --include-path becomes \-\-include\-path.
        for (const char c : option)
            roff += c == '-' ? "\\-" : std::string(1, c);
        EXPECT_NE(text.find(roff), std::string::npos) << option;
    }
}
