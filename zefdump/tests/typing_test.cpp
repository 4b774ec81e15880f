// Typing through a map from the command line: key sequences on the example of
// zefmap(5) and on real maps, key events from recordings and from a live
// device, and the ways --how-to-type lists, each typed.
#include "dumptest.h"
#include "howtotype.h"
#include "keyboardmodel.h"
#include "keyevents.h"
#include "loadmap.h"
#include "names.h"
#include "typing.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <linux/input.h>
#include <linux/uinput.h>
#include <poll.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ZefKeyboardMap;
using dumptest::runZefdump;

namespace {

namespace fs = std::filesystem;

const char *const Keymaps = "/usr/share/keymaps";

// The keymap of the worked examples in zefmap(5).
const char *const manualExample = "keymaps 0-2,4,8,12\n"
                                  "keycode 42 = Shift\n"
                                  "keycode 29 = Control\n"
                                  "keycode 56 = Alt\n"
                                  "keycode 58 = Caps_Lock\n"
                                  "keycode 30 = +a\n"
                                  "keycode 57 = space\n"
                                  "keycode 40 = dead_acute dead_diaeresis\n"
                                  "control alt keycode 60 = Console_2\n"
                                  "compose '\\'' 'a' to 225\n";

// One case of typing: the keymap is converted, the keys are typed on it and the output is compared
// with the text. A map with a line feed in it is taken as keymap text; one without is taken as a
// path.
struct TypeCase {
    std::string map;                 // keymap text, or a path into the installed tree
    std::vector<std::string> inputs; // more inputs after it (compose files)
    // Chords set apart by spaces; within a chord, + joins the keys held together. "capslock
    // leftshift+a" presses and releases Caps Lock, then types a under Shift.
    std::string keys;
    // Without the line feed that zefdump prints after the text; empty when the keys type nothing.
    std::string text;
};

// GoogleTest prints a parameter through this when a case fails. A keymap text is cut to its first
// line; a path has no line feed, so find gives npos and substr keeps it whole.
std::ostream &operator<<(std::ostream &os, const TypeCase &c)
{
    return os << "'" << c.keys << "' on " << c.map.substr(0, c.map.find('\n'));
}

// Empty, since it serves to bind TypeCase as the parameter. The cases are registered under the
// instance's prefix, as Maps/TypeKeys, and so stay apart from the plain TypeKeys tests below.
class TypeKeys : public testing::TestWithParam<TypeCase> {};

// Goes through both programs: zefconv compiles the keymap into a zefmap, and zefdump types on
// that. A case can therefore fail through a fault in either, and the exit status of zefconv is
// asserted first to tell them apart.
TEST_P(TypeKeys, PrintsTheText)
{
    const TypeCase &c = GetParam();
    testutil::TempDir dir;
    std::vector<std::string> convert;
    if (c.map.find('\n') != std::string::npos) {
        convert.push_back(dir.write("map.kmap", c.map));
    } else {
        if (!fs::exists(c.map))
            GTEST_SKIP() << c.map << " is not installed (Debian package console-data)";
        convert.push_back(c.map);
    }
    // The order of the arguments matters: the map first, then the compose files that add to it,
    // and the output file last.
    convert.insert(convert.end(), c.inputs.begin(), c.inputs.end());
    convert.push_back(dir / "map.zefmap");
    std::fflush(nullptr);
    ASSERT_EQ(testutil::runZefconv(convert, dir.path().string()).exitCode, 0);
    const testutil::RunResult r = runZefdump({"--type=" + c.keys, dir / "map.zefmap"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.text + "\n");
}

// The first two serve as maps and are recognised as paths because they hold no line feed. The
// third is passed as a further input after a map, to add its compose rules.
const std::string qwertz = std::string(Keymaps) + "/i386/qwertz/de-latin1.kmap.gz";
const std::string qwerty = std::string(Keymaps) + "/i386/qwerty/us.kmap.gz";
const std::string latin1 = std::string(Keymaps) + "/include/compose.latin1.inc.gz";

INSTANTIATE_TEST_SUITE_P(
    Maps, TypeKeys,
    testing::Values(
        // The worked examples of zefmap(5), line by line.
        TypeCase{manualExample, {}, "leftshift+a", "A"},
        TypeCase{manualExample, {}, "capslock a", "A"},
        TypeCase{manualExample, {}, "capslock leftshift+a", "a"},
        TypeCase{manualExample, {}, "leftshift+space", " "},
        TypeCase{manualExample, {}, "apostrophe a", "\u00e1"},
        TypeCase{manualExample, {}, "apostrophe space", "'"},
        TypeCase{manualExample, {}, "leftshift+apostrophe a", "\"a"},
        TypeCase{manualExample, {}, "apostrophe apostrophe", "'"},
        TypeCase{manualExample, {}, "leftctrl+a", ""},
        TypeCase{manualExample, {}, "leftctrl+leftalt+f2", ""},
        // de-latin1: dead keys and no compose line, so the usual rules come
        // along; a file of compose lines read after it brings its own.
        TypeCase{qwertz, {}, "equal e grave a", "\u00e9\u00e2"},
        TypeCase{
            qwertz, {latin1}, "equal e grave a leftshift+equal leftshift+e", "\u00e9\u00e2\u00c8"},
        TypeCase{qwertz, {latin1}, "leftshift+a equal e apostrophe y z", "A\u00e9\u00e4zy"},
        TypeCase{qwertz, {}, "rightalt+q rightalt+e", "@\u00a4"},
        // us: letters written without their mark, which Caps Lock turns as
        // it turns marked ones; Shift with Caps Lock gives the small letter.
        TypeCase{qwerty, {}, "capslock a leftshift+a KEY_1", "Aa1"},
        // A one-symbol line: Shift+space and AltGr+Esc use the plain record.
        TypeCase{qwerty, {}, "leftshift+space space", "  "},
        TypeCase{qwerty, {}, "leftctrl+leftalt+f2 leftctrl+c", ""}));

// The keymap text is given to zefdump directly here, without a conversion by zefconv.
TEST(TypeKeys, VerboseNamesEachEvent)
{
    testutil::TempDir dir;
    const std::string map = dir.write("map.kmap", manualExample);
    const testutil::RunResult r =
        runZefdump({"--verbose", "--type", "leftctrl+leftalt+f2 apostrophe a", map});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The state in each line is the one before the event: the press of 29 still says plain, and
    // the release of 56 still says control+alt. Keys of a chord are let go in the reverse order of
    // their presses, here 60, 56, 29. The dead key types nothing at its own press; the composed
    // character appears at the press of a.
    EXPECT_EQ(
        r.out,
        "press 29 (leftctrl): state plain; record plain (modifier): key code Control; holds "
        "control\n"
        "press 56 (leftalt): state control; record plain (modifier): key code Alt; holds alt\n"
        "press 60 (f2): state control+alt; record control+alt (system): key code Escape; console "
        "2\n"
        "release 60 (f2): state control+alt\n"
        "release 56 (leftalt): state control+alt; modifier let go\n"
        "release 29 (leftctrl): state control; modifier let go\n"
        "press 40 (apostrophe): state plain; record plain (dead): key code dead_acute; waits for "
        "the next character\n"
        "release 40 (apostrophe): state plain\n"
        "press 30 (a): state plain; record plain (letter): key code A; types \"\u00e1\" U+00E1\n"
        "release 30 (a): state plain\n");
}

TEST(TypeKeys, BadKeysAndOptions)
{
    testutil::TempDir dir;
    const std::string map = dir.write("map.kmap", manualExample);
    // Faults of the command line itself: each ends with status 2 and a pointer to --help. The
    // faults of a stream in DamagedStreams have the same status but no such pointer.
    for (const auto &[args, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--type=a+", map}, "zefdump: --type: 'a+': a + with no key beside it"},
             {{"--type=nokey", map}, "zefdump: --type: 'nokey' is no key name"},
             {{"--verbose", map}, "zefdump: --verbose goes with --type and --events only"},
             {{"--events=-", "-"},
              "zefdump: standard input can be read only once, not as both the map and the "
              "events"},
         }) {
        const testutil::RunResult r = runZefdump(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, message + " (see zefdump --help)\n");
    }
}

// Events: the recordings a device maker makes.
std::string eventRecords(const std::vector<std::array<int, 3>> &events)
{
    std::string bytes;
    for (const auto &[type, code, value] : events) {
        // Zeroed, time stamp included, so that the same events give the same bytes in every run.
        input_event e{};
        e.type = static_cast<std::uint16_t>(type);
        e.code = static_cast<std::uint16_t>(code);
        e.value = value;
        // The record is the memory of this machine's struct input_event, as a read from an event
        // device gives it, so its size and byte order are those of the machine that runs the test.
        bytes.append(reinterpret_cast<const char *>(&e), sizeof e);
    }
    return bytes;
}

TEST(KeyEvents, RecordsAndEvemuText)
{
    testutil::TempDir dir;
    const std::string map = dir.write("map.kmap", manualExample);
    // Shift held across two keys, a repeat, a key with its scan code event
    // and report between.
    const std::string records = eventRecords({{EV_KEY, 42, 1},
                                              {EV_SYN, 0, 0},
                                              {EV_MSC, MSC_SCAN, 30},
                                              {EV_KEY, 30, 1},
                                              {EV_KEY, 30, 0},
                                              {EV_KEY, 57, 1},
                                              {EV_KEY, 57, 0},
                                              {EV_KEY, 30, 1},
                                              {EV_KEY, 30, 2},
                                              {EV_KEY, 30, 0},
                                              {EV_KEY, 42, 0},
                                              {EV_KEY, 30, 1},
                                              {EV_KEY, 30, 2},
                                              {EV_KEY, 30, 0}});
    const std::string recorded = dir.write("events.bin", records);
    testutil::RunResult r = runZefdump({"--events=" + recorded, map});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "A AAaa\n");

    r = runZefdump(
        {"--events", ZEFCONV_SOURCE_DIR "/zefdump/tests/fixtures/shift-held.evemu", map});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "A"
                     "aaa\n"); // B and C have no record in this map

    // Fed a byte at a time, the reader gives the same events.
    for (const std::string &stream :
         {records,
          testutil::readFile(ZEFCONV_SOURCE_DIR "/zefdump/tests/fixtures/shift-held.evemu")}) {
        std::vector<std::pair<int, int>> whole, bytewise;
        std::string error;
        ZefKeyboardMap::KeyEventReader a(
            [&](const ZefKeyboardMap::KeyEvent &e) { whole.emplace_back(e.code, int(e.kind)); });
        ASSERT_TRUE(a.feed(stream.data(), stream.size(), error) && a.finish(error)) << error;
        ZefKeyboardMap::KeyEventReader b(
            [&](const ZefKeyboardMap::KeyEvent &e) { bytewise.emplace_back(e.code, int(e.kind)); });
        for (char c : stream)
            ASSERT_TRUE(b.feed(&c, 1, error)) << error;
        ASSERT_TRUE(b.finish(error)) << error;
        EXPECT_EQ(whole, bytewise);
        EXPECT_GE(whole.size(), 10u);
    }
}

TEST(KeyEvents, DamagedStreams)
{
    testutil::TempDir dir;
    const std::string map = dir.write("map.kmap", manualExample);
    const std::string cut = eventRecords({{EV_KEY, 30, 1}, {EV_KEY, 30, 0}}).substr(0, 30);
    const std::string cutFile = dir.write("cut.bin", cut);
    testutil::RunResult r = runZefdump({"--events=" + cutFile, map});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "a\n"); // what came before the fault
    EXPECT_EQ(r.err, "zefdump: " + cutFile + ": the stream ends 6 bytes into an event record " +
                         "after 24 bytes (records are 24 bytes: struct input_event of this " +
                         "machine)\n");

    const std::string text = dir.write("bad.evemu", "# EVEMU 1.3\nE: 0.1 0001 001e\n");
    r = runZefdump({"--events=" + text, map});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "zefdump: " + text +
                         ": line 2: an event line is \"E: TIME TYPE CODE VALUE\", not \"E: 0.1 "
                         "0001 001e\"\n");
    r = runZefdump({"--events=" + dir / "missing", map});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "zefdump: " + dir / "missing" + ": No such file or directory\n");

    // A bad line of 16 MiB is quoted by its first 80 bytes; on a terminal its
    // control characters (a title change, a raw U+009B) are shown escaped.
    const std::string hostile = "E: 0.1 \x1b]0;owned\x07 \xc2\x9b" + std::string(20, 'x');
    const std::string bad = dir.write("hostile.evemu", "# EVEMU 1.3\n" + hostile + "\n");
    r = runZefdump({"--events=" + bad, map});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "zefdump: " + bad +
                         ": line 2: an event line is \"E: TIME TYPE CODE VALUE\", " + "not \"" +
                         hostile + "\"\n");
    const testutil::RunResult shown =
        testutil::runOnTerminal(ZEFDUMP_BINARY, {"--events=" + bad, map});
    EXPECT_NE(shown.out.find("not \"E: 0.1 \\x1b]0;owned\\x07 \\xc2\\x9b"), std::string::npos)
        << shown.out;
    const std::string huge = "E: 0.1 0001 001e x" + std::string(std::size_t{16} << 20, 'y');
    const std::string big = dir.write("huge.evemu", "# EVEMU 1.3\n" + huge + "\n");
    r = runZefdump({"--events=" + big, map});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "zefdump: " + big + ": line 2: longer than 4096 bytes, so no evemu text: \"" +
                         huge.substr(0, 80) + "\"...\n");
}

// A line without a line feed is held to 4 KiB: the reader gives up at once
// rather than take memory (and, searched again, time) without bound.
TEST(KeyEvents, ALineWithoutALineFeedIsBounded)
{
    ZefKeyboardMap::KeyEventReader reader([](const ZefKeyboardMap::KeyEvent &) {});
    std::string error;
    const std::string start = "# EVEMU 1.3\nE: 0.1 0001 001e 0001\n";
    ASSERT_TRUE(reader.feed(start.data(), start.size(), error)) << error;
    const std::string piece(512, 'z');
    std::size_t fed = 0;
    while (fed <= 4096 && reader.feed(piece.data(), piece.size(), error))
        fed += piece.size();
    EXPECT_EQ(fed, 4096u);
    EXPECT_EQ(error, "line 3: longer than 4096 bytes, so no evemu text: \"" + std::string(80, 'z') +
                         "\"...");
}

// A stream that has not ended: the text shows as the events come, and an
// interrupt ends the reading with the text finished.
TEST(KeyEvents, TextComesAsTheEventsDo)
{
    testutil::TempDir dir;
    const std::string map = dir.write("map.kmap", manualExample);
    // The child reads its events from the first pipe and writes its text to the second; in each
    // pair, element 0 is the reading end and element 1 the writing end.
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    // fork copies the stdio buffers too; emptied here, they leave the child no pending output of
    // the test.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // Without this the child would itself hold a writing end of its standard input, which
        // could then not reach its end.
        close(in[1]);
        close(out[0]);
        execl(ZEFDUMP_BINARY, ZEFDUMP_BINARY, "--events=-", map.c_str(),
              static_cast<char *>(nullptr));
        // Reached only when execl fails. _exit leaves without the exit handlers and buffers copied
        // from the test, and 127 fails the status check below.
        _exit(127);
    }
    close(in[0]);
    // The parent's copy has to go, or the pipe would still have a writer after the child ends and
    // reading it to the end would block.
    close(out[1]);
    // Type, code and value of each event, the first two in hexadecimal: 002a is 42, the left
    // Shift, and 001e is 30, the a key. Shift goes down, a goes down and up, Shift goes up, which
    // types one A.
    const std::string events = "# EVEMU 1.3\nE: 0.1 0001 002a 1\nE: 0.2 0001 001e 1\n"
                               "E: 0.3 0001 001e 0\nE: 0.4 0001 002a 0\n";
    ASSERT_EQ(write(in[1], events.data(), events.size()), static_cast<ssize_t>(events.size()));
    std::string text;
    pollfd p{out[0], POLLIN, 0};
    // Waits at most five seconds, so that a zefdump which held its text back until the end of the
    // stream would fail the test rather than hang it.
    if (poll(&p, 1, 5000) > 0) {
        char buffer[16];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0)
            text.assign(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(text, "A"); // while the stream is still open
    // The writing end of the events is still open at this point, so it is the signal that ends the
    // reading and not an end of file. Closing it earlier would test something else.
    kill(child, SIGINT);
    text += testutil::slurp(out[0]);
    close(out[0]);
    close(in[1]);
    int status = 0;
    waitpid(child, &status, 0);
    // A process killed by the signal would not count as exited: zefdump has to handle the
    // interrupt and leave with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(text, "A\n");
}

// A live device: a keyboard made through uinput, typed on while zefdump reads
// it, until an interrupt ends the reading.
TEST(KeyEvents, LiveDevice)
{
    // Opening this usually takes special rights, hence the skip. O_CLOEXEC keeps the descriptor
    // from passing to the zefdump started below.
    const int uinput = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (uinput < 0)
        GTEST_SKIP() << "/dev/uinput cannot be opened: " << std::strerror(errno);
    // The event type and the keys must be declared before UI_DEV_CREATE; afterwards the kernel
    // refuses such changes, and it drops events for keys that were not declared.
    ioctl(uinput, UI_SET_EVBIT, EV_KEY);
    for (int key : {KEY_LEFTSHIFT, KEY_A, KEY_SPACE})
        ioctl(uinput, UI_SET_KEYBIT, key);
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    std::snprintf(setup.name, sizeof setup.name, "zefdump test keyboard");
    ASSERT_EQ(ioctl(uinput, UI_DEV_SETUP, &setup), 0);
    ASSERT_EQ(ioctl(uinput, UI_DEV_CREATE), 0);
    char sysname[64] = {};
    // The name exists only once the device is created. It is the directory under
    // /sys/devices/virtual/input, and the entry in it that begins with "event" has the name of the
    // node in /dev/input.
    ASSERT_GE(ioctl(uinput, UI_GET_SYSNAME(sizeof sysname), sysname), 0);
    std::string device;
    for (const auto &entry :
         fs::directory_iterator(std::string("/sys/devices/virtual/input/") + sysname))
        if (entry.path().filename().string().rfind("event", 0) == 0)
            device = "/dev/input/" + entry.path().filename().string();
    // The node can appear, or become readable, some time after the device is created: up to 100
    // waits of 20 ms, two seconds in all.
    for (int wait = 0; wait < 100 && access(device.c_str(), R_OK) != 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(device.empty());

    testutil::TempDir dir;
    const std::string map = dir.write("map.kmap", manualExample);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        execl(ZEFDUMP_BINARY, ZEFDUMP_BINARY, "--events", device.c_str(), map.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    // Events reach only the readers that have the device open: wait for zefdump's.
    const auto opened = [&] {
        // The links in the process's fd directory name its open files. With the error_code, a
        // directory that cannot be opened counts as empty and a link that cannot be read gives a
        // path that does not match, so the answer is false and the wait goes on.
        std::error_code ec;
        for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec))
            if (fs::read_symlink(fd.path(), ec) == device)
                return true;
        return false;
    };
    // At most five seconds. Between fork and execl the child has only the test's own files, so
    // this also waits for zefdump to start.
    for (int wait = 0; wait < 250 && !opened(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Sends a key event with the SYN_REPORT that closes it, in a single write; readers of the
    // device are woken by the report. A failed ASSERT_EQ leaves just this lambda, and the test
    // goes on.
    const auto emit = [&](int code, int value) {
        input_event e[2] = {};
        e[0].type = EV_KEY;
        e[0].code = static_cast<std::uint16_t>(code);
        e[0].value = value;
        e[1].type = EV_SYN;
        e[1].code = SYN_REPORT;
        ASSERT_EQ(write(uinput, e, sizeof e), static_cast<ssize_t>(sizeof e));
    };
    emit(KEY_LEFTSHIFT, 1);
    emit(KEY_A, 1);
    emit(KEY_A, 0);
    emit(KEY_LEFTSHIFT, 0);
    emit(KEY_SPACE, 1);
    emit(KEY_SPACE, 0);
    emit(KEY_A, 1);
    emit(KEY_A, 0);
    // The text shows while the device is still being read.
    std::string text;
    // The characters may arrive in several pieces, so reads are joined until the three of "A a"
    // are there, or for up to 50 polls of 100 ms.
    for (int wait = 0; wait < 50 && text.size() < 3; ++wait) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buffer[64];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n > 0)
                text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    EXPECT_EQ(text, "A a");
    // Sent while the device still exists, so that the reading ends by the interrupt and not by the
    // loss of the device, which is destroyed last.
    kill(child, SIGINT);
    text += testutil::slurp(out[0]);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(text, "A a\n");
    ioctl(uinput, UI_DEV_DESTROY);
    close(uinput);
}

// The combination of modifier bits as --how-to-type writes it ("shift+altgr").
std::uint8_t combinationOf(const std::string &words)
{
    static const std::vector<std::pair<std::string, std::uint8_t>> bits = {
        {"plain", 0},       {"shift", ModShift},   {"altgr", ModAltGr},   {"control", ModControl},
        {"alt", ModAlt},    {"shiftl", ModShiftL}, {"shiftr", ModShiftR}, {"ctrll", ModCtrlL},
        {"ctrlr", ModCtrlR}};
    std::uint8_t combination = 0;
    std::size_t start = 0;
    // With <= an empty last word is looked at too, so "shift+" and "" throw instead of passing.
    // For "shift+altgr", 11 characters long, start goes 0, 6, 12, and 12 ends the loop.
    while (start <= words.size()) {
        const std::size_t end = std::min(words.find('+', start), words.size());
        const std::string word = words.substr(start, end - start);
        bool known = false;
        for (const auto &[name, bit] : bits)
            if (name == word) {
                combination |= bit;
                known = true;
            }
        // An unknown word would otherwise leave its bit out and the wrong combination would be
        // typed.
        if (!known)
            throw std::runtime_error("no combination word '" + word + "'");
        start = end + 1;
    }
    return combination;
}

// A listed way, "key 18 (E) with plain, shift", "dead key 13 (Equal) with
// plain (dead_acute), then key 18 (E) with plain" or "compose key 127 (Compose)
// with plain, then key 30 (A) with plain, then key 18 (E) with plain": each
// key's scan code and combinations.
std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> wayKeys(const std::string &line)
{
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> keys;
    std::size_t start = 0;
    for (const char *prefix : {"dead ", "compose "})
        if (line.rfind(prefix, 0) == 0)
            start = std::string_view(prefix).size();
    while (start < line.size()) {
        std::size_t end = line.find(", then ", start);
        if (end == std::string::npos)
            end = line.size();
        std::string part = line.substr(start, end - start);
        if (part.compare(0, 4, "key ") != 0)
            throw std::runtime_error("no key in '" + line + "'");
        if (part.back() == ')' && line.rfind("dead ", 0) == 0 && keys.empty())
            part.erase(part.rfind(" ("));
        const auto scancode = static_cast<std::uint16_t>(std::stoi(part.substr(4)));
        std::vector<std::uint8_t> combinations;
        for (std::size_t at = part.find(" with ") + 6; at < part.size() + 2;) {
            const std::size_t comma = std::min(part.find(", ", at), part.size());
            combinations.push_back(combinationOf(part.substr(at, comma - at)));
            at = comma + 2;
        }
        keys.emplace_back(scancode, std::move(combinations));
        start = end == line.size() ? end : end + 7;
    }
    return keys;
}

// Holds the combination with the map's own modifier keys (not the key
// itself), presses the key and lets everything go; false when no keys of the
// map hold the combination.
bool typeWith(KeyboardModel &model, std::uint8_t combination, std::uint16_t scancode,
              std::u16string &text)
{
    const auto holding = model.holdingKeys();
    if (!holding[combination])
        return false;
    KeyChord keys = *holding[combination];
    // A key can be a modifier in one combination and type in another. Held already for the
    // combination, it could not be pressed anew, so a chord that does without it is asked for.
    if (std::find(keys.begin(), keys.end(), scancode) != keys.end()) {
        const auto without = model.holdingKeys(scancode);
        if (!without[combination])
            return false;
        keys = *without[combination];
    }
    for (const std::uint16_t key : keys)
        model.press(key);
    // The chord is not taken on trust: the character is typed only if the model then holds exactly
    // this combination, no modifier more or less.
    const bool holds = model.heldModifiers() == combination;
    if (holds)
        text += model.press(scancode).text;
    // The typed key goes up before the modifiers, and those in reverse order. This is done even
    // when the combination did not hold, so that no key of the chord stays down.
    model.release(scancode);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        model.release(*key);
    return holds;
}

// Every character that --how-to-type lists a way for, typed each listed way
// through the model, on every map of the installed tree.
TEST(HowToTypeAndTyping, AgreeOnEveryMapOfTheTree)
{
    if (!fs::is_directory(Keymaps))
        GTEST_SKIP() << Keymaps << " is missing (Debian package console-data)";
    std::vector<fs::path> maps;
    for (const auto &entry : fs::recursive_directory_iterator(Keymaps))
        if (entry.is_regular_file() && entry.path().string().find(".kmap") != std::string::npos)
            maps.push_back(entry.path());
    std::sort(maps.begin(), maps.end());
    std::size_t ways = 0, failures = 0, mapsRead = 0;
    for (const fs::path &path : maps) {
        ZefDump::LoadedMap map;
        std::string error;
        if (!ZefDump::loadMap(path.string(), map, error, [](std::string_view) {}))
            continue;
        ++mapsRead;
        std::set<std::uint16_t> characters;
        for (const Mapping &m : map.tables.keymap)
            if (m.unicode != NoUnicode)
                characters.insert(m.unicode);
        for (const Composing &c : map.tables.keycompose)
            characters.insert(c.result);
        for (const std::uint16_t c : characters) {
            const std::string listing = ZefDump::howToType(map.tables, c);
            std::size_t start = listing.find('\n') + 1;
            for (; start < listing.size(); start = listing.find('\n', start) + 1) {
                const std::string line =
                    listing.substr(start + 2, listing.find('\n', start) - start - 2);
                if (line.rfind("(more ways", 0) == 0)
                    break;
                const auto keys = wayKeys(line);
                // Every choice of one combination for each key of the way.
                std::vector<std::size_t> choice(keys.size(), 0);
                for (bool more = true; more;) {
                    ++ways;
                    KeyboardModel model(map.tables.keymap, map.tables.keycompose);
                    std::u16string text;
                    bool held = true;
                    std::string combinations;
                    for (std::size_t k = 0; k < keys.size(); ++k) {
                        const std::uint8_t combination = keys[k].second[choice[k]];
                        held = held && typeWith(model, combination, keys[k].first, text);
                        combinations +=
                            (k ? ", then " : "") + ZefDump::combinationName(combination);
                    }
                    if ((!held || text != std::u16string(1, static_cast<char16_t>(c))) &&
                        ++failures <= 20)
                        ADD_FAILURE() << path << ": " << ZefDump::codePointText(c) << ": " << line
                                      << " (" << combinations
                                      << (held ? ") types \"" + toUtf8(text) + "\""
                                               : std::string("): no keys of the map hold it"));
                    more = false;
                    for (std::size_t k = 0; k < keys.size() && !more; ++k) {
                        more = ++choice[k] < keys[k].second.size();
                        if (!more)
                            choice[k] = 0;
                    }
                }
            }
        }
    }
    EXPECT_GT(mapsRead, 100u);
    std::printf("%zu maps, %zu ways listed and typed, %zu failed\n", mapsRead, ways, failures);
}

} // namespace
