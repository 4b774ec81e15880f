// Library part: text and the command line.
//
// The frame every program's command line shares: the exit codes, the checked
// write of --help and --version, one style of usage hint, and the guard that
// turns running out of memory into a message and an exit code.
#pragma once

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

namespace CommandLine {

// What an exit code means, the same in every program that gives it. zefdump
// has its own (success, found, trouble), as comparing tools do, and 3 when
// --kmap leaves out records no source line can make.
enum ExitCode : int {
    ExitSuccess = 0,
    ExitUsage = 1,    // the command line is wrong
    ExitInput = 2,    // an input cannot be read
    ExitOutput = 3,   // the output cannot be opened, or is refused
    ExitParse = 4,    // an input cannot be made into tables
    ExitGenerate = 5, // writing the output failed
};

// Writes `text` to standard output and flushes it; false, with
// "PROGRAM: standard output: write failed" on standard error, when some of it
// did not get there (a full disk, a closed pipe).
bool writeStandardOutput(const char *program, std::string_view text);

// "PROGRAM: MESSAGE (see PROGRAM --help)" on standard error: one line, as
// every message of trouble is.
void usageError(const char *program, std::string_view message);

// Runs `run`; when memory runs out, prints `message` and a line feed on
// standard error and returns `code`.
template <typename Run> int guardMemory(const char *message, int code, Run run)
{
    try {
        return run();
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "%s\n", message);
        return code;
    }
}

} // namespace CommandLine
