// zefdump --depfile: every file that converting the sources reads (each
// include copy in each place of the search, compressed ones, includes of
// includes), as a rule that make and Ninja read, and its refusals.
#include "depfile.h"
#include "dumptest.h"

#include <gtest/gtest.h>

using dumptest::runZefdump;

namespace {

TEST(Depfile, NamesEveryFileTheConversionReads)
{
    testutil::TempDir dir;
    const std::string source = dir.write(
        "km/i386/qwerty/my map.kmap", "include \"common\"\ninclude \"packed\"\nkeycode 31 = s\n");
    dir.write("km/i386/qwerty/common.inc", "keycode 32 = d\n");
    dir.write("km/i386/include/common.inc", "include \"deeper\"\n");
    dir.write("km/i386/include/deeper.inc", "keycode 33 = f\n");
    dir.write("km/i386/include/packed.inc.gz", testutil::gzipped("keycode 34 = g\n"));
    dir.write("work/common.inc", "keycode 35 = h\n"); // found in the working directory
    dir.write("fixes.kmap", "keycode 36 = j\n");

    testutil::RunResult r =
        runZefdump({"--depfile=out/us map.zefmap", source, dir / "fixes.kmap"}, dir / "work");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string d = dir.path().string(); // no space in it
    EXPECT_EQ(r.out, "out/us\\ map.zefmap: " + d + "/km/i386/qwerty/my\\ map.kmap " + d +
                         "/km/i386/qwerty/common.inc " + d + "/km/i386/include/common.inc " + d +
                         "/km/i386/include/deeper.inc " + d + "/work/common.inc " + d +
                         "/km/i386/include/packed.inc.gz " + d + "/fixes.kmap\n");
    EXPECT_EQ(r.err, "");

    // A relative source is named from the working directory, absolute.
    r = runZefdump({"--depfile=x", "../fixes.kmap"}, dir / "work");
    EXPECT_EQ(r.out, "x: " + d + "/fixes.kmap\n");
}

TEST(Depfile, NamesAreEscapedForMakeAndNinja)
{
    EXPECT_EQ(ZefDump::makeRule("a b", {"/x/c#d", "/x/$e", "/x/f\\ g", "/x/h\\i"}),
              "a\\ b: /x/c\\#d /x/$$e /x/f\\\\\\ g /x/h\\i\n");
    EXPECT_EQ(ZefDump::makeRule("t", {}), "t:\n");
}

TEST(Depfile, FailsAsTheConversionWould)
{
    testutil::TempDir dir;
    const std::string empty = dir.write("empty.kmap", "# no keys\n");
    testutil::RunResult r = runZefdump({"--depfile=x", dir / "missing.kmap"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zefdump: " + dir / "missing.kmap" + ": No such file or directory\n");
    r = runZefdump({"--depfile=x", empty});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "zefdump: " + empty + ": no key definition read, zefconv would fail\n");
    r = runZefdump({"--depfile=x", "-"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--depfile reads files by name, not standard input"), std::string::npos)
        << r.err;
}

} // namespace
