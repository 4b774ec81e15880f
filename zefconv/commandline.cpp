// Library part: text and the command line (declared in commandline.h).

#include "commandline.h"

#include "terminal.h"

namespace CommandLine {

bool writeStandardOutput(const char *program, std::string_view text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // A short text may only reach stdio's buffer, so a full disk can first show in the flush;
    // ferror also catches a failure left by earlier output.
    if (std::fflush(stdout) == 0 && written && !std::ferror(stdout))
        return true;
    std::fprintf(stderr, "%s: standard output: write failed\n", program);
    return false;
}

void usageError(const char *program, std::string_view message)
{
    // A string_view need not end in NUL, so its length goes along as the precision, an int.
    printMessageFormatted("%s: %.*s (see %s --help)\n", program, static_cast<int>(message.size()),
                          message.data(), program);
}

} // namespace CommandLine
