// The program end to end: command line, exit codes, messages and output bytes.
#include "testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testutil::readFile;
using testutil::runZefconv;
using testutil::TempDir;
namespace fs = std::filesystem;

using testutil::summary;

namespace {

// Compared as a whole with the error output, so a change to the program's usage message, even to
// its spacing, has to be made here too.
const std::string UsageText =
    "Usage: zefconv [--header] <kmap> [<additional kmaps> ...] <zefmap>\n"
    "  --header   can be used to generate Zef's default compiled in zefmap.\n";

// Takes ints because a braced list of char would reject values such as 0xE0 as narrowing where
// char is signed. The string is built byte by byte, so zeros inside it count, while a plain
// literal would end at the first one.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// The word "plain" keeps the key to one combination, so the expected outputs below hold exactly
// one mapping.
const std::string OneLetter = "plain keycode 30 = +a\n";
const std::string OneLetterAndRule = OneLetter + "compose '`' 'a' to 224\n";

} // namespace

// The parameter is the argument list as passed to runZefconv, without a program name.
class TooFewArguments : public testing::TestWithParam<std::vector<std::string>> {};

// Two file names are the least that is accepted, and a leading --header does not count as one:
// {"--header", "a.kmap"} leaves a single name. "--help" gets the usage text for the same reason,
// as a lone name and not as an option.
TEST_P(TooFewArguments, PrintUsage)
{
    TempDir dir;
    const auto result = runZefconv(GetParam(), dir.path().string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, UsageText);
    EXPECT_EQ(result.out, "");
    // The run had this new directory as its working directory, so an output made from a relative
    // name would show up here.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Cases, TooFewArguments,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"a.kmap"},
                                         std::vector<std::string>{"--header"},
                                         std::vector<std::string>{"--header", "a.kmap"},
                                         std::vector<std::string>{"--help"}));

TEST(CommandLine, OptionsAreFileNamesAnywhereButFirst)
{
    TempDir dir;
    dir.write("a.kmap", OneLetter);
    const auto cwd = dir.path().string();

    // Three names are enough to pass the usage check, so "--help" is opened as the first input. No
    // such file exists yet in the working directory, hence exit code 2.
    auto result = runZefconv({"--help", "a.kmap", "out"}, cwd);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "Could not read from '--help'.\n");

    // Here a.kmap stands first, so "--header" has lost its meaning as an option and is looked up
    // as a file.
    result = runZefconv({"a.kmap", "--header", "out"}, cwd);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "Could not read from '--header'.\n");
    EXPECT_FALSE(fs::exists(dir / "out"));

    // Not spelled exactly so, it is an input, and the binary form is written.
    dir.write("--HEADER", OneLetter);
    result = runZefconv({"--HEADER", "a.kmap", "out"}, cwd);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(dir / "out").substr(0, 4), "ZEFM");

    // Only the first --header is the option; the second one is an input.
    dir.write("--header", "keycode 2 = nosuch\nkeycode 3 = three\n");
    // The warning about nosuch can only come from the file called "--header", which proves that
    // the second argument was read as a keymap, while "#ifndef " proves that the first one chose
    // the header form.
    result = runZefconv({"--header", "--header", "a.kmap", "out"}, cwd);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "Warning: keymap file '--header', line 1: symbol could not be parsed: "
                          "nosuch\n" +
                              summary(1));
    EXPECT_EQ(readFile(dir / "out").substr(0, 8), "#ifndef ");
}

// Both second.kmap and third.kmap are missing, but only the first of them may be reported. The old
// text in the output shows that it was not truncated before all inputs had been opened.
TEST(CommandLine, InputsAreOpenedInOrderBeforeTheOutput)
{
    TempDir dir;
    const auto first = dir.write("first.kmap", OneLetter);
    const auto output = dir.write("out", "keep me");
    const auto result = runZefconv({first, dir / "second.kmap", dir / "third.kmap", output});
    EXPECT_EQ(result.exitCode, 2);
    // The slash binds tighter than the plus, so the path is put together before it is joined to
    // the message.
    EXPECT_EQ(result.err, "Could not read from '" + dir / "second.kmap" + "'.\n");
    EXPECT_EQ(readFile(output), "keep me");

    // A directory has no lines to read, and is refused like a missing file.
    EXPECT_EQ(runZefconv({dir.path().string(), output}).exitCode, 2);
}

// The input holds a symbol that would log a warning when parsed. The error output must consist of
// the output message alone, so parsing has not begun when exit code 3 is returned.
TEST(CommandLine, AWrongOutputIsReportedBeforeAnythingIsRead)
{
    TempDir dir;
    const auto input = dir.write("bad.kmap", "keycode 2 = nosuch\n");
    const auto result = runZefconv({input, dir / "missing/out.zefmap"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err, "Could not write to '" + dir / "missing/out.zefmap" + "'.\n");
}

TEST(Run, AnInputWithoutKeysFailsAndLeavesTheOldOutputAsItWas)
{
    TempDir dir;
    const auto keys = dir.write("keys.kmap", OneLetter);
    const auto comments = dir.write("comments.kmap", "# nothing\nkeycode 2 = nosuch\n");
    const auto output = dir.write("out", "ZEFM an earlier output");

    // The input without keys comes first, and the run fails with 4 although keys.kmap after it
    // would supply a mapping.
    auto result = runZefconv({comments, keys, output});
    EXPECT_EQ(result.exitCode, 4);
    // Its warnings were logged, but there is no summary.
    EXPECT_EQ(result.err, "Warning: keymap file '" + comments +
                              "', line 2: symbol could not be parsed: nosuch\n"
                              "Parsing kmap '" +
                              comments + "' failed.\n");
    // Since an unwritable output is reported before parsing, whatever is done to test it by then
    // must not truncate an existing file.
    EXPECT_EQ(readFile(output), "ZEFM an earlier output");

    // A later input that adds nothing is fine.
    result = runZefconv({keys, comments, output});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "Warning: keymap file '" + comments +
                              "', line 2: symbol could not be parsed: nosuch\n" + summary(1));
    EXPECT_EQ(result.out, "");
}

// Key 2 is first 0x0031 and then replaced by 0x0021, while key 3, which fix.kmap does not mention,
// keeps 0x0032. Both lines are searched for as one string, so no leftover mapping may stand
// between them.
TEST(Run, LaterInputsReplaceEarlierDefinitions)
{
    TempDir dir;
    const auto us = dir.write("us.kmap", "keycode 2 = one\nkeycode 3 = two\n");
    const auto fix = dir.write("fix.kmap", "keycode 2 = exclam\n");
    const auto result = runZefconv({"--header", us, fix, dir / "out.h"});
    EXPECT_EQ(result.exitCode, 0);
    const auto header = readFile(dir / "out.h");
    EXPECT_NE(header.find("    {   2, 0x0021, 0x00000021, 0x00, 0x00, 0x0000 },\n"
                          "    {   3, 0x0032, 0x00000032, 0x00, 0x00, 0x0000 },\n"),
              std::string::npos);
}

TEST(Zefmap, RecordsAreBigEndianAfterTheHeader)
{
    TempDir dir;
    const auto one = dir.write("one.kmap", OneLetter);
    EXPECT_EQ(runZefconv({one, dir / "one.zefmap"}).exitCode, 0);
    // The magic "ZEFM", version 1 and a mapping count of 1. The compose count that completes the
    // 16 bytes is added in each comparison, because it is 0 for one file and 1 for the other.
    const std::string header = bytes({0x5A, 0x45, 0x46, 0x4D, 0, 0, 0, 1, 0, 0, 0, 1});
    // Scan code 30 is 00 1E, the character 'a' 00 61, then come the four-byte key code 0x41,
    // combination 0, flags 2 and two zero bytes.
    const std::string record = bytes({0x00, 0x1E, 0x00, 0x61, 0, 0, 0, 0x41, 0x00, 0x02, 0, 0});
    EXPECT_EQ(readFile(dir / "one.zefmap"), header + bytes({0, 0, 0, 0}) + record);

    const auto rule = dir.write("rule.kmap", OneLetterAndRule);
    EXPECT_EQ(runZefconv({rule, dir / "rule.zefmap"}).exitCode, 0);
    EXPECT_EQ(readFile(dir / "rule.zefmap"),
              header + bytes({0, 0, 0, 1}) + record + bytes({0x00, 0x60, 0x00, 0x61, 0x00, 0xE0}));
}

TEST(Zefmap, WritesEveryFieldAsStored)
{
    TempDir dir;
    // Escape has no character; a rule read twice is written twice.
    const auto input = dir.write("esc.kmap", "keycode 1 = Escape\ncompose 'a' 'b' to 'c'\n"
                                             "compose 'a' 'b' to 'c'\n");
    EXPECT_EQ(runZefconv({input, dir / "esc.zefmap"}).exitCode, 0);
    const auto data = readFile(dir / "esc.zefmap");
    // Must be an ASSERT: on a shorter file the substr calls below could throw instead of reporting
    // a plain failure. The sum is the header, one mapping and two rules of 6 bytes, 40 in all.
    ASSERT_EQ(data.size(), 16u + 12u + 2 * 6u);
    EXPECT_EQ(data.substr(16, 12), bytes({0, 1, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0}));
    // The rules start at 16 + 12 = 28 and at 34, so equal slices mean that the repeated rule was
    // kept.
    EXPECT_EQ(data.substr(28, 6), data.substr(34, 6));
}

TEST(Header, TwelveLinesForOneMappingAndOneRule)
{
    TempDir dir;
    const auto input = dir.write("rule.kmap", OneLetterAndRule);
    EXPECT_EQ(runZefconv({"--header", input, dir / "out.h"}).exitCode, 0);
    EXPECT_EQ(
        readFile(dir / "out.h"),
        "#ifndef ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H\n"
        "#define ZEFEVDEVKEYBOARDHANDLER_DEFAULTMAP_H\n"
        "\n"
        "const ZefKeyboardMap::Mapping ZefEvdevKeyboardHandler::s_keymap_default[] = {\n"
        "    {  30, 0x0061, 0x00000041, 0x00, 0x02, 0x0000 },\n"
        "};\n"
        "\n"
        "const ZefKeyboardMap::Composing ZefEvdevKeyboardHandler::s_keycompose_default[] = {\n"
        "    { 0x0060, 0x0061, 0x00e0 },\n"
        "};\n"
        "\n"
        "#endif\n");
}

// Scan codes 1 and 767 are the two ends of the range, and both must fill three columns. The input
// has no compose line, and the second array is still written, with nothing between its braces.
TEST(Header, ColumnsKeepTheirWidthAndDigitsAreLowerCase)
{
    TempDir dir;
    const auto input = dir.write("f.kmap", "keycode 1 = F11\nkeycode 767 = U+20AC\n");
    EXPECT_EQ(runZefconv({"--header", input, dir / "out.h"}).exitCode, 0);
    const auto header = readFile(dir / "out.h");
    EXPECT_NE(header.find("s_keymap_default[] = {\n"
                          "    {   1, 0xffff, 0x0100003a, 0x00, 0x00, 0x0000 },\n"
                          "    { 767, 0x20ac, 0x01ffffff, 0x00, 0x00, 0x0000 },\n"
                          "};\n\nconst ZefKeyboardMap::Composing "
                          "ZefEvdevKeyboardHandler::s_keycompose_default[] = {\n};\n"),
              std::string::npos);
}

// The parameter is true for the header form and false for the binary one.
class FullDisk : public testing::TestWithParam<bool> {};

// Bytes that fail only when flushed must still fail the run.
TEST_P(FullDisk, ReportsTheFailedWrite)
{
    TempDir dir;
    const auto input = dir.write("w.kmap", OneLetterAndRule + "keycode 2 = nosuch\n");
    // On Linux this device opens like any file but refuses the data with "no space left", so the
    // run gets past the check that gives exit code 3 and fails only when it writes.
    std::vector<std::string> args{input, "/dev/full"};
    if (GetParam())
        args.insert(args.begin(), "--header");
    const auto result = runZefconv(args);
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(result.err, "Warning: keymap file '" + input +
                              "', line 3: symbol could not be parsed: nosuch\n" + summary(1) +
                              "Generating the zefmap failed.\n");
}

INSTANTIATE_TEST_SUITE_P(BothForms, FullDisk, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             // Without these names the two cases would be listed as 0 and 1. Test
                             // names may hold only letters, digits and underscores.
                             return info.param ? "Header" : "Zefmap";
                         });
