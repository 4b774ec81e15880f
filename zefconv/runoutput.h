// Library part: the zefmap format.
//
// The output of a conversion run, as zefconv and zefxkb open and finish it,
// with their messages: opened (a missing one made) before anything is read,
// refused when it is an input or a file no such run wrote, and closed once
// the tables are written.
#pragma once

#include "inputfile.h"
#include "outputfile.h"

#include <vector>

// Opens the output, unless it is open already (standard output), and checks
// that it may be written over. When not: "Could not write to 'NAME'." and the
// reason, if there is one, on standard error, and false.
bool openRunOutput(OutputFile &output, const std::vector<InputFile::Identity> &inputs,
                   bool open = false);

// Closes the output that `written` tells the tables went to; when they did
// not, or the close fails (which loses bytes just as a failed write does),
// the output is left as it was before the run (OutputFile::abandon()),
// "Generating the zefmap failed." goes to standard error, and false. An
// output that ends the run any other way (an input that fails) is left so
// when the OutputFile goes.
bool finishRunOutput(OutputFile &output, bool written);
