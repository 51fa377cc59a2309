/*
 * Tests TimeoutFunction, which wraps a callable with a limit in seconds and passes its arguments
 * and result through. A quick call returns normally; a slow one still runs to its end and then
 * ends in TimeoutFunctionException; and exceptions thrown by the callable reach the caller
 * unchanged. After each call no SIGALRM alarm may still be armed, and the signal's handler must be
 * back at its default.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "mdplab/game/timeout.hpp"

using mdplab::game::TimeoutFunction;
using mdplab::game::TimeoutFunctionException;

namespace {
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Nothing armed and SIGALRM's handler untouched.
void expectNoAlarmLeft() {
  // alarm(0) cancels any pending alarm and returns the seconds it had left, so 0 means no alarm
  // was armed.
  EXPECT_EQ(alarm(0), 0u);
  struct sigaction current {};
  // Passing a null new action makes sigaction only read the current handler.
  sigaction(SIGALRM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}
}  // namespace

TEST(TimeoutFunction, ReturnsTheResultOfAQuickCallWithItsArguments) {
  TimeoutFunction timed(
      [](int a, std::string& text) {
        sleepFor(0.2);
        text += "!";
        return a * 2;
      },
      1);
  std::string text = "hi";
  EXPECT_EQ(timed(21, text), 42);
  EXPECT_EQ(text, "hi!");
  // The limit can still be read back as the timeout member.
  EXPECT_EQ(timed.timeout, 1);
  expectNoAlarmLeft();
}

TEST(TimeoutFunction, ACallOverTheLimitEndsInTheExceptionItsResultLost) {
  bool finished = false;
  TimeoutFunction timed(
      [&] {
        sleepFor(1.05);
        finished = true;
        return 7;
      },
      1);
  const auto start = Clock::now();
  try {
    timed();
    FAIL() << "the call over its limit returned";
  } catch (const TimeoutFunctionException& timeout) {
    // The timeout exception carries an empty message.
    EXPECT_STREQ(timeout.what(), "");
  }
  // The call is measured when it returns: it ran to its end.
  EXPECT_TRUE(finished);
  EXPECT_GE(secondsSince(start), 1.05);
  expectNoAlarmLeft();
}

TEST(TimeoutFunction, ALimitOfZeroAlwaysEndsInTheException) {
  int calls = 0;
  // Even with a limit of 0 the call runs once before the exception is thrown.
  TimeoutFunction timed([&] { ++calls; }, 0);
  EXPECT_THROW(timed(), TimeoutFunctionException);
  EXPECT_EQ(calls, 1);
}

TEST(TimeoutFunction, TheCallsOwnErrorReachesTheCallerUnchanged) {
  TimeoutFunction timed([]() -> int { throw std::out_of_range("index 9"); }, 1);
  try {
    timed();
    FAIL() << "the error was swallowed";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "index 9");
  }
  expectNoAlarmLeft();
  // Nothing left over from the failed call: the next one runs normally.
  TimeoutFunction next([] { return std::string("fine"); }, 1);
  EXPECT_EQ(next(), "fine");
}

TEST(TimeoutFunction, ReturnsReferencesAsReferences) {
  int value = 1;
  TimeoutFunction timed([&]() -> int& { return value; }, 1);
  // The returned reference is the caller's own value, so assigning through it changes value.
  timed() = 5;
  EXPECT_EQ(value, 5);
}
