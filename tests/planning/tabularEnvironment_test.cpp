/*
 * Drives `TabularEnvironment` over a three-state model with one random fork. The tests check that
 * actions are named by their decimal numbers and only where offered. They also check that `step`
 * draws the next state from the generator handed to the constructor, leaving the process-wide one
 * untouched, and pays the pair's expected reward. Further, equal seeds must replay equal steps,
 * and an unoffered action must be refused with a message naming action and state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/planning/tabularEnvironment.hpp"
#include "smallModels.hpp"

using mdplab::planning::TabularEnvironment;
using mdplab::planning::TabularMdp;

namespace {

// Three states: from 0, action 0 reaches 1 with 0.25 and 2 with 0.75
// (paying 2), action 1 stays (paying -1); state 1 offers only action 1,
// back to 0; state 2 offers nothing.
std::shared_ptr<const TabularMdp> forked() {
  // Rewards are S × A: r(0,0) = 2, r(0,1) = -1, r(1,1) = 5, and state 2 has zeros. Action 0 of
  // state 1 and both actions of state 2 keep all-zero rows, so they are not offered.
  DenseModel m{3, 2, std::vector<double>(18, 0.0), {2.0, -1.0, 0.0, 5.0, 0.0, 0.0}};
  m.at(0, 0, 1) = 0.25;
  m.at(0, 0, 2) = 0.75;
  m.at(1, 0, 0) = 1.0;
  m.at(1, 1, 0) = 1.0;
  return std::make_shared<TabularMdp>(m.tabular());
}

TEST(TabularEnvironment, OffersTheActionsOfEachStateByTheirNumbers) {
  const TabularEnvironment environment(forked());
  EXPECT_EQ(environment.getPossibleActions(0), (mdplab::core::ActionList{"0", "1"}));
  EXPECT_EQ(environment.getPossibleActions(1), (mdplab::core::ActionList{"1"}));
  EXPECT_TRUE(environment.getPossibleActions(2).empty());
  EXPECT_EQ(environment.actionNumber("1"), 1u);
  // The refused names are out of range, negative, not a number, with a trailing space, and empty.
  for (const std::string name : {"2", "-1", "x", "1 ", ""})
    EXPECT_THROW(environment.actionNumber(name), std::invalid_argument) << name;
}

TEST(TabularEnvironment, StepsSampleTheRowWithItsGeneratorAndPayTheExpectedReward) {
  mdplab::core::MersenneTwister generator(17);
  TabularEnvironment environment(forked(), generator);
  // A copy of the process-wide generator, compared at the end to show that stepping drew nothing
  // from it.
  const mdplab::core::MersenneTwister process = mdplab::core::generator();
  int reachedOne = 0;
  const int trials = 4000;
  for (int i = 0; i < trials; ++i) {
    environment.reset();
    const auto [next, reward] = environment.step(0);
    EXPECT_EQ(reward, 2.0);
    ASSERT_TRUE(next == 1 || next == 2);
    reachedOne += next == 1;
    if (next == 2) {
      EXPECT_TRUE(environment.isTerminal());
    } else {
      EXPECT_EQ(environment.doAction("1").first, 0);  // back to the start
    }
  }
  // Over 4000 trials, the share reaching state 1 must be within 0.03 of its probability 0.25.
  EXPECT_NEAR(reachedOne / static_cast<double>(trials), 0.25, 0.03);
  EXPECT_TRUE(process == mdplab::core::generator());  // not drawn from
}

TEST(TabularEnvironment, TheSameWordsReplayTheSameSteps) {
  auto stepsOfSeed23 = [] {
    mdplab::core::MersenneTwister generator(23);
    TabularEnvironment environment(forked(), generator);
    std::vector<int> reached;
    for (int i = 0; i < 50; ++i) {
      environment.reset();
      reached.push_back(environment.step(0).first);
    }
    return reached;
  };
  const std::vector<int> first = stepsOfSeed23();
  EXPECT_EQ(stepsOfSeed23(), first);
  // Both outcomes occur in the 50 draws, so the replay comparison is not passed by a constant
  // sequence.
  EXPECT_NE(std::count(first.begin(), first.end(), 1), 0);
  EXPECT_NE(std::count(first.begin(), first.end(), 2), 0);
}

TEST(TabularEnvironment, RefusesAnActionTheStateDoesNotOffer) {
  mdplab::core::MersenneTwister generator(1);
  TabularEnvironment environment(forked(), generator);
  environment.reset();
  (void)environment.step(1);
  ASSERT_EQ(environment.getCurrentState(), 0);
  environment.reset();
  while (environment.step(0).first != 1) environment.reset();
  try {
    environment.step(0);
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "action 0 is not offered in state 1");
  }
}

}  // namespace
