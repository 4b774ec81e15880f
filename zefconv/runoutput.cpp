// Library part: the zefmap format (declared in runoutput.h).

#include "runoutput.h"

#include "terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

bool openRunOutput(OutputFile &output, const std::vector<InputFile::Identity> &inputs, bool open)
{
    if (!open && !output.open()) {
        const int why = errno;
        printMessageFormatted("Could not write to '%s'.\n", output.name().c_str());
        // A reason of the system (no descriptors left, no memory, an I/O
        // error) is named; a missing directory or a refusal speaks for itself.
        switch (why) {
        case ENOENT:
        case ENOTDIR:
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case 0:
            break;
        default:
            printMessageFormatted("%s\n", std::strerror(why));
        }
        return false;
    }
    if (const std::string why = output.refusal(inputs); !why.empty()) {
        printMessageFormatted("Could not write to '%s'.\n%s\n", output.name().c_str(), why.c_str());
        return false;
    }
    return true;
}

bool finishRunOutput(OutputFile &output, bool written)
{
    if (written && output.close())
        return true;
    // The output as it was before the run: an old one's bytes, no new one.
    const bool restored = output.abandon();
    std::fprintf(stderr, "Generating the zefmap failed.\n");
    if (!restored)
        printMessageFormatted("'%s' could not be given back its old bytes.\n",
                              output.name().c_str());
    return false;
}
