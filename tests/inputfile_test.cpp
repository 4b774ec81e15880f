// Reading keymap files: plain and gzip-compressed bytes give the same lines,
// and a damaged stream ends the reading as a read error.
#include "inputfile.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using testutil::gzipped;
using testutil::TempDir;
namespace fs = std::filesystem;

namespace {

struct ReadResult {
    std::vector<std::string> lines;
    bool error = false;
};

ReadResult readAll(InputFile &file)
{
    ReadResult result;
    std::string line;
    while (!file.atEnd() && !file.error() && file.readLine(line))
        result.lines.push_back(line);
    result.error = file.error();
    return result;
}

ReadResult readFile(const std::string &path)
{
    InputFile file(path);
    if (!file.open())
        throw std::runtime_error("cannot open " + path);
    return readAll(file);
}

const std::string Text = "keymaps 0-1\nkeycode 30 = a A\n# no line feed at the end";
const std::vector<std::string> TextLines = {"keymaps 0-1\n", "keycode 30 = a A\n",
                                            "# no line feed at the end"};

// Lines long enough to cross the read buffer many times.
std::string manyLines()
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "keycode " + std::to_string(i % 700 + 1) + " = a b c d e f g h\n";
    return text;
}

} // namespace

struct StreamCase {
    const char *name;
    std::string bytes;
    std::vector<std::string> lines; // the lines read before the end
    bool error;

    friend void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }
};

class CompressedInput : public testing::TestWithParam<StreamCase> {};

TEST_P(CompressedInput, GivesTheLinesOfTheText)
{
    TempDir dir;
    const auto path = dir.write("map.kmap.gz", GetParam().bytes);
    const ReadResult result = readFile(path);
    EXPECT_EQ(result.lines, GetParam().lines);
    EXPECT_EQ(result.error, GetParam().error);
}

namespace {

std::string truncatedStream()
{
    std::string bytes = gzipped(Text);
    bytes.resize(bytes.size() - 6); // the trailer's CRC and length cut off
    return bytes;
}

std::string damagedStream()
{
    std::string bytes = gzipped(Text);
    bytes[bytes.size() - 6] ^= 0x55; // the CRC no longer matches
    return bytes;
}

std::string streamThenGarbage()
{
    return gzipped("keycode 1 = Escape\n") + "not a stream";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Streams, CompressedInput,
    testing::Values(
        StreamCase{"Plain", Text, TextLines, false},
        StreamCase{"Compressed", gzipped(Text), TextLines, false},
        // Files joined one after the other, as gzip itself reads them.
        StreamCase{"TwoMembers",
                   gzipped("keycode 1 = Escape\nkeycode 2 ") + gzipped("= one\n"),
                   {"keycode 1 = Escape\n", "keycode 2 = one\n"},
                   false},
        StreamCase{"Empty", gzipped(""), {}, false},
        // What was decompressed before the damage is read; then the file ends
        // as after a read error.
        StreamCase{"Truncated", truncatedStream(), TextLines, true},
        StreamCase{"Damaged", damagedStream(), TextLines, true},
        StreamCase{"GarbageAfterTheStream", streamThenGarbage(), {"keycode 1 = Escape\n"}, true},
        StreamCase{"OnlyTheMagic", std::string("\x1f\x8b"), {}, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CompressedInput, LongTextReadsTheSameAsUncompressed)
{
    TempDir dir;
    const std::string text = manyLines();
    const ReadResult plain = readFile(dir.write("a.kmap", text));
    const ReadResult packed = readFile(dir.write("a.kmap.gz", gzipped(text)));
    EXPECT_FALSE(packed.error);
    EXPECT_EQ(packed.lines.size(), 20000u);
    EXPECT_EQ(packed.lines, plain.lines);

    // The views into the buffer give the same lines.
    InputFile file(dir / "a.kmap.gz");
    ASSERT_TRUE(file.open());
    std::string_view view;
    std::string spill;
    std::size_t i = 0;
    while (file.readLine(view, spill)) {
        ASSERT_LT(i, plain.lines.size());
        EXPECT_EQ(view, plain.lines[i++]);
    }
    EXPECT_EQ(i, plain.lines.size());
}

TEST(CompressedInput, TheMagicIsFoundWhenAPipeGivesOneByteFirst)
{
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes = gzipped(Text);
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(::write(fd, bytes.data() + 1, bytes.size() - 1),
                  static_cast<ssize_t>(bytes.size() - 1));
        ::close(fd);
    });
    InputFile file(fifo);
    ASSERT_TRUE(file.open());
    const ReadResult result = readAll(file);
    writer.join();
    EXPECT_EQ(result.lines, TextLines);
    EXPECT_FALSE(result.error);
}

TEST(OpenRegular, RefusesWhatIsNoRegularFileWithoutWaiting)
{
    TempDir dir;
    const auto regular = dir.write("a.inc", "keycode 1 = Escape\n");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0); // no writer: an open for reading waits
    fs::create_directory(dir / "directory");
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink(regular, dir / "link");

    const std::vector<std::pair<std::string, bool>> cases = {
        {regular, true},         {dir / "link", true}, {dir / "fifo", false},
        {dir / "zero", false},   {"/dev/null", false}, {dir / "directory", false},
        {dir / "missing", false}};
    for (const auto &[path, opens] : cases) {
        InputFile file(path);
        EXPECT_EQ(file.openRegular(), opens) << path;
    }

    // A regular file opened so reads as usual, blocking reads and all.
    InputFile file(regular);
    ASSERT_TRUE(file.openRegular());
    EXPECT_EQ(readAll(file).lines, std::vector<std::string>{"keycode 1 = Escape\n"});
}
