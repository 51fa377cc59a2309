#pragma once
// Process helpers: reporting an operation that a base class leaves to its
// subclasses, and waiting for the Enter key.
#include <iostream>
#include <source_location>
#include <string>

#include "mdplab/core/programEnd.hpp"

namespace mdplab::core {

// What raiseNotDefined throws: the end of the program with status 1, and the
// line it printed, for a thread that may not end the program (the crawler's
// worker) and shows the line instead.
struct MethodNotImplemented : ProgramEnd {
  std::string message;  // "*** Method not implemented: NAME at line LINE of FILE"
};

// Prints "*** Method not implemented: NAME at line LINE of FILE" on standard
// output, naming the operation that called it, and ends the program with
// status 1: it throws MethodNotImplemented, which main turns into that status.
[[noreturn]] void raiseNotDefined(std::source_location caller = std::source_location::current());

// Prints "<Press enter/return to continue>" on a line of its own and reads
// one line of input, which it discards. At the end of the input it returns
// at once.
void pause(std::istream& in = std::cin, std::ostream& out = std::cout);

}  // namespace mdplab::core
