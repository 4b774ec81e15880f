// The program end to end: options, exit codes, messages, and round trips on
// real keymaps through the converter.
#include "dumptest.h"
#include "listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

using dumptest::runZefdump;
using testutil::RunResult;

namespace {

// Makes one shell word of any text. Within single quotes only the quote itself is special, so each
// one closes the quotes, adds an escaped quote and opens them again: a'b becomes 'a'\''b'. An
// empty string becomes '' and so remains an argument.
std::string shellQuote(const std::string &s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a command line through sh, for the tests that need pipes or redirections. The exit code is
// that of the line's last command, so in "cat x | zefdump -" it is zefdump's. The flush comes
// first so that text still buffered here cannot be written a second time by a child that inherits
// the buffers.
RunResult shell(const std::string &command)
{
    std::fflush(nullptr);
    return testutil::run("/bin/sh", {"-c", command});
}

// Gives a test the sample tables as a zefmap in a directory of its own, where it can put further
// files, damaged copies among them, without disturbing another test. zefmap is the path as the
// program gets it, and so also the name that its messages and its JSON show.
struct SampleFiles {
    testutil::TempDir dir;
    std::string zefmap;
    SampleFiles()
    {
        zefmap = dir.write("s.zefmap", dumptest::zefmapBytes(dir, dumptest::sampleTables()));
    }
};

} // namespace

TEST(Main, HelpAndVersion)
{
    const RunResult help = runZefdump({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind with position 0 can match only at the very start, so a result of 0 means "starts
    // with". The tests below use the same form where the rest of the output does not matter.
    EXPECT_EQ(help.out.rfind("Usage: zefdump [OPTION] FILE\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--how-to-type=CHAR"), std::string::npos);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(runZefdump({"-h"}).out, help.out);

    const RunResult version = runZefdump({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "zefdump " ZEFDUMP_VERSION "\n");
}

// Exit code 2 is kept for runs that could not do their work, apart from 1, with which --check and
// --diff report a finding. Even --check gives 2 for a file it cannot open. Standard output must
// stay empty, so that a reader down a pipe gets no half result.
TEST(Main, TroubleIsOneLineOnStandardErrorAndExitCode2)
{
    SampleFiles files;
    // 40 bytes hold the header and the first 2 mappings, so the counts can be read but promise
    // more than is there.
    const std::string truncated =
        files.dir.write("cut.zefmap", testutil::readFile(files.zefmap).substr(0, 40));
    const std::string missing = files.dir / "missing.zefmap";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A mistake in the command line ends with a pointer to --help; trouble with a file names the
    // file instead. Long options may be shortened as long as one option fits: --js is taken as
    // --json and reported under its full name, while --h fits --help, --header and others and is
    // refused.
    const Case cases[] = {
        {{}, "zefdump: no FILE given (see zefdump --help)\n"},
        {{files.zefmap, files.zefmap},
         "zefdump: only one FILE may be given, not '" + files.zefmap + "' and '" + files.zefmap +
             "' (see zefdump --help)\n"},
        {{"--frobnicate", files.zefmap},
         "zefdump: unknown option '--frobnicate' (see zefdump --help)\n"},
        {{"-x", files.zefmap}, "zefdump: unknown option '-x' (see zefdump --help)\n"},
        {{"--h", files.zefmap}, "zefdump: option '--h' is ambiguous (see zefdump --help)\n"},
        {{"--json=yes", files.zefmap},
         "zefdump: option '--json' takes no value (see zefdump --help)\n"},
        {{"--js=yes", files.zefmap},
         "zefdump: option '--json' takes no value (see zefdump --help)\n"},
        {{files.zefmap, "--diff"}, "zefdump: option '--diff' needs a value (see zefdump --help)\n"},
        {{"--json", "--svg", files.zefmap},
         "zefdump: --json and --svg cannot be used together (see zefdump --help)\n"},
        {{"-c", "--diff", files.zefmap, files.zefmap},
         "zefdump: -c and --diff cannot be used together (see zefdump --help)\n"},
        {{"--how-to-type", "xy", files.zefmap},
         "zefdump: --how-to-type: 'xy' is neither one character, U+ and a hexadecimal number, "
         "nor a keysym name of a character (see zefdump --help)\n"},
        {{missing}, "zefdump: " + missing + ": No such file or directory\n"},
        {{"--check", missing}, "zefdump: " + missing + ": No such file or directory\n"},
        {{"--diff", missing, files.zefmap},
         "zefdump: " + missing + ": No such file or directory\n"},
        {{files.dir.path().string()},
         "zefdump: " + files.dir.path().string() + ": Is a directory\n"},
        {{"--svg", truncated},
         "zefdump: " + truncated +
             ": truncated zefmap: 9 mappings and 2 compose rules need 136 bytes, the file has "
             "40\n"},
    };
    for (const Case &c : cases) {
        const RunResult r = runZefdump(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "") << c.message;
    }
}

TEST(Main, EachModeOnStandardOutput)
{
    SampleFiles files;
    // Without an option the program prints what listing() makes of the same tables, so the layout
    // of the listing is not repeated here.
    const RunResult list = runZefdump({files.zefmap});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, ZefDump::listing(dumptest::sampleTables()));

    // Options may follow the file, and "--" ends them.
    const std::string dashed = files.dir.write("-d.zefmap", testutil::readFile(files.zefmap));
    const RunResult afterDashes = runZefdump({"--", dashed}, files.dir.path().string());
    EXPECT_EQ(afterDashes.exitCode, 0) << afterDashes.err;
    EXPECT_EQ(afterDashes.out, list.out);

    const RunResult json = runZefdump({files.zefmap, "--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(
        json.out.rfind("{\n  \"file\": \"" + files.zefmap + "\",\n  \"kind\": \"zefmap\",", 0), 0u);

    // The sample reaches é by way of a dead key: key 13 gives dead_acute, and the e of key 18
    // completes the character.
    const RunResult type = runZefdump({"-t", "\u00e9", files.zefmap});
    EXPECT_EQ(type.exitCode, 0);
    EXPECT_EQ(type.out,
              "U+00E9 \u00e9:\n  dead key 13 (Equal) with plain (dead_acute), then key 18 "
              "(E) with plain\n");

    const RunResult svg = runZefdump({"--svg", files.zefmap});
    EXPECT_EQ(svg.exitCode, 0);
    EXPECT_EQ(svg.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
}

TEST(Main, CheckAndDiffExitWith1WhenTheyFindSomething)
{
    SampleFiles files;
    // The sample's AltGr layer has no AltGr key: a note, which is no problem.
    const std::string altgrNote = ": offset 40: mapping 2 (scan code 16, altgr): note: combination "
                                  "altgr holds 2 characters, but no modifier key of the map holds "
                                  "it: they cannot be typed\n";
    // A note is printed on standard output like a problem but leaves the exit code at 0. Its
    // offset is where the mapping starts, counted from 0: 16 + 2 * 12 = 40.
    const RunResult sound = runZefdump({"--check", files.zefmap});
    EXPECT_EQ(sound.exitCode, 0);
    EXPECT_EQ(sound.out, files.zefmap + altgrNote);

    std::string bytes = testutil::readFile(files.zefmap);
    // Mapping 3 starts at 16 + 3 * 12 = 52, and its flags follow 9 bytes of scan code, character,
    // key code and modifiers: 52 + 9 = 61. Of 0x22 the message names only 0x20, since 0x02 is a
    // known flag.
    bytes[61] = 0x22; // an unknown flag bit on mapping 3
    bytes += "!";
    const std::string damaged = files.dir.write("bad.zefmap", bytes);
    const RunResult bad = runZefdump({"-c", damaged});
    EXPECT_EQ(bad.exitCode, 1);
    // The whole output is compared: two problems in the order of their offsets, and the AltGr note
    // that the sound file got is not among them. Findings are the result of --check, so they go to
    // standard output and standard error stays empty.
    EXPECT_EQ(bad.out,
              damaged + ": offset 61: mapping 3 (scan code 18, plain): unknown flag bits 0x20\n" +
                  damaged +
                  ": offset 136: end of file: the file is 137 bytes long; 9 "
                  "mappings and 2 compose rules end at byte 136\n");
    EXPECT_EQ(bad.err, "");

    // A keymap source is checked as the zefmap it converts to, and its lines
    // of no known kind, which the converter passes over, are noted.
    const std::string kmap = files.dir.write(
        "k.kmap", "keycode 1 = Escape\nkeycod 31 = s\nstring F1 = \"x\"\n! kbd's comment\n"
                  "keycode 32 d\n");
    const RunResult source = runZefdump({"--check", kmap});
    EXPECT_EQ(source.exitCode, 0);
    EXPECT_EQ(source.out,
              kmap +
                  ": line 2: note: a line of no known kind, passed over without a warning: "
                  "keycod 31 = s\n" +
                  kmap +
                  ": line 5: note: a line of no known kind, passed over without a "
                  "warning: keycode 32 d\n");
    // Beyond the first thousand such lines, one note on the source as a whole.
    std::string unknown = "keycode 1 = Escape\n";
    // 1003 lines are 3 beyond the thousand that are noted one by one, which gives the "3 more
    // lines" of the closing note.
    for (int i = 0; i < 1003; ++i)
        unknown += "keycod 31 = s\n";
    const std::string many = files.dir.write("many.kmap", unknown);
    const RunResult manyRun = runZefdump({"--check", many});
    EXPECT_EQ(manyRun.exitCode, 0);
    // On a failure only the last 300 characters are shown, not a thousand notes. The min keeps the
    // start of the substring from going below zero when the output is shorter than that.
    EXPECT_TRUE(manyRun.out.ends_with("\n" + many + ": note: 3 more lines of no known kind\n"))
        << manyRun.out.substr(manyRun.out.size() - std::min<std::size_t>(manyRun.out.size(), 300));

    EXPECT_EQ(runZefdump({"--diff", files.zefmap, files.zefmap}).exitCode, 0);
    // The old map first, as diff(1) has it, whichever way the command line is written.
    const RunResult differ = runZefdump({"--diff", files.zefmap, kmap});
    // Exit code 1 means that the maps differ, as with diff(1); a map compared with itself, just
    // above, gives 0.
    EXPECT_EQ(differ.exitCode, 1);
    EXPECT_EQ(differ.out.rfind("--- " + files.zefmap + "\n+++ " + kmap + "\n@@ mappings @@\n", 0),
              0u)
        << differ.out;
    // The value of --diff is the old map and FILE the new one, wherever the option stands, so both
    // command lines must print the same.
    const RunResult after = runZefdump({kmap, "--diff", files.zefmap});
    EXPECT_EQ(after.out, differ.out);
}

TEST(Main, AKeymapSourceIsReadWithItsWarnings)
{
    testutil::TempDir dir;
    // Keycode 2 has no valid symbol and so yields no mapping: the listing counts 1. The warning
    // and the closing count go to standard error, which leaves the listing on standard output
    // clean, and the exit code stays 0.
    const std::string kmap = dir.write("k.kmap", "keycode 1 = Escape\nkeycode 2 = nosuchsym\n");
    const RunResult r = runZefdump({kmap});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "Warning: keymap file '" + kmap +
                         "', line 2: symbol could not be parsed: nosuchsym\n" + "zefdump: " + kmap +
                         ": 1 warning(s) while reading the keymap\n");
    EXPECT_EQ(r.out, "mappings: 1\n"
                     "scan code  combination  character  key code  flags  special\n"
                     "  1 (Esc)  plain        -          Escape    -      -\n"
                     "\n"
                     "compose rules: 0\n");

    const std::string empty = dir.write("e.kmap", "# no keys\n");
    // A source without a single key is trouble rather than an empty listing, since text that is no
    // keymap at all would look the same.
    const RunResult none = runZefdump({empty});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err,
              "zefdump: " + empty + ": neither a zefmap nor a keymap with key definitions\n");
}

TEST(Main, AFailedWriteIsTroubleNotSuccess)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this system";
    SampleFiles files;
    // Every write to /dev/full fails for want of space. With buffered output this may show only
    // when the buffer is flushed at the end, so the program has to check there too before it
    // reports success; that goes for the short --version as well.
    for (const char *mode : {"", "--json", "--header", "--svg", "--version"}) {
        // The mode stays unquoted so that the empty one disappears from the command line; quoted,
        // it would arrive as an empty argument.
        const RunResult r = shell(shellQuote(ZEFDUMP_BINARY) + " " + mode + " " +
                                  shellQuote(files.zefmap) + " >/dev/full");
        EXPECT_EQ(r.exitCode, 2) << mode;
        EXPECT_EQ(r.err, "zefdump: standard output: write failed\n") << mode;
    }
    // A file size limit below the output's size fails the write as a full
    // disk does, rather than end the run by SIGXFSZ.
    testutil::TempDir dir;
    for (const char *mode : {"--json", "--svg", "--html"}) {
        // The limit holds only for this sh and what it starts, not for the test program. By
        // default the signal SIGXFSZ ends a process that writes past the limit; only if it is
        // ignored or handled does the write return an error that can be reported.
        const RunResult r = shell("ulimit -f 1; " + shellQuote(ZEFDUMP_BINARY) + " " + mode + " " +
                                  shellQuote(files.zefmap) + " >" + shellQuote(dir / "out"));
        EXPECT_EQ(r.exitCode, 2) << mode;
        EXPECT_EQ(r.err, "zefdump: standard output: write failed\n") << mode;
    }
}

namespace {

// Converts `kmap` with the converter, both forms, and checks that the dump of
// the zefmap, and of the keymap itself, give the converter's header byte for
// byte, that the zefmap is sound, and that the two are the same map.
void roundTrip(const testutil::TempDir &dir, const std::string &kmap, const std::string &label)
{
    // The label becomes part of file names, so it must hold no slash, and it must differ between
    // the maps of one directory, or their files would overwrite each other.
    const std::string zefmap = dir / (label + ".zefmap");
    const std::string header = dir / (label + ".h");
    const RunResult binary = testutil::runZefconv({kmap, zefmap});
    // A failed ASSERT leaves this function only, not the test that called it, so the loops below
    // go on with their next keymap.
    ASSERT_EQ(binary.exitCode, 0) << label << ": " << binary.err;
    ASSERT_EQ(testutil::runZefconv({"--header", kmap, header}).exitCode, 0) << label;
    const std::string expected = testutil::readFile(header);
    // If both headers were empty, the comparisons below would pass without showing anything.
    ASSERT_FALSE(expected.empty()) << label;

    const RunResult fromZefmap = runZefdump({"--header", zefmap});
    EXPECT_EQ(fromZefmap.exitCode, 0) << label << ": " << fromZefmap.err;
    // Compared inside EXPECT_TRUE, so that a failure prints the label and not two whole headers.
    // As the zefmap and the keymap must both give this text, the header cannot depend on the name
    // or kind of its input.
    EXPECT_TRUE(fromZefmap.out == expected) << label << ": the header from the zefmap differs";

    const RunResult fromKmap = runZefdump({"--header", kmap});
    EXPECT_EQ(fromKmap.exitCode, 0) << label;
    EXPECT_TRUE(fromKmap.out == expected) << label << ": the header from the keymap differs";

    const RunResult check = runZefdump({"--check", zefmap});
    // Exit code 0 still allows notes; they are printed with the label only if the check fails.
    EXPECT_EQ(check.exitCode, 0) << label << ": " << check.out;

    // The diff works on the loaded tables, so a zefmap and a keymap source can be compared
    // directly; exit code 0 means that no mapping or compose rule differs.
    const RunResult same = runZefdump({zefmap, "--diff", kmap});
    EXPECT_EQ(same.exitCode, 0) << label << ": " << same.out;
}

const char *const ConsoleKeymaps = "/usr/share/keymaps/i386";

// The distribution's keymap tree, unpacked, so that the reader finds the
// includes beside the keymaps.
bool unpackConsoleKeymaps(const testutil::TempDir &dir)
{
    // The directory has to exist before the copy: cp -r then puts i386 below it, giving the
    // keymaps/i386 paths used later. Otherwise the copy itself would be named keymaps and that
    // level would be lost. The steps are joined by &&, so a failure in any of them makes the
    // result false.
    const std::string tree = dir / "keymaps";
    return shell("mkdir -p " + shellQuote(tree) + " && cp -r " + ConsoleKeymaps + " " +
                 shellQuote(tree) + " && find " + shellQuote(tree) +
                 " -name '*.gz' -exec gzip -df {} +")
               .exitCode == 0;
}

} // namespace

TEST(Main, RoundTripsOnConsoleKeymaps)
{
    // The keymaps belong to the system, not to the tests, so a machine without them skips the test
    // rather than fails it.
    if (access(ConsoleKeymaps, R_OK) != 0)
        GTEST_SKIP() << "the console keymaps (Debian package console-data) are not installed";
    testutil::TempDir dir;
    ASSERT_TRUE(unpackConsoleKeymaps(dir));
    for (const char *keymap : {"qwerty/us", "qwerty/defkeymap", "qwertz/de-latin1",
                               "azerty/fr-latin0", "qwertz/cz-us-qwertz", "qwerty/gr-utf8"}) {
        const std::string kmap = dir / ("keymaps/i386/" + std::string(keymap) + ".kmap");
        std::string label = keymap;
        // The name is a path, and its slash would point into a directory that does not exist:
        // "qwerty/us" becomes "qwerty-us". Each name in the list has a slash; without one, find
        // would return npos and replace would throw.
        label.replace(label.find('/'), 1, "-");
        roundTrip(dir, kmap, label);
    }
}

TEST(Main, HowToTypeOnAConsoleKeymapWithDeadKeys)
{
    if (access(ConsoleKeymaps, R_OK) != 0)
        GTEST_SKIP() << "the console keymaps (Debian package console-data) are not installed";
    testutil::TempDir dir;
    ASSERT_TRUE(unpackConsoleKeymaps(dir));
    // Loaded from the keymap source, so the dead keys and compose rules come through the includes
    // of the unpacked tree. Standard error is not compared, so warnings about symbols do not fail
    // the test.
    const RunResult r =
        runZefdump({"--how-to-type", "\u00ea", dir / "keymaps/i386/azerty/fr-latin0.kmap"});
    EXPECT_EQ(r.exitCode, 0);
    // Its Shift keys are CapsShift, which the vocabulary has no name for: the
    // map has no key that holds shift, and key 27's shift+altgr ê is left out.
    // Its Compose keys (SysRq, and RightAlt with Alt) take ^ (9 with AltGr)
    // and e as well.
    EXPECT_EQ(r.out, "U+00EA \u00ea:\n"
                     "  dead key 26 (LeftBrace) with plain (dead_circumflex), then key 18 (E) with "
                     "plain\n"
                     "  compose key 99 (SysRq) with plain, then key 10 (9) with altgr, then key 18 "
                     "(E) with plain\n"
                     "  compose key 100 (RightAlt) with alt, then key 10 (9) with altgr, then key "
                     "18 (E) with plain\n");
}

TEST(Main, RoundTripsOnGeneratedKeymaps)
{
    if (access("/usr/bin/ckbcomp", X_OK) != 0)
        GTEST_SKIP() << "ckbcomp (Debian package console-setup) is not installed";
    // ckbcomp builds its keymaps from these layout files, so the program alone is not enough to
    // run the test.
    if (access("/usr/share/X11/xkb/symbols", R_OK) != 0)
        GTEST_SKIP() << "the layouts for ckbcomp (Debian package xkb-data) are not installed";
    testutil::TempDir dir;
    for (const char *layout : {"us", "de", "fr", "gb"}) {
        const std::string kmap = dir / (std::string(layout) + ".kmap");
        const RunResult made =
            shell("ckbcomp " + std::string(layout) + " >" + shellQuote(kmap) + " 2>/dev/null");
        // In the test's own body this ends the whole test, unlike an ASSERT within roundTrip.
        ASSERT_EQ(made.exitCode, 0) << layout;
        roundTrip(dir, kmap, std::string("ckbcomp-") + layout);
    }
}

TEST(Main, StandardInputAndPipesHoldEitherKind)
{
    SampleFiles files;
    const std::string kmap = files.dir.write("k.kmap", "keycode 30 = a A\n"
                                                       "keycode 31 = Hyper_L s\n"
                                                       "keycode 32 = d\n");
    // The listing does not show the file's name, so reading by name gives the text expected from
    // every other way in. The check after it keeps a failed run from passing as the standard to
    // compare with.
    const std::string expected = runZefdump({kmap}).out;
    ASSERT_NE(expected.find("mappings: "), std::string::npos);
    const std::string zefmapListing = runZefdump({files.zefmap}).out;
    struct Case {
        std::string command;
        std::string out;
        // Compared as a beginning, so a case may stop short of the full message; an empty one fits
        // any standard error.
        std::string warning; // the start of standard error
    };
    // Data from a pipe or FIFO can be read only once, so the kind has to be told from the same
    // bytes that are then parsed. Opening a FIFO for writing waits for a reader, so the cat that
    // fills it runs in the background. Warnings call a piped source "standard input", while a FIFO
    // keeps its name.
    const Case cases[] = {
        {"cat " + shellQuote(kmap) + " | " + ZEFDUMP_BINARY + " -", expected,
         "Warning: keymap file 'standard input', line 2: symbol could not be parsed: Hyper_L\n"},
        {std::string(ZEFDUMP_BINARY) + " - < " + shellQuote(kmap), expected,
         "Warning: keymap file 'standard input', line 2:"},
        {"mkfifo " + shellQuote(files.dir / "fifo") + " && (cat " + shellQuote(kmap) + " > " +
             shellQuote(files.dir / "fifo") + " &) && " + ZEFDUMP_BINARY + " " +
             shellQuote(files.dir / "fifo"),
         expected, "Warning: keymap file '" + (files.dir / "fifo") + "', line 2:"},
        {"cat " + shellQuote(files.zefmap) + " | " + ZEFDUMP_BINARY + " -", zefmapListing, ""},
    };
    for (const Case &c : cases) {
        const RunResult r = shell(c.command);
        EXPECT_EQ(r.exitCode, 0) << c.command << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.command;
        EXPECT_EQ(r.err.rfind(c.warning, 0), 0u) << c.command << "\n" << r.err;
    }

    // --check reads standard input too; --diff cannot read it twice.
    const RunResult check =
        shell(std::string(ZEFDUMP_BINARY) + " --check - < " + shellQuote(files.zefmap));
    EXPECT_EQ(check.exitCode, 0) << check.err;
    // Both maps would come from one stream, and the first to be read would leave nothing for the
    // second, so this is refused with exit code 2.
    const RunResult twice = runZefdump({"--diff=-", "-"});
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_NE(twice.err.find("standard input can be read only once"), std::string::npos);
}

// A warning is data. An included file whose name reads like a warning's file
// and line ("a', line 1: x.inc"), beside a FIFO or a link to a device named
// "a", gives its warning like any other, and nothing is opened by a name read
// back out of a warning's text (which would wait for a writer, or read the
// device).
TEST(Main, AWarningNamesNoFileToOpen)
{
    for (const std::string made : {"mkfifo a", "ln -s /dev/zero a"}) {
        SCOPED_TRACE(made);
        // A new directory for each round, as the "a" of the round before would make mkfifo or ln
        // fail.
        testutil::TempDir dir;
        dir.write("k.kmap", "keycode 30 = a\n"
                            "include \"a', line 1: x\"\n");
        dir.write("a', line 1: x.inc", "keycode 31 = nosuchsym\n");
        // Names are relative, so the run has to start in the directory that holds "a". Should the
        // program open the FIFO, it would block; timeout then ends it with a code other than 0,
        // and the test fails instead of hanging.
        const RunResult r = shell("cd " + shellQuote(dir.path()) + " && " + made +
                                  " && timeout 60 " + shellQuote(ZEFDUMP_BINARY) + " k.kmap");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("x.inc', line 1: symbol could not be parsed: nosuchsym\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("2 warning(s)"), std::string::npos) << r.err;
    }
}

// A zefmap compressed as distributions compress their files is read as the
// zefmap it holds, by every mode, from a file and from a pipe.
TEST(Main, ACompressedZefmapIsTheZefmapItHolds)
{
    SampleFiles files;
    const std::string packed = files.zefmap + ".gz";
    ASSERT_EQ(shell("gzip -c " + shellQuote(files.zefmap) + " > " + shellQuote(packed)).exitCode,
              0);
    for (const std::string mode : {"", "--json", "--check", "--header"}) {
        std::vector<std::string> args;
        // An empty mode is left out altogether, since an empty string would count as an argument.
        // The file goes last so that args.back() can swap it for the packed one under the same
        // options.
        if (!mode.empty())
            args.push_back(mode);
        args.push_back(files.zefmap);
        const RunResult plain = runZefdump(args);
        args.back() = packed;
        const RunResult r = runZefdump(args);
        EXPECT_EQ(r.exitCode, 0) << mode << "\n" << r.err;
        EXPECT_EQ(r.err, "") << mode;
        // These two outputs show the file's name once each, in the "file" field and in the single
        // note, so the packed run is longer by the 3 characters of ".gz".
        if (mode == "--json" || mode == "--check")
            EXPECT_EQ(r.out.size(), plain.out.size() + 3) << "the name in the document or line";
        else
            EXPECT_EQ(r.out, plain.out) << mode;
    }
    // Standard input has no name ending in .gz, so the compression has to be recognised from the
    // data.
    const RunResult piped = shell("cat " + shellQuote(packed) + " | " + ZEFDUMP_BINARY + " -");
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, runZefdump({files.zefmap}).out);

    // Cut short, a compressed zefmap is trouble; a compressed keymap is read
    // up to the damage, with a warning, as zefconv reads it.
    std::string keys;
    // i % 700 + 1 keeps the scan codes between 1 and 700 (i = 700 gives 1) while the text grows
    // long enough for whole lines to be left after the cut.
    for (int i = 1; i <= 3000; ++i)
        keys += "keycode " + std::to_string(i % 700 + 1) + " = b\n";
    const std::string kmap = files.dir.write("k.kmap", keys);
    const std::string cut = files.dir / "cut.gz";
    for (const std::string &whole : {files.zefmap, kmap}) {
        // A gzip file ends with 8 bytes of checksum and length, so dropping 12 takes those and the
        // last 4 bytes of the compressed data.
        ASSERT_EQ(
            shell("gzip -c " + shellQuote(whole) + " | head -c -12 > " + shellQuote(cut)).exitCode,
            0);
        const RunResult r = runZefdump({cut});
        // A zefmap is of use only when every record its header counts is there, so a cut one is
        // refused. A keymap is read line by line, and the lines before the cut still count.
        if (whole == files.zefmap) {
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.err, "zefdump: " + cut + ": damaged compressed data\n");
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_NE(r.err.find("could not read the rest of the keymap file"), std::string::npos)
                << r.err;
        }
    }
    // Damaged before its first line: the warning names no line.
    const std::string early =
        files.dir.write("early.kmap.gz", std::string("\x1f\x8b\x07\x00", 4) + keys);
    // The third byte of a gzip header names the method, and 7 is not deflate, which is 8. The data
    // therefore fails before any line is read, no key is found, and the run ends with 2 after the
    // warning.
    const RunResult r = runZefdump({early});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "Warning: keymap file '" + early +
                         "': could not read the rest of the keymap file\nzefdump: " + early +
                         ": neither a zefmap nor a keymap with key definitions\n");
}

TEST(Main, DrawingOptions)
{
    SampleFiles files;
    const RunResult titled =
        runZefdump({"--svg", "--title=My layout", "--geometry=iso", files.zefmap});
    // The title appears as a text element of the drawing, and the geometry is named in it with its
    // number of keys.
    EXPECT_EQ(titled.exitCode, 0) << titled.err;
    EXPECT_NE(titled.out.find(">My layout</text>"), std::string::npos);
    EXPECT_NE(titled.out.find("ISO keyboard, 105 keys"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    // An option that would have no effect in the chosen mode is an error, not passed over: --title
    // without a drawing, or --geometry beside --json.
    const Case cases[] = {
        {{"--svg", "--geometry=dvorak", files.zefmap},
         "--geometry: 'dvorak' is none of ansi, iso, jis and abnt"},
        {{"--title=x", files.zefmap}, "--title goes with --svg or --html only"},
        {{"--json", "--geometry=ansi", files.zefmap}, "--geometry goes with --svg or --html only"},
    };
    for (const Case &c : cases) {
        const RunResult r = runZefdump(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        // The cases hold only the middle of the message; the program's name and the pointer to
        // --help are the same for all three.
        EXPECT_EQ(r.err, std::string("zefdump: ") + c.message + " (see zefdump --help)\n");
    }
}
