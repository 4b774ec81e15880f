// The manual page formats without a warning.
#include "testutil.h"

#include <gtest/gtest.h>
#include <unistd.h>

TEST(ManPage, FormatsWithoutWarnings)
{
    if (access("/usr/bin/groff", X_OK) != 0)
        GTEST_SKIP() << "groff (Debian package groff-base) is not installed";
    const std::string page = ZEFCONV_SOURCE_DIR "/man/zefdump.1";
    ASSERT_EQ(access(page.c_str(), R_OK), 0) << page;
    std::fflush(nullptr);
    // With -z groff formats the page but prints none of it, and -ww turns on every warning.
    // Warnings need not change the exit code, so standard error must be empty too.
    const testutil::RunResult r =
        testutil::run("/usr/bin/groff", {"-ww", "-man", "-Tutf8", "-z", page});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
}
