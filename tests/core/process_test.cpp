// Ending the program from deep inside: an operation left unimplemented.
#include <gtest/gtest.h>

#include <string>

#include "mdplab/core/process.hpp"
#include "notDefined.hpp"

namespace {

// An operation left to subclasses, and the line of its report (the call
// and the line number on one line).
int notWrittenYetLine = 0;
// clang-format off
void notWrittenYet() { notWrittenYetLine = __LINE__; mdplab::core::raiseNotDefined(); }
// clang-format on

}  // namespace

TEST(RaiseNotDefined, PrintsItsCallerThenEndsTheProgramWithOneCarryingTheLine) {
  std::string carried;
  const std::string printed = programEndReport([&] {
    try {
      notWrittenYet();
    } catch (const mdplab::core::MethodNotImplemented& end) {
      carried = end.message;
      throw;
    }
  });
  const std::string line = "*** Method not implemented: notWrittenYet at line " + std::to_string(notWrittenYetLine) +
                           " of " + __FILE__;
  EXPECT_EQ(printed, line + "\n");
  // A thread that may not end the program shows the line instead.
  EXPECT_EQ(carried, line);
}
