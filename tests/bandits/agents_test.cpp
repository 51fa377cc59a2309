/*
 * Tests for the bandit agents: greedy tie-breaking, the two ways epsilon-greedy updates its
 * estimates, each agent settling on a paying arm, UCB trying every arm first, and the gradient
 * bandit's baseline. Each test seeds its own Stream, so its draws are the same on every run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "mdplab/bandits/epsilonGreedy.hpp"
#include "mdplab/bandits/gradientBandit.hpp"
#include "mdplab/bandits/greedyChoice.hpp"
#include "mdplab/bandits/thompsonSampling.hpp"
#include "mdplab/bandits/upperConfidenceBound.hpp"

namespace bandits = mdplab::bandits;

namespace {

// Tied arms are chosen alike often; arms below the top never.
TEST(GreedyChoice, BreaksTiesUniformly) {
  bandits::Stream stream(1);
  const std::vector<double> values{0.5, 2.0, -1.0, 2.0, 2.0, 1.9};
  std::vector<int> chosen(values.size(), 0);
  const int draws = 30000;
  for (int i = 0; i < draws; ++i) ++chosen[bandits::greedyArm(values, stream)];
  for (std::size_t arm : {0u, 2u, 5u}) EXPECT_EQ(chosen[arm], 0);
  // Each tied arm is drawn with probability 1/3, so its count has standard deviation sqrt(30000 *
  // 1/3 * 2/3), about 82, and the bound allows four of those, about 327, around 10000.
  for (std::size_t arm : {1u, 3u, 4u}) EXPECT_NEAR(chosen[arm], draws / 3.0, 4 * std::sqrt(draws * 2.0 / 9));
}

TEST(EpsilonGreedy, EstimatesBySampleAveragesOrAConstantStep) {
  const std::vector<double> rewards{1.0, 3.0, 8.0};
  bandits::EpsilonGreedy averages({.epsilon = 0, .initial = 10.0}, 2);
  bandits::EpsilonGreedy constant({.epsilon = 0, .alpha = 0.5, .initial = 10.0}, 2);
  for (double reward : rewards) {
    averages.learn(1, reward);
    constant.learn(1, reward);
  }
  EXPECT_DOUBLE_EQ(averages.estimates()[1], 4.0) << "the initial estimate is forgotten at the first pull";
  // With step 0.5 each pull moves halfway to the reward: 10 goes to 5.5, then 4.25, then 6.125,
  // which is the nested expression written out.
  EXPECT_DOUBLE_EQ(constant.estimates()[1], ((10.0 * 0.5 + 0.5) * 0.5 + 1.5) * 0.5 + 4.0);
  // Arm 0 is never learned, so it keeps its initial estimate.
  EXPECT_DOUBLE_EQ(averages.estimates()[0], 10.0);
}

// Each agent, told the same arm pays well and the others poorly, comes to
// choose it; UCB tries every arm once first.
template <class Agent, class Settings>
double shareOfTheGoodArm(const Settings& settings) {
  bandits::Stream stream(9);
  Agent agent(settings, 4);
  int good = 0;
  for (int step = 0; step < 2000; ++step) {
    const std::size_t arm = agent.choose(stream);
    agent.learn(arm, arm == 2 ? 1.0 : 0.0);
    // Only the last 1000 of the 2000 steps are counted, so early exploration does not lower the
    // share.
    good += step >= 1000 && arm == 2;
  }
  return good / 1000.0;
}

TEST(Agents, ComeToChooseTheArmThatPays) {
  EXPECT_GT((shareOfTheGoodArm<bandits::EpsilonGreedy>(bandits::EpsilonGreedySettings{.epsilon = 0.1})), 0.9);
  EXPECT_GT((shareOfTheGoodArm<bandits::UpperConfidenceBound>(bandits::UcbSettings{.c = 0.5})), 0.9);
  EXPECT_GT((shareOfTheGoodArm<bandits::GradientBandit>(bandits::GradientSettings{.alpha = 0.1})), 0.9);
  EXPECT_GT((shareOfTheGoodArm<bandits::ThompsonGaussian>(bandits::ThompsonGaussianSettings{})), 0.9);
  EXPECT_GT((shareOfTheGoodArm<bandits::ThompsonBernoulli>(bandits::ThompsonBernoulliSettings{})), 0.9);
}

TEST(UpperConfidenceBound, TriesEveryArmBeforeAnyAgain) {
  bandits::Stream stream(4);
  // With c at 0 there is no confidence bonus, so only trying untried arms first can spread the six
  // choices over all six arms. Sorting makes their order irrelevant.
  bandits::UpperConfidenceBound agent({.c = 0.0}, 6);
  std::vector<std::size_t> first;
  for (int step = 0; step < 6; ++step) {
    first.push_back(agent.choose(stream));
    agent.learn(first.back(), 100.0);
  }
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

// Without the baseline, rewards all above zero raise whichever arm was
// chosen; with it, a reward below the average lowers its arm.
TEST(GradientBandit, CountsRewardsAgainstTheBaseline) {
  struct Case {
    bool baseline;
    bool lowered;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.baseline ? "with the baseline" : "without");
    bandits::Stream stream(2);
    bandits::GradientBandit agent({.alpha = 0.5, .baseline = c.baseline}, 2);
    // The chosen arms are discarded, because each learn call names its arm directly.
    agent.choose(stream);
    agent.learn(0, 10.0);
    agent.choose(stream);
    agent.learn(1, 10.0);
    agent.choose(stream);
    agent.learn(1, 4.0);  // below the average 10 so far
    int chosen = 0;
    for (int i = 0; i < 4000; ++i) chosen += agent.choose(stream) == 1;
    // With two arms, fewer than 2000 of 4000 choices means arm 1 has fallen below even odds.
    EXPECT_EQ(chosen < 2000, c.lowered) << chosen << " of 4000 on the arm last paid 4";
  }
}

}  // namespace
