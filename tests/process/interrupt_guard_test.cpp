// Ctrl-C handled by the program for a while, and handed back afterwards.
#include "mdplab/process/interruptGuard.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The only things the handlers touch; SetUp zeroes both before each test.
volatile std::sig_atomic_t guarded = 0;
volatile std::sig_atomic_t before = 0;
extern "C" void onGuarded(int) { guarded = guarded + 1; }
extern "C" void onBefore(int) { before = before + 1; }

// Installs a handling of Ctrl-C for one test and puts the old one back.
class InterruptHandling : public testing::Test {
 protected:
  void handleBy(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &action, nullptr), 0);
  }
  // Passing no new action reads the current handler without changing it.
  static void (*currentHandler())(int) {
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    return now.sa_handler;
  }
  void SetUp() override {
    // Saves the handler in force before the test; TearDown puts it back for later tests.
    sigaction(SIGINT, nullptr, &original_);
    guarded = 0;
    before = 0;
  }
  void TearDown() override { sigaction(SIGINT, &original_, nullptr); }

 private:
  struct sigaction original_ {};
};

TEST_F(InterruptHandling, TheGuardsHandlerServesWhileItLivesAndTheEarlierOneAfter) {
  handleBy(onBefore);
  {
    const mdplab::process::InterruptGuard guard(onGuarded);
    // std::raise returns only after the handler has run, so the counts can be checked at once.
    std::raise(SIGINT);
    EXPECT_EQ(guarded, 1);
    EXPECT_EQ(before, 0);
  }
  EXPECT_EQ(currentHandler(), onBefore);
  std::raise(SIGINT);
  EXPECT_EQ(guarded, 1);
  EXPECT_EQ(before, 1);
}

TEST_F(InterruptHandling, CtrlCIgnoredFromTheStartStaysIgnored) {
  // With Ctrl-C ignored beforehand, the guard must leave it ignored while it lives and after, so
  // onGuarded never runs.
  handleBy(SIG_IGN);
  {
    const mdplab::process::InterruptGuard guard(onGuarded);
    EXPECT_EQ(currentHandler(), SIG_IGN);
    std::raise(SIGINT);
  }
  EXPECT_EQ(currentHandler(), SIG_IGN);
  EXPECT_EQ(guarded, 0);
}

}  // namespace
