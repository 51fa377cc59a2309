#pragma once
// An operation left to subclasses prints its report on standard output and
// ends the program with status 1 (raiseNotDefined).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "mdplab/core/process.hpp"

// The report's form for an operation of that name called in a file whose
// path ends with `file`, as a regular expression.
inline std::string notImplementedPattern(const std::string& name, const std::string& file) {
  std::string escapedFile;
  for (char c : file) {
    if (c == '.') escapedFile += '\\';
    escapedFile += c;
  }
  return "\\*\\*\\* Method not implemented: " + name + " at line [0-9]+ of .*" + escapedFile;
}

// Runs the call, which must end the program with status 1, and returns what
// it printed on standard output; a call that returns fails the test.
template <class Call>
std::string programEndReport(Call&& call) {
  testing::internal::CaptureStdout();
  try {
    call();
  } catch (const mdplab::core::ProgramEnd& end) {
    EXPECT_EQ(end.status, 1);
    return testing::internal::GetCapturedStdout();
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  testing::internal::GetCapturedStdout();
  ADD_FAILURE() << "the call returned";
  return "";
}

// What programEndReport gives for such a report: that one line.
inline testing::Matcher<std::string> reportsNotImplemented(const std::string& name, const std::string& file) {
  return testing::MatchesRegex(notImplementedPattern(name, file) + "\n");
}
