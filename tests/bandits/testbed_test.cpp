/*
 * Checks the testbed's random draws statistically: true values and reward noise against their mean
 * and variance, the random walk of non-stationary arms, Bernoulli payouts against their chances,
 * which arms count as optimal, and whether runSeed gives each seed and run its own seed. Each test
 * builds its own Stream from a fixed seed and hands it to the Testbed at construction and to every
 * pull, so each test's draws replay.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "mdplab/bandits/testbed.hpp"

namespace bandits = mdplab::bandits;

namespace {

struct Moments {
  double mean = 0, variance = 0;
};

// Sample mean and unbiased variance, dividing by n − 1: {1, 3} gives mean 2 and variance (1 + 1) /
// 1 = 2. It needs at least two values.
Moments moments(const std::vector<double>& values) {
  Moments m;
  for (double v : values) m.mean += v;
  m.mean /= static_cast<double>(values.size());
  for (double v : values) m.variance += (v - m.mean) * (v - m.mean);
  m.variance /= static_cast<double>(values.size() - 1);
  return m;
}

TEST(Testbed, DrawsTrueValuesAroundTheMeanAndRewardsAroundThem) {
  bandits::Stream stream(3);
  std::vector<double> trueValues, offsets;
  // 400 testbeds of 10 arms give 4000 true values and 4000 reward offsets.
  for (int run = 0; run < 400; ++run) {
    bandits::Testbed testbed({.arms = 10, .mean = 4.0}, stream);
    trueValues.insert(trueValues.end(), testbed.trueValues().begin(), testbed.trueValues().end());
    // Each arm is pulled once; the reward minus the arm's true value is the noise, expected to
    // have mean 0 and variance 1.
    for (std::size_t arm = 0; arm < testbed.arms(); ++arm)
      offsets.push_back(testbed.pull(arm, stream) - testbed.trueValues()[arm]);
  }
  // Both samples go through the same checks, each with its expected mean.
  for (const auto& [name, values, mean] : {std::tuple{"true values", trueValues, 4.0}, std::tuple{"rewards' offsets", offsets, 0.0}}) {
    SCOPED_TRACE(name);
    const Moments m = moments(values);
    EXPECT_NEAR(m.mean, mean, 0.1);  // 4000 draws: the mean's deviation is 0.016
    EXPECT_NEAR(m.variance, 1.0, 0.1);
  }
}

TEST(Testbed, WalksTheTrueValuesOnlyWhenNonStationary) {
  for (bool nonstationary : {false, true}) {
    SCOPED_TRACE(nonstationary ? "non-stationary" : "stationary");
    bandits::Stream stream(8);
    // 200 arms give 200 samples of one arm's drift; walk 0.01 is the deviation of each step.
    bandits::Testbed testbed({.arms = 200, .nonstationary = nonstationary, .walk = 0.01}, stream);
    const std::vector<double> before = testbed.trueValues();
    // Only arm 0 is pulled, yet every arm is checked, so the walk must move all arms on each pull,
    // not just the pulled one.
    for (int step = 0; step < 100; ++step) testbed.pull(0, stream);
    std::vector<double> moved;
    for (std::size_t arm = 0; arm < before.size(); ++arm) moved.push_back(testbed.trueValues()[arm] - before[arm]);
    // 100 steps of deviation 0.01: a move of deviation 0.1.
    EXPECT_NEAR(std::sqrt(moments(moved).variance), nonstationary ? 0.1 : 0.0, 0.02);
  }
}

TEST(Testbed, PaysBernoulliArmsOneWithTheirChance) {
  bandits::Stream stream(5);
  bandits::Testbed testbed({.arms = 3, .family = bandits::ArmFamily::Bernoulli}, stream);
  for (std::size_t arm = 0; arm < 3; ++arm) {
    const double chance = testbed.trueValues()[arm];
    // A Bernoulli chance lies in [0, 1).
    EXPECT_TRUE(chance >= 0 && chance < 1);
    double ones = 0;
    for (int pull = 0; pull < 10000; ++pull) {
      const double reward = testbed.pull(arm, stream);
      ASSERT_TRUE(reward == 0.0 || reward == 1.0);
      ones += reward;
    }
    // 10000 pulls give a standard error of at most sqrt(0.25 / 10000) = 0.005, so 0.02 is four of
    // them.
    EXPECT_NEAR(ones / 10000, chance, 0.02);
  }
}

TEST(Testbed, CountsOnlyTheBestArmsOptimal) {
  bandits::Stream stream(6);
  bandits::Testbed testbed({.arms = 7}, stream);
  const auto& values = testbed.trueValues();
  // Every arm equal to the maximum counts as optimal, ties included, and no other arm does.
  for (std::size_t arm = 0; arm < values.size(); ++arm)
    EXPECT_EQ(testbed.optimal(arm), values[arm] == *std::max_element(values.begin(), values.end()));
}

// Neighbouring seeds and runs get streams of different seeds.
TEST(RunSeed, TellsSeedsAndRunsApart) {
  std::set<std::uint32_t> seeds;
  // 20 seeds × 500 runs = 10000 pairs; the set holds 10000 only if no two pairs share a seed.
  for (std::uint32_t seed = 0; seed < 20; ++seed)
    for (std::uint64_t run = 0; run < 500; ++run) seeds.insert(bandits::runSeed(seed, run));
  EXPECT_EQ(seeds.size(), 20u * 500u);
}

}  // namespace
