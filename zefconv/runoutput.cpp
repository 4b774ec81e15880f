// Library part: the zefmap format (declared in runoutput.h).

#include "runoutput.h"

#include <cstdio>
#include <string>

bool openRunOutput(OutputFile &output, const std::vector<InputFile::Identity> &inputs, bool open)
{
    if (!open && !output.open()) {
        std::fprintf(stderr, "Could not write to '%s'.\n", output.name().c_str());
        return false;
    }
    if (const std::string why = output.refusal(inputs); !why.empty()) {
        std::fprintf(stderr, "Could not write to '%s'.\n%s\n", output.name().c_str(), why.c_str());
        return false;
    }
    return true;
}

bool finishRunOutput(OutputFile &output, bool written)
{
    if (!written || !output.close()) {
        std::fprintf(stderr, "Generating the zefmap failed.\n");
        return false;
    }
    return true;
}
