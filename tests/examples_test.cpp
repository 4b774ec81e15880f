// The example keymaps end to end: each examples/<name>.kmap that has a
// tests/golden/<name>.h converts with --header to exactly those bytes.
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using testutil::readFile;
using testutil::runZefconv;
using testutil::TempDir;
namespace fs = std::filesystem;

namespace {

// Empty when the texts are equal, else the first line in which they differ.
std::string firstDifference(const std::string &actual, const std::string &expected)
{
    if (actual == expected)
        return {};
    std::size_t start = 0;
    int line = 1;
    for (std::size_t i = 0; i < actual.size() && i < expected.size() && actual[i] == expected[i];
         ++i) {
        if (actual[i] == '\n') {
            start = i + 1;
            ++line;
        }
    }
    const auto lineAt = [start](const std::string &text) {
        return start < text.size() ? text.substr(start, text.find('\n', start) - start)
                                   : std::string("(end of file)");
    };
    return "line " + std::to_string(line) + ": got \"" + lineAt(actual) + "\", expected \"" +
           lineAt(expected) + "\"";
}

} // namespace

TEST(Examples, HeadersMatchTheGoldenFiles)
{
    const fs::path examples = fs::path(ZEFCONV_SOURCE_DIR) / "examples";
    const fs::path golden = fs::path(ZEFCONV_SOURCE_DIR) / "tests" / "golden";
    int compared = 0;
    for (const auto &entry : fs::directory_iterator(examples)) {
        const fs::path kmap = entry.path();
        const fs::path expected = golden / (kmap.stem().string() + ".h");
        if (kmap.extension() != ".kmap" || !fs::exists(expected))
            continue;
        SCOPED_TRACE(kmap.filename().string());
        TempDir out;
        // Run from the examples directory, as a user converting a keymap there would.
        const auto result =
            runZefconv({"--header", kmap.filename().string(), out / "out.h"}, examples.string());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(firstDifference(readFile(out / "out.h"), readFile(expected.string())), "");
        ++compared;
    }
    // Guards against a wrong path silently comparing nothing.
    EXPECT_GT(compared, 0);
}
