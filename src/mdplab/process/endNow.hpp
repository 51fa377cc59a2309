#pragma once
// Ending the process at once, for the one moment when unwinding to main is
// impossible: the X connection is gone while Tcl's frames are on the stack.
#include <string_view>

namespace mdplab::process {

// Flushes what was written to standard output, writes the line (if any) to
// standard error and ends the process with the status, running no
// destructor.
[[noreturn]] void endNow(int status, std::string_view line = {});

}  // namespace mdplab::process
