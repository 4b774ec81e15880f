// The output file: an existing one keeps its bytes until the tables are
// written, and an output that would destroy one of the user's files (an input,
// or a file that is no output of this program) is refused untouched.
#include "testutil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using testutil::readFile;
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
            "DevNullIsWritten", {{"a.kmap", Keys}}, {}, {}, {"a.kmap", "/dev/null"}, 0, "", {}}),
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
