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

RunResult zefxkb(const std::vector<std::string> &args)
{
    return run(ZEFXKB_BINARY, args);
}

} // namespace

TEST(ZefxkbMain, UsageErrors)
{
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
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(ZefxkbMain, HelpAndVersion)
{
    const RunResult help = zefxkb({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: zefxkb", 0), 0u);
    const RunResult version = zefxkb({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("zefxkb ") + ZEFXKB_VERSION + "\n");

    // Help that cannot be written is a failed write, not success.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this system";
    for (const char *option : {"--help", "--version"}) {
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
    EXPECT_TRUE(r.out.empty());
    // Only the summary, a line for each kind.
    for (std::size_t start = 0; start < r.err.size();) {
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
    const RunResult stdoutRun = zefxkb({"--variant", "nodeadkeys", "--layout", "de", "-"});
    EXPECT_EQ(stdoutRun.exitCode, 0);
    EXPECT_EQ(stdoutRun.out, bytes);
}

TEST(ZefxkbMain, HeaderAndIncludePath)
{
    xkbtest::Layouts layouts;
    const RunResult r =
        zefxkb({"--include-path", layouts.path(), "--layout", "zt", "--header", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("#ifndef ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H\n", 0), 0u);
    // The dead caron and its compose rules made it into the tables.
    EXPECT_NE(r.out.find("0x0100125a"), std::string::npos);
    EXPECT_NE(r.out.find("{ 0x02c7, 0x0063, 0x010d }"), std::string::npos) << r.out.substr(0, 300);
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

    xkbtest::Layouts layouts;
    const RunResult locale = zefxkb({"--include-path", layouts.path(), "--layout", "zt",
                                     "--compose-locale", "xx_NO.SUCH", dir / "y.zefmap"});
    EXPECT_EQ(locale.exitCode, 4);
    EXPECT_NE(locale.err.find("Compose table of the locale 'xx_NO.SUCH'"), std::string::npos)
        << locale.err;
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
    const RunResult misspelt = zefxkb({"--layout", "us", "--options", "caps:escap", out});
    EXPECT_EQ(misspelt.exitCode, 0) << misspelt.err;
    EXPECT_EQ(
        misspelt.err.rfind("Warning: Unrecognized RMLVO option \"caps:escap\" was ignored\n", 0),
        0u)
        << misspelt.err;
    EXPECT_NE(misspelt.err.find("\nNot carried: "), std::string::npos);

    const RunResult quiet = zefxkb(
        {"--quiet", "--layout", "us", "--variant", ",nosuch", "--options", "caps:escap", out});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "Warning: Unrecognized RMLVO variant \"nosuch\" was ignored\n"
                         "Warning: Unrecognized RMLVO option \"caps:escap\" was ignored\n");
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
    const RunResult groff = run("/usr/bin/groff", {"-ww", "-man", "-Tutf8", "-z", page});
    if (groff.exitCode == 127)
        GTEST_SKIP() << "groff is not installed";
    EXPECT_EQ(groff.exitCode, 0);
    EXPECT_EQ(groff.err, "");
    const std::string text = testutil::readFile(page);
    const std::string help = zefxkb({"--help"}).out;
    for (std::size_t at = help.find("  --"); at != std::string::npos;
         at = help.find("  --", at + 1)) {
        const std::size_t end = help.find_first_of(" \n", at + 2);
        std::string option = help.substr(at + 2, end - at - 2);
        std::string roff;
        for (const char c : option)
            roff += c == '-' ? "\\-" : std::string(1, c);
        EXPECT_NE(text.find(roff), std::string::npos) << option;
    }
}
