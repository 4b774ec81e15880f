// Faulty input and files that misbehave: lines of 50 MB, NUL and control bytes,
// random bytes, inputs that are a FIFO or standard input, files that cannot be
// read, and the fuzzer's inputs.
#include "conversioncheck.h"
#include "outputcheck.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ZefKeyboardMap;
using testutil::ParsedText;
using testutil::readFile;
using testutil::RunOptions;
using testutil::RunResult;
using testutil::runZefconv;
using testutil::TempDir;
namespace fs = std::filesystem;

using testutil::summary;

namespace {

constexpr std::size_t FiftyMegabytes = std::size_t{50} << 20;

std::string repeat(std::string_view piece, std::size_t size)
{
    std::string s;
    s.reserve(size + piece.size());
    while (s.size() < size)
        s += piece;
    return s;
}

std::optional<Mapping> find(const std::vector<Mapping> &keymap, int keycode, int modifiers)
{
    for (const auto &m : keymap)
        if (m.keycode == keycode && m.modifiers == modifiers)
            return m;
    return std::nullopt;
}

std::uint16_t plain(const std::vector<Mapping> &keymap, int keycode)
{
    const auto m = find(keymap, keycode, 0);
    return m ? m->unicode : 0;
}

} // namespace

// One line of 50 MB between two ordinary lines, in the shapes that stress
// different parts of the reader. The lines around it must read as usual.
struct LongLineCase {
    const char *name;
    std::string (*line)();
    // The warnings expected for the long line, each compared up to its length
    // and then by its full length, so that a failure does not print 50 MB.
    std::vector<std::pair<std::string, std::size_t>> warnings;
    // The characters of (3, plain) and (3, shift) afterwards.
    std::uint16_t three_plain, three_shift;

    friend void PrintTo(const LongLineCase &c, std::ostream *os) { *os << c.name; }
};

class LongLine : public testing::TestWithParam<LongLineCase> {};

TEST_P(LongLine, IsReadWholeAndTheNextLinesAsUsual)
{
    const auto &c = GetParam();
    ParsedText parsed("keycode 2 = one\n" + c.line() + "\nkeycode 3 = two three\n");
    EXPECT_TRUE(parsed.result);
    EXPECT_EQ(plain(parsed.keymap(), 2), '1');
    EXPECT_EQ(plain(parsed.keymap(), 3), c.three_plain);
    const auto shifted = find(parsed.keymap(), 3, ModShift);
    EXPECT_EQ(shifted ? shifted->unicode : 0, c.three_shift);

    const auto warnings = parsed.warnings();
    ASSERT_EQ(warnings.size(), c.warnings.size());
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        EXPECT_EQ(warnings[i].substr(0, c.warnings[i].first.size()), c.warnings[i].first);
        EXPECT_EQ(warnings[i].size(), c.warnings[i].second);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FiftyMegabytes, LongLine,
    testing::Values(
        LongLineCase{"Comment", [] { return "# " + repeat("x", FiftyMegabytes); }, {}, '2', '3'},
        // The whole token is named in the warning.
        LongLineCase{
            "UnknownSymbol",
            [] { return "keycode 4 = " + repeat("x", FiftyMegabytes); },
            {{"line 2: symbol could not be parsed: xxx",
              std::string("line 2: symbol could not be parsed: ").size() + FiftyMegabytes}},
            '2',
            '3'},
        // Millions of symbols: the first 257 fill the columns.
        LongLineCase{"ManySymbols",
                     [] { return "keycode 4 = " + repeat("one ", FiftyMegabytes); },
                     {{"line 2: more symbols than keymaps columns", 41}},
                     '2',
                     '3'},
        // Millions of ranges: combination 0 stands first in the list millions
        // of times, so both symbols of the next line go to it.
        LongLineCase{"KeymapsRanges",
                     [] { return "keymaps " + repeat("0-256,", FiftyMegabytes) + "1"; },
                     {},
                     '3',
                     0},
        // A quoted name with blanks, far longer than any path.
        LongLineCase{"IncludeName",
                     [] { return "include \"" + repeat("a b/", FiftyMegabytes) + "\""; },
                     {{"line 2: could not locate keymap include", 39}},
                     '2',
                     '3'}),
    [](const testing::TestParamInfo<LongLineCase> &info) { return info.param.name; });

TEST(LongLine, TheLastLineNeedsNoLineFeed)
{
    ParsedText parsed("keycode 2 = one\nkeycode 5 =" + repeat(" ", FiftyMegabytes) + "five");
    EXPECT_EQ(plain(parsed.keymap(), 5), '5');
    EXPECT_TRUE(parsed.warnings().empty());
}

// NUL and other control bytes are ordinary bytes of a token, except the
// blanks among them; the warnings carry them unchanged.
TEST(ControlBytes, AreBytesOfTheirTokensAnywhere)
{
    using namespace std::string_literals;
    const std::string text = "keycode 2 = one\0\n"s             // line 1
                             "\0keycode 3 = three\n"s           // 2: no keycode token
                             "keycode\0 3 = three\n"s           // 3: likewise
                             "\x01\x1f keycode 4 = four\n"s     // 4: a prefix word
                             "keycode 5 = \x1b[31mred\n"s       // 5
                             "include \"a\0b\"\n"s              // 6: no file has that name
                             "charset \"utf-8\0\"\n"s           // 7
                             "compose '\0' '\x7f' to '\x01'\n"s // 8: Latin-1 after line 7
                             "keycode 6 = six\r\n"s             // 9: CR is a blank
                             "\x0b\x0c keycode 7 = seven\n"s    // 10: so are VT and FF
                             "keycode 8\0 = eight\n"s           // 11: reads as scan code 0
                             "keycode 9 = nine\n"s;             // never read
    const std::vector<std::string> expected = {
        "line 1: symbol could not be parsed: one\0"s,
        "line 4: unknown modifier prefix for keycode",
        "line 5: symbol could not be parsed: \x1b[31mred",
        "line 6: could not locate keymap include",
        "line 7: could not parse codec definition",
        "line 11: keycode out of range [0..0x2ff]",
    };

    ParsedText parsed(text);
    EXPECT_TRUE(parsed.result);
    EXPECT_EQ(parsed.warnings(), expected);
    EXPECT_EQ(plain(parsed.keymap(), 2), 0);
    EXPECT_EQ(plain(parsed.keymap(), 3), 0);
    EXPECT_EQ(plain(parsed.keymap(), 4), '4');
    EXPECT_EQ(plain(parsed.keymap(), 6), '6');
    EXPECT_EQ(plain(parsed.keymap(), 7), '7');
    EXPECT_EQ(plain(parsed.keymap(), 9), 0);
    ASSERT_EQ(parsed.compose().size(), 1u);
    EXPECT_EQ(parsed.compose()[0], (Composing{0x0000, 0x007f, 0x0001}));

    // The program passes the bytes to the standard error stream as they are.
    TempDir dir;
    const auto input = dir.write("control.kmap", text);
    const auto result = runZefconv({input, dir / "out"});
    EXPECT_EQ(result.exitCode, 0);
    std::string err;
    for (const auto &w : expected)
        err += "Warning: keymap file '" + input + "', " + w + "\n";
    EXPECT_EQ(result.err, err + summary(6));
    EXPECT_EQ(outputcheck::checkZefmap(readFile(dir / "out")), "");
}

// Random bytes, alone and after a key definition, through the program in both
// forms: the specified ends only, the same messages, well-formed output.
class RandomBytes : public testing::TestWithParam<unsigned> {};

TEST_P(RandomBytes, EndAsSpecifiedWithWellFormedOutput)
{
    std::mt19937 random(GetParam());
    std::string noise(256 * 1024, '\0');
    for (char &c : noise)
        c = static_cast<char>(random());

    TempDir dir;
    const auto alone = dir.write("noise.kmap", noise);
    const auto after = dir.write("after.kmap", "keycode 2 = one\n" + noise);

    auto binary = runZefconv({alone, dir / "out.zefmap"});
    auto header = runZefconv({"--header", alone, dir / "out.h"});
    // Random bytes hold no key definition, so nothing is stored.
    EXPECT_EQ(binary.exitCode, 4);
    EXPECT_EQ(header.exitCode, 4);
    EXPECT_EQ(binary.err, header.err);
    EXPECT_TRUE(binary.err.ends_with("Parsing kmap '" + alone + "' failed.\n"));
    EXPECT_EQ(readFile(dir / "out.zefmap"), "");

    binary = runZefconv({after, dir / "out.zefmap"});
    header = runZefconv({"--header", after, dir / "out.h"});
    EXPECT_EQ(binary.exitCode, 0);
    EXPECT_EQ(header.exitCode, 0);
    EXPECT_EQ(binary.err, header.err);
    EXPECT_EQ(outputcheck::checkBoth(readFile(dir / "out.zefmap"), readFile(dir / "out.h")), "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomBytes, testing::Values(1u, 2u, 3u, 4u));

TEST(SpecialInputs, AFifoIsReadLikeAFile)
{
    TempDir dir;
    const std::string text = "keycode 2 = one exclam\ncompose 'a' 'b' to 'c'\n";
    const auto regular = dir.write("regular.kmap", text);
    const std::string fifo = dir / "fifo.kmap";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // The writer waits for the program to open the FIFO, and gives up after a
    // while rather than hang the test if it never does.
    std::thread writer([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int fd;
        while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (fd < 0)
            return;
        fcntl(fd, F_SETFL, 0);
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    });
    const auto result = runZefconv({fifo, dir / "fifo.zefmap"});
    writer.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(runZefconv({regular, dir / "regular.zefmap"}).exitCode, 0);
    EXPECT_EQ(readFile(dir / "fifo.zefmap"), readFile(dir / "regular.zefmap"));
}

TEST(SpecialInputs, StandardInputFromAFileAPipeOrNothing)
{
    TempDir dir;
    const std::string text = "keycode 2 = one exclam\n";
    const auto regular = dir.write("regular.kmap", text);
    ASSERT_EQ(runZefconv({regular, dir / "expected.zefmap"}).exitCode, 0);
    const auto expected = readFile(dir / "expected.zefmap");

    const int file = open(regular.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    auto result = runZefconv({"/dev/stdin", dir / "file.zefmap"}, RunOptions::withInput(file));
    close(file);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(dir / "file.zefmap"), expected);

    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    ASSERT_EQ(write(pipefd[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(pipefd[1]);
    result = runZefconv({"/dev/stdin", dir / "pipe.zefmap"}, RunOptions::withInput(pipefd[0]));
    close(pipefd[0]);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(dir / "pipe.zefmap"), expected);

    const int null = open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    result = runZefconv({"/dev/stdin", dir / "null.zefmap"}, RunOptions::withInput(null));
    close(null);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.err, "Parsing kmap '/dev/stdin' failed.\n");
}

TEST(Unreadable, AFileWithoutReadPermissionCannotBeOpened)
{
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const auto keymap = dir.write("us.kmap", "keycode 2 = one\ninclude secret\n");
    const auto secret = dir.write("secret.inc", "keycode 3 = three\n");
    fs::permissions(secret, fs::perms::none);

    auto result =
        runZefconv({"secret.inc", "out"}, RunOptions::unprivilegedIn(dir.path().string()));
    if (result.exitCode == 126)
        GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "Could not read from 'secret.inc'.\n");
    EXPECT_FALSE(fs::exists(dir / "out"));

    // An include that is there but may not be read is a warning with the
    // reason, for each place it is found (here the keymap's directory and the
    // working directory, the same), not "could not locate".
    result = runZefconv({keymap, "out"}, RunOptions::unprivilegedIn(dir.path().string()));
    EXPECT_EQ(result.exitCode, 0);
    const std::string refused = "Warning: keymap file '" + keymap +
                                "', line 2: could not open keymap include: " + secret +
                                " (Permission denied)\n";
    EXPECT_EQ(result.err, refused + refused + summary(2));
}

// A file that cannot be opened or read for a reason of the system (here no
// descriptor left) ends the run with exit status 4 and the reason: never a
// map with the include left out, and never a refusal of the output with a
// false reason. Each limit ends the run somewhere else, or lets it through
// with the whole map.
TEST(Unreadable, NoDescriptorLeftEndsTheRunWithTheReason)
{
    TempDir dir;
    const auto keymap = dir.write("maps/a.kmap", "keycode 2 = one\ninclude b\n");
    dir.write("maps/b.inc", "keycode 3 = two\ninclude c\n");
    dir.write("maps/c.inc", "keycode 4 = three\n");
    const std::string output = dir / "out.zefmap";
    ASSERT_EQ(runZefconv({keymap, dir / "whole.zefmap"}).exitCode, 0);
    const std::string whole = readFile(dir / "whole.zefmap");
    bool ended = false;
    for (int limit = 3; limit <= 24; ++limit) {
        for (const bool existing : {false, true}) {
            if (existing)
                std::ofstream(output, std::ios::binary) << whole;
            else
                fs::remove(output);
            const auto result = testutil::run(
                "/bin/sh", {"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"",
                            ZEFCONV_BINARY, keymap, output});
            const std::string at = "limit " + std::to_string(limit) + ": " + result.err;
            // Under so low a limit the loader may not start the program at all
            // (a build with the sanitizers' shared libraries): nothing ran.
            if (result.exitCode == 127 &&
                result.err.find("error while loading shared libraries") != std::string::npos)
                continue;
            if (result.exitCode == 0) {
                EXPECT_EQ(readFile(output), whole) << at;
                continue;
            }
            EXPECT_TRUE(result.exitCode >= 2 && result.exitCode <= 4) << result.exitCode << at;
            EXPECT_EQ(result.err.find("is not a zefmap"), std::string::npos) << at;
            if (result.exitCode == 3) {
                // The output did not open, or could not be looked at.
                EXPECT_TRUE(result.err.starts_with("Could not write to '" + output + "'.\n")) << at;
                EXPECT_NE(result.err.find("Too many open files"), std::string::npos) << at;
            }
            if (result.exitCode == 4) {
                ended = true;
                EXPECT_TRUE(result.err.starts_with("Parsing kmap '" + keymap +
                                                   "' failed: could not open '"))
                    << at;
                EXPECT_TRUE(result.err.ends_with("': Too many open files.\n")) << at;
            }
            // Left as it was: the old map, or no file.
            EXPECT_EQ(fs::exists(output), existing) << at;
            if (existing) {
                EXPECT_EQ(readFile(output), whole) << at;
            }
        }
    }
    EXPECT_TRUE(ended);
}

// A file that opens but fails when read. Its own memory, read from address 0,
// gives every process an I/O error: what follows the error is lost, so the
// run ends with the reason rather than go on as if the file had ended there.
TEST(Unreadable, AReadErrorEndsTheRun)
{
    const std::string mem = "/proc/self/mem";
    {
        InputFile probe(mem);
        if (!probe.open())
            GTEST_SKIP() << mem << " cannot be opened here";
        std::string line;
        probe.readLine(line);
        // The probe's failure is the test process's own: the later tests'
        // reads must not end at it.
        InputFile::clearSystemFailure();
        if (!probe.error())
            GTEST_SKIP() << mem << " reads without an error here";
    }
    // Not one line of it was read: the warning names no line.
    const std::string warning =
        "Warning: keymap file '" + mem + "': could not read the rest of the keymap file\n";

    const std::string failed =
        "Parsing kmap '" + mem + "' failed: could not read '" + mem + "': Input/output error.\n";

    TempDir dir;
    auto result = runZefconv({mem, dir / "out"});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.err, warning + failed);

    const auto keys = dir.write("keys.kmap", "keycode 2 = one\n");
    result = runZefconv({keys, mem, dir / "out"});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.err, warning + failed);
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// The fuzzer's seeds, and every input kept in fuzz/regressions because the
// fuzzer once found a fault with it, read as the fuzzer reads them: inside a
// copy of its fixture tree, from the tree's root; both outputs are checked.
TEST(FuzzInputs, ConvertToWellFormedOutput)
{
    const fs::path fuzz = fs::path(ZEFCONV_SOURCE_DIR) / "fuzz";
    int inputs = 0;
    for (const char *kept : {"corpus", "regressions"}) {
        if (!fs::is_directory(fuzz / kept))
            continue;
        for (const auto &entry : fs::directory_iterator(fuzz / kept)) {
            SCOPED_TRACE(entry.path().string());
            TempDir tree;
            fs::copy(fuzz / "fixtures", tree.path(), fs::copy_options::recursive);
            const std::string name = "i386/qwerty/fuzz.kmap";
            tree.write(name, readFile(entry.path().string()));
            testutil::WorkingDirectory cwd(tree.path());
            KeymapParser parser([](const KeymapWarning &) {});
            InputFile file(name);
            ASSERT_TRUE(file.open());
            const bool result = parser.parseKmap(file);
            EXPECT_EQ(result, !parser.keymap().empty());
            EXPECT_EQ(outputcheck::checkConversion(parser), "");
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0);
}

// Files that a keymap includes and that are no regular files: reading them
// would never end (/dev/zero, /dev/urandom) or never start (a FIFO without a
// writer). And regular files of the kernel's own file systems, which hold
// gigabytes (/proc/self/pagemap), wait (/proc/kmsg) or are no keymap
// (/proc/self/status, /sys). They are passed over at once, also after a
// regular include has been read (whose file system is then known).
TEST(SpecialIncludes, DevicesFifosAndKernelFilesArePassedOver)
{
    TempDir dir;
    dir.write("maps/first.inc", "keycode 3 = two\n");
    std::vector<std::pair<std::string, std::string>> links{{"zero", "/dev/zero"},
                                                           {"random", "/dev/urandom"}};
    for (const char *kernel :
         {"/proc/self/pagemap", "/proc/self/status", "/proc/kmsg", "/sys/kernel/notes"})
        if (fs::exists(kernel))
            links.emplace_back("kernel" + std::to_string(links.size()), kernel);
    std::string text = "include first\ninclude fifo\n";
    for (const auto &[name, target] : links) {
        fs::create_directories(dir / "maps");
        fs::create_symlink(target, dir / ("maps/" + name + ".inc"));
        text += "include " + name + "\n";
    }
    const auto keymap = dir.write("maps/us.kmap", text + "keycode 2 = one\n");
    ASSERT_EQ(mkfifo((dir / "maps/fifo.inc").c_str(), 0600), 0);
    const auto result = runZefconv({keymap, dir / "out"});
    EXPECT_EQ(result.exitCode, 0);
    std::string warnings;
    const int includes = static_cast<int>(links.size()) + 1;
    for (int line = 2; line <= includes + 1; ++line)
        warnings += "Warning: keymap file '" + keymap + "', line " + std::to_string(line) +
                    ": could not locate keymap include\n";
    EXPECT_EQ(result.err, warnings + summary(includes));
}

// What one run reads and stores is bounded: 256 MiB read, all files
// together, and as many records as a zefmap of 64 MiB holds. A file of 17 MB
// included again and again reaches either bound in a second or two.
TEST(Bounds, EndTheRunWithAMessage)
{
    TempDir dir;
    // Long comment lines: read, and passed over at once.
    const std::string comments = repeat("#" + std::string(4094, 'x') + "\n", std::size_t{17} << 20);
    dir.write("maps/comments.inc", comments);
    std::string manyComments = "keycode 3 = two\n";
    for (int i = 0; i < 16; ++i)
        manyComments += "include comments\n";
    const auto readMuch = dir.write("maps/read.kmap", manyComments);
    ASSERT_GT(16 * comments.size(), std::size_t{256} << 20);

    auto result = runZefconv({readMuch, dir / "out"});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_TRUE(result.err.ends_with("Parsing kmap '" + readMuch +
                                     "' failed: more than 256 MiB read in one run.\n"))
        << result.err.substr(0, 2000);
    EXPECT_NE(result.err.find("could not read the rest of the keymap file"), std::string::npos);

#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer 12 million compose rules take minutes to read";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "under AddressSanitizer 12 million compose rules take minutes to read";
#endif
#endif
    const std::string rules = repeat("compose 1 2 to 3\n", std::size_t{17} << 20);
    dir.write("maps/rules.inc", rules);
    std::string manyRules = "keycode 3 = two\n";
    for (int i = 0; i < 12; ++i)
        manyRules += "include rules\n";
    const auto storeMuch = dir.write("maps/store.kmap", manyRules);
    ASSERT_LT(12 * rules.size(), std::size_t{256} << 20);
    result = runZefconv({storeMuch, dir / "out"});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.err, "Parsing kmap '" + storeMuch +
                              "' failed: more records than a zefmap of 64 MiB holds.\n");
    EXPECT_FALSE(fs::exists(dir / "out") && fs::file_size(dir / "out") != 0);
}

// An input that never ends a line runs out of memory: a message and exit 4,
// after the warnings of earlier inputs, never an abort.
TEST(OutOfMemory, EndsTheRunWithAMessage)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
#endif
    if (std::system("command -v prlimit >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "prlimit is not installed";
    TempDir dir;
    const auto keys = dir.write("keys.kmap", "keycode 2 = nosuch\nkeycode 3 = three\n");
    const auto result =
        testutil::run("/usr/bin/prlimit", {"--as=" + std::to_string(256 << 20), ZEFCONV_BINARY,
                                           keys, "/dev/zero", dir / "out"});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.err, "Warning: keymap file '" + keys +
                              "', line 1: symbol could not be parsed: nosuch\n"
                              "Parsing kmap '/dev/zero' failed: not enough memory.\n");
    EXPECT_FALSE(fs::exists(dir / "out") && fs::file_size(dir / "out") != 0);
}

// A run stopped by a signal while it reads leaves an earlier output as it was.
TEST(Signals, AStoppedRunLeavesThePreviousOutput)
{
    TempDir dir;
    const std::string old = std::string("ZEFM\0\0\0\1\0\0\0\0\0\0\0\0", 16);
    const auto output = dir.write("out.zefmap", old);
    const std::string fifo = dir / "in.kmap";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execl(ZEFCONV_BINARY, ZEFCONV_BINARY, fifo.c_str(), output.c_str(), nullptr);
        _exit(127);
    }
    // Feed it a line and keep the FIFO open, so that it waits for more with
    // the output open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int fd;
    while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "keycode 2 = one\n", 16), 16);
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    bool opened = false;
    while (!opened && std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(fds, ec))
            opened = opened || fs::read_symlink(entry.path(), ec) == fs::path(output);
        if (!opened)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(opened) << "the output was never opened";
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readFile(output), old);
}

// On a terminal, a keymap's control characters are shown as \xNN, so that a
// keymap cannot send escape sequences to it: the C0 ones, the C1 ones as
// bytes (an 8-bit character set) and in UTF-8, by all three programs; into
// a pipe or a file they stay bytes. Other UTF-8 characters are kept.
TEST(ControlBytes, AreShownEscapedOnATerminalOnly)
{
    TempDir dir;
    const std::string token = "\x1b]0;title\x07\x7f\x9b\xc2\x9b\xc3\xa9";
    const std::string shownToken = "\\x1b]0;title\\x07\\x7f\\x9b\\xc2\\x9b\xc3\xa9";
    const auto keymap = dir.write("esc.kmap", "keycode 2 = " + token + "\nkeycode 3 = three\n");
    const std::string prefix =
        "Warning: keymap file '" + keymap + "', line 1: symbol could not be parsed: ";
    // No control character reaches the terminal raw but its line feeds.
    const auto raw = [](const std::string &text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f || c == 0x9b)
                return true;
        }
        return false;
    };

    const auto piped = runZefconv({keymap, dir / "out"});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, prefix + token + "\n" + summary(1));
    const auto shown = testutil::runOnTerminal(ZEFCONV_BINARY, {keymap, dir / "out"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out, prefix + shownToken + "\n" + summary(1));

#ifdef ZEFDUMP_BINARY
    {
        // The warnings on standard error, a title with a C1 character in the
        // drawing on standard output.
        const std::vector<std::string> args{"--svg",
                                            "--title=A\xc2\x9b"
                                            "B",
                                            keymap};
        const auto piped = testutil::run(ZEFDUMP_BINARY, args);
        EXPECT_EQ(piped.exitCode, 0);
        EXPECT_NE(piped.err.find(prefix + token + "\n"), std::string::npos) << piped.err;
        EXPECT_NE(piped.out.find("A\xc2\x9b"
                                 "B"),
                  std::string::npos);
        const auto shown = testutil::runOnTerminal(ZEFDUMP_BINARY, args);
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_NE(shown.out.find(prefix + shownToken + "\n"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("A\\xc2\\x9bB"), std::string::npos);
        EXPECT_FALSE(raw(shown.out));
    }
#endif
#ifdef ZEFXKB_BINARY
    {
        // libxkbcommon's messages quote the layout's name; a zefmap written
        // to the terminal shows its bytes escaped as well.
        const std::string layout = "us\x1b]0;t\x07\xc2\x9b";
        const auto piped = testutil::run(ZEFXKB_BINARY, {"--layout", layout, "-"});
        EXPECT_EQ(piped.exitCode, 4);
        EXPECT_NE(piped.err.find("Could not compile the layout '" + layout + "'"),
                  std::string::npos)
            << piped.err;
        const auto shown = testutil::runOnTerminal(ZEFXKB_BINARY, {"--layout", layout, "-"});
        EXPECT_EQ(shown.exitCode, 4);
        EXPECT_NE(shown.out.find("Could not compile the layout 'us\\x1b]0;t\\x07\\xc2\\x9b'"),
                  std::string::npos)
            << shown.out;
        EXPECT_FALSE(raw(shown.out));

        const auto zefmap = testutil::run(ZEFXKB_BINARY, {"--layout", "us", "-"});
        if (zefmap.exitCode == 0) {
            EXPECT_EQ(zefmap.out.substr(0, 8), std::string("ZEFM\0\0\0\1", 8));
            const auto onTerminal = testutil::runOnTerminal(ZEFXKB_BINARY, {"--layout", "us", "-"});
            EXPECT_EQ(onTerminal.exitCode, 0);
            EXPECT_NE(onTerminal.out.find("ZEFM\\x00\\x00\\x00\\x01"), std::string::npos);
            EXPECT_FALSE(raw(onTerminal.out));
        }
    }
#endif
}

// Names that come from the command line (files, options, a locale) are shown
// escaped on a terminal as a keymap's bytes are, by every message that quotes
// them: a file name can hold any byte but the slash.
TEST(ControlBytes, NamesFromTheCommandLineAreShownEscaped)
{
    TempDir dir;
    const std::string name = "x\x1b]0;t\x07\xc2\x9b";
    const std::string shownName = "x\\x1b]0;t\\x07\\xc2\\x9b";
    const auto keymap = dir.write("a.kmap", "keycode 2 = one\n");
    const std::string missing = dir / name;
    const std::string unwritable = dir / (name + "/out");
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string shown; // a part of what the terminal gets
    };
    std::vector<Case> cases{
        {ZEFCONV_BINARY, {missing, dir / "out"}, "Could not read from '" + dir / shownName + "'."},
        {ZEFCONV_BINARY, {keymap, unwritable}, "Could not write to '" + dir / shownName + "/out'."},
    };
#ifdef ZEFDUMP_BINARY
    cases.push_back({ZEFDUMP_BINARY, {missing}, "zefdump: " + dir / shownName + ": "});
    cases.push_back({ZEFDUMP_BINARY, {"--" + name, keymap}, "unknown option '--" + shownName});
    cases.push_back({ZEFDUMP_BINARY, {keymap, name}, "not '" + keymap + "' and '" + shownName});
#endif
#ifdef ZEFXKB_BINARY
    cases.push_back({ZEFXKB_BINARY, {"--" + name}, "unknown option '--" + shownName});
    cases.push_back({ZEFXKB_BINARY,
                     {"--layout", "us", unwritable},
                     "Could not write to '" + dir / shownName + "/out'."});
#endif
    for (const Case &c : cases) {
        const auto shown = testutil::runOnTerminal(c.program, c.args);
        EXPECT_NE(shown.exitCode, 0);
        EXPECT_NE(shown.out.find(c.shown), std::string::npos) << c.program << ": " << shown.out;
        EXPECT_EQ(shown.out.find("\x1b]0;"), std::string::npos) << c.program << ": " << shown.out;
        EXPECT_EQ(shown.out.find("\xc2\x9b"), std::string::npos) << c.program << ": " << shown.out;
    }
}
