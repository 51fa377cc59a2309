#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "mdplab/bandits/runner.hpp"

namespace bandits = mdplab::bandits;

namespace {

// Shared among threads, the runs give the results of one thread bit for
// bit: the same streams, summed in the same order.
TEST(ThreadedRuns, EqualTheSingleThreadedOnesBitForBit) {
  struct Case {
    std::string name;
    bandits::TestbedSettings testbed;
    bandits::AgentSettings agent;
  };
  const Case cases[] = {
      {"epsilon-greedy", {}, bandits::EpsilonGreedySettings{.epsilon = 0.1}},
      {"gradient, non-stationary", {.nonstationary = true}, bandits::GradientSettings{.alpha = 0.1}},
      {"Thompson, Bernoulli", {.family = bandits::ArmFamily::Bernoulli}, bandits::ThompsonBernoulliSettings{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Not a whole number of blocks: the last is short.
    const bandits::RunPlan plan{.runs = 101, .steps = 50, .seed = 21, .threads = 1};
    const auto one = bandits::runTestbed(c.testbed, c.agent, plan);
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      auto shared = plan;
      shared.threads = threads;
      const auto many = bandits::runTestbed(c.testbed, c.agent, shared);
      EXPECT_EQ(many.rewardSums, one.rewardSums);
      EXPECT_EQ(many.rewardSquares, one.rewardSquares);
      EXPECT_EQ(many.optimalCounts, one.optimalCounts);
      EXPECT_EQ(many.runRewards, one.runRewards);
      EXPECT_EQ(many.runOptimal, one.runOptimal);
    }
  }
}

// The caller's check stops the helpers' runs too, and is asked on the
// caller's thread alone.
TEST(ThreadedRuns, StopEveryThreadOnTheCallersCheck) {
  const auto caller = std::this_thread::get_id();
  std::atomic<int> asked{0};
  std::atomic<bool> elsewhere{false};
  const auto stop = [&] {
    if (std::this_thread::get_id() != caller) elsewhere = true;
    return ++asked >= 2;
  };
  EXPECT_THROW(bandits::runTestbed({}, bandits::EpsilonGreedySettings{}, {.runs = 64, .steps = 1000000, .threads = 4},
                                   stop),
               bandits::Stopped);
  EXPECT_FALSE(elsewhere);
}

}  // namespace
