#pragma once
// Reporting an operation that a base class leaves to its subclasses.
#include <source_location>

namespace framework {

// Prints "*** Method not implemented: NAME at line LINE of FILE" on standard
// output, naming the operation that called it, and ends the process with 1.
[[noreturn]] void raiseNotDefined(std::source_location caller = std::source_location::current());

}  // namespace framework
