// The output file: an existing one keeps its bytes until the tables are
// written whole, and an output that would destroy one of the user's files (an
// input, or a file that is no output of this program) is refused untouched.
#include "testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <map>
#include <sched.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testutil::readFile;
using testutil::RunOptions;
using testutil::runZefconv;
using testutil::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string Keys = "keycode 30 = +a\n";
const std::string OldZefmap = std::string("ZEFM\0\0\0\1\0\0\0\0\0\0\0\0", 16);
const std::string OldHeader = "#ifndef ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H\nold\n";
// Stands for the bytes the conversion of `Keys` gives, in the form asked for.
const std::string Converted = "<converted>";

std::string refused(const std::string &output, const std::string &why)
{
    return "Could not write to '" + output + "'.\n'" + output + "' " + why + "\n";
}

} // namespace

struct OutputCase {
    const char *name;
    std::map<std::string, std::string> files; // made before the run, in the working directory
    std::vector<std::pair<std::string, std::string>> hardLinks, symLinks; // name, target
    std::vector<std::string> args;
    int exitCode;
    std::string err;
    std::map<std::string, std::string> after; // contents after the run

    friend void PrintTo(const OutputCase &c, std::ostream *os) { *os << c.name; }
};

class Output : public testing::TestWithParam<OutputCase> {};

TEST_P(Output, IsWrittenOnlyWhenThatLosesNothing)
{
    const OutputCase &c = GetParam();
    TempDir dir;
    for (const auto &[name, text] : c.files)
        dir.write(name, text);
    for (const auto &[name, target] : c.hardLinks)
        fs::create_hard_link(dir / target, dir / name);
    for (const auto &[name, target] : c.symLinks)
        fs::create_symlink(target, dir / name);

    // What the conversion gives, made apart.
    TempDir reference;
    const bool header = !c.args.empty() && c.args.front() == "--header";
    std::vector<std::string> args{reference.write("keys.kmap", Keys), reference / "out"};
    if (header)
        args.insert(args.begin(), "--header");
    ASSERT_EQ(runZefconv(args).exitCode, 0);
    const std::string converted = readFile(reference / "out");

    const auto result = runZefconv(c.args, dir.path().string());
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, c.err);
    for (const auto &[name, text] : c.after) {
        ASSERT_TRUE(fs::exists(dir / name)) << name;
        EXPECT_EQ(readFile(dir / name), text == Converted ? converted : text) << name;
    }
    // A symbolic link stays one, and no other file is left behind.
    for (const auto &[name, target] : c.symLinks) {
        EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
        EXPECT_EQ(fs::read_symlink(dir / name), target) << name;
    }
    std::set<std::string> expected;
    for (const auto &[name, text] : c.files)
        expected.insert(name);
    for (const auto &link : {c.hardLinks, c.symLinks})
        for (const auto &[name, target] : link)
            expected.insert(name);
    for (const auto &[name, text] : c.after)
        expected.insert(name);
    for (const auto &entry : fs::recursive_directory_iterator(dir.path())) {
        if (!entry.is_directory()) {
            EXPECT_TRUE(expected.contains(fs::relative(entry.path(), dir.path()).string()))
                << entry.path();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Output,
    testing::Values(
        // zefconv mine.zefmap mine.kmap: the keymap source is left as it is.
        OutputCase{
            "SwappedArguments",
            {{"mine.kmap", Keys}, {"mine.zefmap", OldZefmap}},
            {},
            {},
            {"mine.zefmap", "mine.kmap"},
            3,
            refused("mine.kmap", "exists and is not a zefmap or header; it was left as it is"),
            {{"mine.kmap", Keys}, {"mine.zefmap", OldZefmap}}},
        // zefconv us.kmap my-changes.kmap, the output forgotten.
        OutputCase{"AnotherKeymapAsOutput",
                   {{"us.kmap", Keys}, {"my-changes.kmap", "keycode 1 = Escape\n"}},
                   {},
                   {},
                   {"us.kmap", "my-changes.kmap"},
                   3,
                   refused("my-changes.kmap",
                           "exists and is not a zefmap or header; it was left as it is"),
                   {{"my-changes.kmap", "keycode 1 = Escape\n"}}},
        OutputCase{"TheSameName",
                   {{"same.kmap", Keys}},
                   {},
                   {},
                   {"same.kmap", "same.kmap"},
                   3,
                   refused("same.kmap", "is one of the inputs"),
                   {{"same.kmap", Keys}}},
        // Also a zefmap-looking input: being an input decides, not the content.
        OutputCase{"AnotherSpellingOfAnInput",
                   {{"a.kmap", Keys}, {"b.kmap", Keys}},
                   {},
                   {},
                   {"a.kmap", "b.kmap", "./b.kmap"},
                   3,
                   refused("./b.kmap", "is one of the inputs"),
                   {{"b.kmap", Keys}}},
        OutputCase{"AHardLinkToAnInput",
                   {{"a.kmap", Keys}},
                   {{"link.zefmap", "a.kmap"}},
                   {},
                   {"a.kmap", "link.zefmap"},
                   3,
                   refused("link.zefmap", "is one of the inputs"),
                   {{"a.kmap", Keys}}},
        OutputCase{"ASymbolicLinkToAnInput",
                   {{"a.kmap", Keys}},
                   {},
                   {{"link.zefmap", "a.kmap"}},
                   {"a.kmap", "link.zefmap"},
                   3,
                   refused("link.zefmap", "is one of the inputs"),
                   {{"a.kmap", Keys}}},
        // A run that ends before writing leaves an earlier output as it was.
        OutputCase{"AFailedRun",
                   {{"empty.kmap", "# no keys\n"}, {"out.zefmap", OldZefmap}},
                   {},
                   {},
                   {"empty.kmap", "out.zefmap"},
                   4,
                   "Parsing kmap 'empty.kmap' failed.\n",
                   {{"out.zefmap", OldZefmap}}},
        // An output the failed run made is removed; through a link, the link
        // stays and its target is not left.
        OutputCase{"AFailedRunLeavesNoNewOutput",
                   {{"rules.kmap", "compose 'a' 'b' to 'c'\n"}},
                   {},
                   {},
                   {"rules.kmap", "new.zefmap"},
                   4,
                   "Parsing kmap 'rules.kmap' failed.\n",
                   {}},
        OutputCase{"AFailedRunLeavesNoNewTargetOfALink",
                   {{"rules.kmap", "compose 'a' 'b' to 'c'\n"}},
                   {},
                   {{"out.zefmap", "new.zefmap"}},
                   {"--header", "rules.kmap", "out.zefmap"},
                   4,
                   "Parsing kmap 'rules.kmap' failed.\n",
                   {}},
        // The files of proc and sysfs show as empty; written, they change the
        // system (/proc/sys/kernel/hostname renames the host). This one, the
        // name of the run's own process, is harmless to try.
        OutputCase{
            "AFileOfProcIsRefused",
            {{"a.kmap", Keys}},
            {},
            {},
            {"a.kmap", "/proc/self/comm"},
            3,
            refused("/proc/self/comm",
                    "is a file of the kernel (proc, sysfs or the like), not a file for a map"),
            {}},
        OutputCase{"AMissingOutputIsCreated",
                   {{"a.kmap", Keys}},
                   {},
                   {},
                   {"a.kmap", "new.zefmap"},
                   0,
                   "",
                   {{"new.zefmap", Converted}}},
        OutputCase{"AZefmapIsReplaced",
                   {{"a.kmap", Keys}, {"out.zefmap", OldZefmap + std::string(100, 'x')}},
                   {},
                   {},
                   {"a.kmap", "out.zefmap"},
                   0,
                   "",
                   {{"out.zefmap", Converted}}},
        OutputCase{"AHeaderIsReplaced",
                   {{"a.kmap", Keys}, {"out.h", OldHeader}},
                   {},
                   {},
                   {"--header", "a.kmap", "out.h"},
                   0,
                   "",
                   {{"out.h", Converted}}},
        // Either form may replace the other.
        OutputCase{"AHeaderReplacedByAZefmap",
                   {{"a.kmap", Keys}, {"out", OldHeader}},
                   {},
                   {},
                   {"a.kmap", "out"},
                   0,
                   "",
                   {{"out", Converted}}},
        OutputCase{"AnEmptyFileIsWritten",
                   {{"a.kmap", Keys}, {"out.zefmap", ""}},
                   {},
                   {},
                   {"a.kmap", "out.zefmap"},
                   0,
                   "",
                   {{"out.zefmap", Converted}}},
        OutputCase{
            "DevNullIsWritten", {{"a.kmap", Keys}}, {}, {}, {"a.kmap", "/dev/null"}, 0, "", {}},
        // The link stays; the file it points to is replaced, in its directory.
        OutputCase{"ASymbolicLinkOutputReplacesItsTarget",
                   {{"a.kmap", Keys}, {"maps/real.zefmap", OldZefmap}},
                   {},
                   {{"out.zefmap", "maps/real.zefmap"}},
                   {"a.kmap", "out.zefmap"},
                   0,
                   "",
                   {{"maps/real.zefmap", Converted}}},
        OutputCase{"ALinkToAMissingFileCreatesIt",
                   {{"a.kmap", Keys}},
                   {},
                   {{"out.zefmap", "new.zefmap"}},
                   {"a.kmap", "out.zefmap"},
                   0,
                   "",
                   {{"new.zefmap", Converted}}},
        // The new file's name, longer than the output's, still fits.
        OutputCase{"TheLongestName",
                   {{"a.kmap", Keys}, {std::string(248, 'x') + ".zefmap", OldZefmap}},
                   {},
                   {},
                   {"a.kmap", std::string(248, 'x') + ".zefmap"},
                   0,
                   "",
                   {{std::string(248, 'x') + ".zefmap", Converted}}},
        // The other name of the file keeps the old bytes.
        OutputCase{"AHardLinkKeepsTheOldBytes",
                   {{"a.kmap", Keys}, {"out.zefmap", OldZefmap}},
                   {{"other.zefmap", "out.zefmap"}},
                   {},
                   {"a.kmap", "out.zefmap"},
                   0,
                   "",
                   {{"out.zefmap", Converted}, {"other.zefmap", OldZefmap}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Output, AFifoIsWritten)
{
    TempDir dir;
    const auto keys = dir.write("a.kmap", Keys);
    const std::string fifo = dir / "out.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readFile(fifo); });
    const auto result = runZefconv({keys, fifo});
    reader.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(runZefconv({keys, dir / "out.zefmap"}).exitCode, 0);
    EXPECT_EQ(received, readFile(dir / "out.zefmap"));
}

// Faults while the output is written: the old output stays byte for byte and
// nothing else is left beside it.
namespace {

// A keymap whose map is large enough that writing it takes a while.
const std::string &largeKeymap()
{
    static const std::string text = [] {
        std::string t = Keys;
        for (int i = 0; i < 2'000'000; ++i)
            t += "compose 1 2 to 3\n";
        return t;
    }();
    return text;
}

// The names in `dir`, sorted.
std::set<std::string> namesIn(const fs::path &dir)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

constexpr uid_t Nobody = 65534;

bool dropToNobody()
{
    return setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0;
}

// Whether the user nobody can start the program: not where the build lies
// in a directory only its owner may enter.
bool nobodyCanRun()
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(dropToNobody() && access(ZEFCONV_BINARY, X_OK) == 0 ? 0 : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Makes `output`'s directory one that the user nobody cannot write to, and
// the output one that nobody can: the case where no file can be made beside
// it. False when the tests do not run as root, or nobody cannot start the
// program.
bool onlyTheFileWritable(const std::string &output)
{
    const fs::path dir = fs::path(output).parent_path();
    if (geteuid() != 0 || !nobodyCanRun())
        return false;
    for (fs::path p = dir; p != p.parent_path() && p != fs::temp_directory_path();
         p = p.parent_path())
        chmod(p.c_str(), 0755);
    return chmod(dir.parent_path().c_str(), 0755) == 0 && chmod(dir.c_str(), 0555) == 0 &&
           chmod(output.c_str(), 0666) == 0;
}

// Starts the program on `args`. `withoutProc`: in a mount namespace of its
// own without /proc, where a new file without a name cannot be given one, so
// that the replacement is a file with a name from the start (as on a file
// system without such files); exit status 125 when that cannot be made.
// `unprivileged`: as the user nobody (the caller is root), for whom the
// output's directory is not writable, so that the output is written in place.
pid_t start(const std::vector<std::string> &args, bool withoutProc = false,
            bool unprivileged = false)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (withoutProc && (unshare(CLONE_NEWNS) != 0 ||
                            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                            umount2("/proc", MNT_DETACH) != 0))
            _exit(125);
        if (unprivileged && !dropToNobody())
            _exit(125);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char *> argv{const_cast<char *>(ZEFCONV_BINARY)};
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(ZEFCONV_BINARY, argv.data());
        _exit(127);
    }
    return pid;
}

// Stops the run `pid` once the first bytes of its output reached the file it
// writes beside `output` and before the last of `size`; false when it could
// not be caught so, with `ended` set when it ended first (it has then been
// waited for).
bool stopWhileWriting(pid_t pid, const std::string &output, std::uintmax_t size, bool &ended,
                      bool inPlace = false)
{
    ended = false;
    const std::string dir = fs::path(output).parent_path().string() + "/";
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::string written; // the descriptor of the file written
    while (std::chrono::steady_clock::now() < deadline) {
        if (written.empty()) {
            // A run that ended before it wrote (one that could not start)
            // is waited for here, not looked for until the deadline.
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                return false;
            }
            std::error_code ec;
            for (const auto &entry : fs::directory_iterator(fds, ec)) {
                const std::string target = fs::read_symlink(entry.path(), ec).string();
                if (target.starts_with(dir) && (target != output) != inPlace &&
                    !target.ends_with(".kmap"))
                    written = entry.path().string();
            }
            if (ec && !fs::exists(fds))
                return false;
            continue;
        }
        struct stat st;
        if (stat(written.c_str(), &st) != 0)
            return false;
        // Written in place, the file holds the old map's bytes at first.
        if (st.st_size > (inPlace ? static_cast<off_t>(OldZefmap.size()) : 0)) {
            // Stopped for certain before it is looked at again; a run that
            // ended first has been waited for (and the caller must not).
            kill(pid, SIGSTOP);
            int status = 0;
            if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
                ended = true;
                return false;
            }
            return stat(written.c_str(), &st) == 0 &&
                   static_cast<std::uintmax_t>(st.st_size) < size;
        }
    }
    return false;
}

struct OutputFault {
    const char *name;
    // Runs the program on `input` into `output`; returns its wait status,
    // or -1 when the fault could not be made here (the test is skipped).
    int (*run)(const std::string &input, const std::string &output);
    bool largeMap = false;
    // The run ends with this exit code, or else with this signal.
    int exitCode = 5;
    int signal = 0;
    // The replacement had a name and the run was killed outright: its file
    // stays, named so that it is plainly one.
    bool leavesReplacement = false;
    // The output is written in place (run as nobody, its directory not
    // writable); the run function makes it so.
    bool inPlace = false;
    // There is no output before the run: none is left after it.
    bool newOutput = false;

    friend void PrintTo(const OutputFault &c, std::ostream *os) { *os << c.name; }
};

int waitFor(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

template <int Signal, bool WithoutProc = false, bool InPlace = false>
int signalWhileWriting(const std::string &input, const std::string &output)
{
    // The size of the map, to tell that writing has begun and not ended.
    const std::string reference = fs::path(input).parent_path() / "reference";
    const int made = waitFor(start({input, reference}, WithoutProc));
    if (made != 0) {
        fs::remove(reference);
        return -1;
    }
    const auto size = fs::file_size(reference);
    fs::remove(reference);
    if (InPlace && !onlyTheFileWritable(output))
        return -1;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each try starts from the old output alone.
        for (const auto &entry : fs::directory_iterator(fs::path(output).parent_path()))
            if (entry.path() != output)
                fs::remove(entry.path());
        std::ofstream(output, std::ios::binary) << OldZefmap;
        const pid_t pid = start({input, output}, WithoutProc, InPlace);
        bool ended;
        if (stopWhileWriting(pid, output, size, ended, InPlace)) {
            kill(pid, Signal);
            kill(pid, SIGCONT);
            return waitFor(pid);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitFor(pid);
        }
    }
    return -1;
}

// A file system that is full: a small tmpfs mounted for the test, where the
// machine allows it (root).
template <bool Header, bool InPlace = false, bool NewOutput = false>
int fullFileSystem(const std::string &input, const std::string &output)
{
    const fs::path dir = fs::path(output).parent_path();
    if (NewOutput)
        fs::remove(output);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        return -1;
    const std::string old = OldZefmap + std::string(4096, 'x');
    if (!NewOutput)
        std::ofstream(output, std::ios::binary) << old;
    if (InPlace && !onlyTheFileWritable(output)) {
        umount2(dir.c_str(), MNT_DETACH);
        return -1;
    }
    std::vector<std::string> args{input, output};
    if (Header)
        args.insert(args.begin(), "--header");
    const int status = waitFor(start(args, false, InPlace));
    // What is checked is read before the file system goes.
    const bool kept =
        NewOutput ? namesIn(dir).empty()
                  : readFile(output) == old && namesIn(dir) == std::set<std::string>{"out.zefmap"};
    umount2(dir.c_str(), MNT_DETACH);
    if (!NewOutput || !kept)
        std::ofstream(output, std::ios::binary) << (kept ? OldZefmap : std::string("changed"));
    return status;
}

// A file size limit below the map's size: writes fail with EFBIG.
template <bool Header, bool InPlace = false, bool NewOutput = false>
int fileSizeLimit(const std::string &input, const std::string &output)
{
    if (NewOutput)
        fs::remove(output);
    if (InPlace && !onlyTheFileWritable(output))
        return -1;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{65536, 65536};
        const int null = open("/dev/null", O_RDWR);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 ||
            (InPlace && !dropToNobody()))
            _exit(126);
        if (Header)
            execl(ZEFCONV_BINARY, ZEFCONV_BINARY, "--header", input.c_str(), output.c_str(),
                  nullptr);
        else
            execl(ZEFCONV_BINARY, ZEFCONV_BINARY, input.c_str(), output.c_str(), nullptr);
        _exit(127);
    }
    return waitFor(pid);
}

class OutputFaults : public testing::TestWithParam<OutputFault> {};

} // namespace

TEST_P(OutputFaults, LeaveTheOldOutputAsItWas)
{
    const OutputFault &c = GetParam();
    TempDir dir;
    std::string keys;
    for (int i = 0; i < 20000; ++i)
        keys += "compose 1 2 to 3\n";
    const auto input = dir.write("in/keys.kmap", c.largeMap ? largeKeymap() : Keys + keys);
    const auto output = dir.write("out/out.zefmap", OldZefmap);

    const int status = c.run(input, output);
    if (status == -1)
        GTEST_SKIP() << "the fault cannot be made here"
                     << (c.inPlace ? " (the run as nobody in place needs root, and a program "
                                     "nobody can start)"
                                   : "");
    if (c.signal) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << status;
    }
    if (c.inPlace) {
        chmod((dir / "out").c_str(), 0755);
        struct stat st;
        ASSERT_EQ(stat(output.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << "the output was replaced, not written in place";
    }
    if (c.newOutput) {
        EXPECT_EQ(namesIn(dir / "out"), std::set<std::string>{});
        return;
    }
    EXPECT_EQ(readFile(output), OldZefmap);
    std::set<std::string> names = namesIn(dir / "out");
    if (c.leavesReplacement) {
        ASSERT_EQ(names.size(), 2u);
        const std::string left = *names.begin();
        EXPECT_TRUE(left.starts_with(".out.zefmap.zefconv-") && left.size() == 26) << left;
        names.erase(names.begin());
    }
    EXPECT_EQ(names, std::set<std::string>{"out.zefmap"});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OutputFaults,
    testing::Values(
        OutputFault{"FullFileSystem", fullFileSystem<false>},
        OutputFault{"FullFileSystemHeader", fullFileSystem<true>},
        OutputFault{"FileSizeLimit", fileSizeLimit<false>},
        OutputFault{"FileSizeLimitHeader", fileSizeLimit<true>},
        OutputFault{"SIGINT", signalWhileWriting<SIGINT>, true, 0, SIGINT},
        OutputFault{"SIGTERM", signalWhileWriting<SIGTERM>, true, 0, SIGTERM},
        OutputFault{"SIGHUP", signalWhileWriting<SIGHUP>, true, 0, SIGHUP},
        // Not even a run killed outright leaves a file: the new
        // map has no name until it is complete.
        OutputFault{"SIGKILL", signalWhileWriting<SIGKILL>, true, 0, SIGKILL},
        // Where the replacement has a name from the start, the
        // signals that end a run remove it first.
        OutputFault{"NamedSIGINT", signalWhileWriting<SIGINT, true>, true, 0, SIGINT},
        OutputFault{"NamedSIGTERM", signalWhileWriting<SIGTERM, true>, true, 0, SIGTERM},
        OutputFault{"NamedSIGHUP", signalWhileWriting<SIGHUP, true>, true, 0, SIGHUP},
        OutputFault{"NamedSIGKILL", signalWhileWriting<SIGKILL, true>, true, 0, SIGKILL, true},
        // Written in place, the old bytes are kept in memory and written back.
        OutputFault{"InPlaceFullFileSystem", fullFileSystem<false, true>, false, 5, 0, false, true},
        OutputFault{"InPlaceFileSizeLimit", fileSizeLimit<false, true>, false, 5, 0, false, true},
        OutputFault{"InPlaceFileSizeLimitHeader", fileSizeLimit<true, true>, false, 5, 0, false,
                    true},
        OutputFault{"InPlaceSIGTERM", signalWhileWriting<SIGTERM, false, true>, true, 0, SIGTERM,
                    false, true},
        OutputFault{"InPlaceSIGINT", signalWhileWriting<SIGINT, false, true>, true, 0, SIGINT,
                    false, true},
        // An output the failed run made is not left, empty or cut.
        OutputFault{"NewOutputFullFileSystem", fullFileSystem<false, false, true>, false, 5, 0,
                    false, false, true},
        OutputFault{"NewOutputFileSizeLimit", fileSizeLimit<false, false, true>, false, 5, 0, false,
                    false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Runs on one output at once, from two different keymaps: each run replaces
// the output whole, so what is left is always one complete map of the two,
// and no run finds another's half-written file and refuses it.
TEST(Output, ConcurrentRunsLeaveOneCompleteMap)
{
    TempDir dir;
    std::string more;
    for (int key = 1; key <= 120; ++key)
        more += "keycode " + std::to_string(key) + " = +b\n";
    const std::string inputs[] = {dir.write("a.kmap", Keys), dir.write("b.kmap", more)};
    std::string maps[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(runZefconv({inputs[i], dir / ("map" + std::to_string(i))}).exitCode, 0);
        maps[i] = readFile(dir / ("map" + std::to_string(i)));
    }
    const std::string output = dir / "out/out.zefmap";
    fs::create_directories(dir / "out");
    for (int trial = 0; trial < 10; ++trial) {
        std::vector<pid_t> runs;
        for (int i = 0; i < 64; ++i)
            runs.push_back(start({inputs[i % 2], output}));
        for (const pid_t pid : runs) {
            const int status = waitFor(pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "trial " << trial;
        }
        const std::string left = readFile(output);
        EXPECT_TRUE(left == maps[0] || left == maps[1]) << "trial " << trial;
        EXPECT_EQ(namesIn(dir / "out"), std::set<std::string>{"out.zefmap"});
#ifdef ZEFDUMP_BINARY
        const auto check = testutil::run(ZEFDUMP_BINARY, {"--check", output});
        EXPECT_EQ(check.exitCode, 0) << check.out;
#endif
    }
}

// The replacement keeps the output's permissions and, where it may, its
// owner; the output is a new file, so a reader that has the old one open
// keeps reading the old bytes.
TEST(Output, TheReplacementKeepsModeAndOwner)
{
    TempDir dir;
    const auto keys = dir.write("a.kmap", Keys);
    const auto output = dir.write("out.zefmap", OldZefmap);
    ASSERT_EQ(chmod(output.c_str(), 0604), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(output.c_str(), 65534, 65534), 0);
    }
    const int reader = open(output.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);

    ASSERT_EQ(runZefconv({keys, output}).exitCode, 0);
    struct stat st;
    ASSERT_EQ(stat(output.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    char old[64];
    EXPECT_EQ(pread(reader, old, sizeof old, 0), static_cast<ssize_t>(OldZefmap.size()));
    close(reader);
    EXPECT_NE(readFile(output), OldZefmap);
}

// The replacement keeps the output's extended attributes and its ACL (an
// extended attribute too), as `cp -a` keeps them, where the file system has
// them.
TEST(Output, TheReplacementKeepsAttributesAndTheAcl)
{
    TempDir dir;
    const auto keys = dir.write("a.kmap", Keys);
    const auto output = dir.write("out.zefmap", OldZefmap);
    const std::string note = "kept";
    if (setxattr(output.c_str(), "user.zefconv-test", note.data(), note.size(), 0) != 0)
        GTEST_SKIP() << "this file system has no user attributes: " << std::strerror(errno);
    // An ACL that lets the user nobody read: the owner rw-, nobody r--, the
    // group r--, the mask r--, others ---.
    std::string acl;
    const auto add = [&acl](std::uint32_t word) {
        acl.append(reinterpret_cast<const char *>(&word), sizeof word);
    };
    const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        add(static_cast<std::uint32_t>(tag) | (static_cast<std::uint32_t>(perm) << 16));
        add(id);
    };
    add(2); // the version
    entry(0x01, 6, 0xffffffff);
    entry(0x02, 4, 65534);
    entry(0x04, 4, 0xffffffff);
    entry(0x10, 4, 0xffffffff);
    entry(0x20, 0, 0xffffffff);
    const bool withAcl =
        setxattr(output.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;

    ASSERT_EQ(runZefconv({keys, output}).exitCode, 0);
    EXPECT_NE(readFile(output), OldZefmap);
    char value[256];
    const ssize_t n = getxattr(output.c_str(), "user.zefconv-test", value, sizeof value);
    EXPECT_EQ(n >= 0 ? std::string(value, static_cast<std::size_t>(n)) : "", note);
    if (withAcl) {
        const ssize_t m = getxattr(output.c_str(), "system.posix_acl_access", value, sizeof value);
        EXPECT_EQ(m >= 0 ? std::string(value, static_cast<std::size_t>(m)) : "", acl);
        struct stat st;
        ASSERT_EQ(stat(output.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u); // the mask shows as the group's bits
    }
}

// An output that holds the bytes of the run already stays the file it is,
// with the run's times, as a replacement would have them; other bytes of the
// same length replace it.
TEST(Output, AnOutputThatHoldsTheNewBytesStays)
{
    for (const bool header : {false, true}) {
        SCOPED_TRACE(header ? "header" : "zefmap");
        TempDir dir;
        const auto keys = dir.write("a.kmap", Keys);
        const auto other = dir.write("b.kmap", "keycode 30 = +b\n");
        const std::string output = dir / "out";
        const auto convert = [&](const std::string &input) {
            std::vector<std::string> args{input, output};
            if (header)
                args.insert(args.begin(), "--header");
            return runZefconv(args);
        };
        ASSERT_EQ(convert(keys).exitCode, 0);
        const std::string converted = readFile(output);
        const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, output.c_str(), past, 0), 0);
        fs::create_hard_link(output, dir / "link");
        struct stat before;
        ASSERT_EQ(stat(output.c_str(), &before), 0);

        const auto again = convert(keys);
        EXPECT_EQ(again.exitCode, 0) << again.err;
        struct stat after;
        ASSERT_EQ(stat(output.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_GT(after.st_mtim.tv_sec, past[1].tv_sec);
        EXPECT_EQ(readFile(output), converted);
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.kmap", "b.kmap", "link", "out"}));

        ASSERT_EQ(convert(other).exitCode, 0);
        ASSERT_EQ(stat(output.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_EQ(readFile(output).size(), converted.size());
        EXPECT_NE(readFile(output), converted);
        EXPECT_EQ(readFile(dir / "link"), converted);
    }
}

// Where no file can be made beside the output, it is written in place, as a
// device is; a missing output there cannot be made either.
TEST(Output, InADirectoryNotWritableItIsWrittenInPlace)
{
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    const auto keys = dir.write("ro/a.kmap", Keys);
    const auto output = dir.write("ro/out.zefmap", OldZefmap);
    fs::permissions(output, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                               fs::perms::others_exec));
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    struct stat before;
    ASSERT_EQ(stat(output.c_str(), &before), 0);

    auto result = runZefconv({"a.kmap", "out.zefmap"}, RunOptions::unprivilegedIn(dir / "ro"));
    if (result.exitCode == 126)
        GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(result.exitCode, 0) << result.err;
    struct stat after;
    ASSERT_EQ(stat(output.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(output).substr(0, 4), "ZEFM");
    EXPECT_NE(readFile(output), OldZefmap);

    result = runZefconv({"a.kmap", "new.zefmap"}, RunOptions::unprivilegedIn(dir / "ro"));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err, "Could not write to 'new.zefmap'.\n");
    EXPECT_EQ(namesIn(dir / "ro"), (std::set<std::string>{"a.kmap", "out.zefmap"}));
}

#ifdef ZEFXKB_BINARY
// zefxkb writes its output through the same piece: a failed write leaves the
// old file, a finished one replaces it with its permissions kept.
TEST(Output, ZefxkbReplacesItsOutputWhole)
{
    TempDir dir;
    const auto output = dir.write("out/us.zefmap", OldZefmap);
    ASSERT_EQ(chmod(output.c_str(), 0640), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{1024, 1024};
        const int null = open("/dev/null", O_RDWR);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
            _exit(126);
        execl(ZEFXKB_BINARY, ZEFXKB_BINARY, "--layout", "us", output.c_str(), nullptr);
        _exit(127);
    }
    const int status = waitFor(pid);
    const auto written = testutil::run(ZEFXKB_BINARY, {"--layout", "us", dir / "check.zefmap"});
    if (written.exitCode != 0)
        GTEST_SKIP() << "the layout us cannot be compiled here: " << written.err;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
    EXPECT_EQ(readFile(output), OldZefmap);
    EXPECT_EQ(namesIn(dir / "out"), std::set<std::string>{"us.zefmap"});

    EXPECT_EQ(testutil::run(ZEFXKB_BINARY, {"--layout", "us", output}).exitCode, 0);
    EXPECT_EQ(readFile(output), readFile(dir / "check.zefmap"));
    struct stat st;
    ASSERT_EQ(stat(output.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(dir / "out"), std::set<std::string>{"us.zefmap"});
}
#endif
