// Ending the program from deep inside: an operation left unimplemented.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "mdplab/core/process.hpp"
#include "mdplab/core/programEnd.hpp"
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

// A program of the user's own with no catch for the end, here a thread of
// its own: the report, then the process ends with status 1, not an abort.
TEST(RaiseNotDefinedDeathTest, AnEndNoHandlerCatchesEndsTheProcessWithItsStatus) {
  EXPECT_EXIT(std::thread([] { notWrittenYet(); }).join(), testing::ExitedWithCode(1), "");
}

// Any other uncaught exception still aborts as before.
TEST(RaiseNotDefinedDeathTest, OtherUncaughtExceptionsStillAbort) {
  mdplab::core::endUncaughtProgramEndsWithTheirStatus();
  EXPECT_DEATH(std::thread([] { throw 42; }).join(), "");
}
