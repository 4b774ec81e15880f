// Lexical directory handling for the include search.
#include "paths.h"
#include "testutil.h"

#include <gtest/gtest.h>

// Checks functions that work on the text of a path, some of which also ask the file system. The
// ones that move to another directory change their string argument in place and return whether the
// step was taken, so both are checked. Tests that need real directories build a temporary tree,
// and the going-up tests also enter it, because their relative names resolve against the working
// directory.
TEST(Paths, DirectoryOfAName)
{
    EXPECT_EQ(Paths::directoryOf("us.kmap"), ".");
    EXPECT_EQ(Paths::directoryOf("km/i386/qwerty/us.kmap"), "km/i386/qwerty");
    EXPECT_EQ(Paths::directoryOf("/us.kmap"), "/");
    EXPECT_EQ(Paths::directoryOf("./us.kmap"), ".");
}

TEST(Paths, JoinAddsOneSlash)
{
    EXPECT_EQ(Paths::join(".", "common.inc"), "./common.inc");
    EXPECT_EQ(Paths::join("/", "common.inc"), "/common.inc");
    EXPECT_EQ(Paths::join("a/b/", "c.inc"), "a/b/c.inc");
    // An absolute second name drops the directory altogether.
    EXPECT_EQ(Paths::join("a", "/abs/c.inc"), "/abs/c.inc");
}

TEST(Paths, GoingUpIsLexicalAndNeedsAnExistingParent)
{
    testutil::TempDir dir;
    dir.write("a/b/c/file", "");
    // Declared after the tree, so it is destroyed first and the old working directory is back
    // before the tree is removed.
    testutil::WorkingDirectory cwd(dir.path());

    struct Case {
        std::string from, to;
    };
    // A last part of ".." can't be cut off: "a/.." would become "a", a step down, so another ".."
    // is appended.
    for (const Case &c : {Case{"a/b", "a"}, Case{"a", "."}, Case{".", ".."}, Case{"..", "../.."},
                          Case{"a/b/", "a"}, Case{"a/..", "a/../.."}, Case{"/a", "/"}}) {
        std::string d = c.from;
        EXPECT_TRUE(Paths::goUp(d)) << c.from;
        EXPECT_EQ(d, c.to) << c.from;
    }

    std::string root = "/";
    EXPECT_FALSE(Paths::goUp(root));
    EXPECT_EQ(root, "/");
    std::string missing = "nothere/b";
    EXPECT_FALSE(Paths::goUp(missing));
    EXPECT_EQ(missing, "nothere/b");
}

TEST(Paths, GoingUpFromAnOpenedFilesDirectoryLooksOnlyAtDots)
{
    testutil::TempDir dir;
    dir.write("a/b/file", "");
    testutil::WorkingDirectory cwd(dir.path());

    // A named last part: its parent was gone through to open the file, so it
    // is taken as it is (here for a name that was never there).
    for (const auto &[from, to] : {std::pair{"nothere/b", "nothere"}, std::pair{"a/b", "a"},
                                   std::pair{"a", "."}, std::pair{"/a", "/"}}) {
        std::string d = from;
        EXPECT_TRUE(Paths::goUpFromOpened(d)) << from;
        EXPECT_EQ(d, to) << from;
    }
    // "." and ".." are looked at as goUp() looks.
    std::string dot = "a/b/.";
    EXPECT_TRUE(Paths::goUpFromOpened(dot));
    // Cutting the dot would leave "a/b", the same directory, so ".." replaces it.
    EXPECT_EQ(dot, "a/b/..");
    std::string missing = "nothere/..";
    EXPECT_FALSE(Paths::goUpFromOpened(missing));
    EXPECT_EQ(missing, "nothere/..");
    std::string root = "/";
    EXPECT_FALSE(Paths::goUpFromOpened(root));
}

TEST(Paths, EnteringNeedsAnExistingDirectory)
{
    testutil::TempDir dir;
    dir.write("km/include/x.inc", "");
    std::string d = dir / "km";
    EXPECT_FALSE(Paths::enter(d, "missing"));
    EXPECT_FALSE(Paths::enter(d, "include/x.inc")); // a file, not a directory
    EXPECT_TRUE(Paths::enter(d, "include"));
    // Also shows that the two failed calls left the string unchanged.
    EXPECT_EQ(d, dir / "km/include");
}

TEST(Paths, CurrentDirectoryIsAbsolute)
{
    const std::string cwd = Paths::currentDirectory();
    // Stops the test here, since front() on an empty string is undefined.
    ASSERT_FALSE(cwd.empty());
    EXPECT_EQ(cwd.front(), '/');
    EXPECT_EQ(std::filesystem::path(cwd), std::filesystem::current_path());
}
