#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/samplingTables.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"
#include "seeded.hpp"

using namespace mdplab::gridworld;

namespace {

// Draws that probe every outcome: each running sum of the MDP's list, the
// doubles either side of it, and points spread over [0, 1).
std::vector<double> drawsFor(const std::vector<Tilescape::Transition>& outcomes) {
  std::vector<double> draws{0.0, 0.25, 0.5, 0.75, std::nextafter(1.0, 0.0)};
  double sum = 0.0;
  for (const auto& outcome : outcomes) {
    sum += outcome.second;
    for (double d : {std::nextafter(sum, 0.0), sum, std::nextafter(sum, 2.0)})
      if (d >= 0.0 && d < 1.0) draws.push_back(d);
  }
  return draws;
}

}  // namespace

// Every state, action and draw of every layout, at several noises and living
// rewards: the compiled step is the MDP's own outcome list walked with a
// running sum, the reward the MDP's own (its kind included).
TEST(SamplingTables, SamplesAsTheMdpsTransitionsAndRewards) {
  for (const std::string& name : layoutNames()) {
    for (double noise : {0.0, 0.2, 0.35, 1.0}) {
      for (double living : {0.0, -0.04}) {
        const auto mdp = makeLayout(name);
        mdp->setNoise(noise);
        mdp->setLivingReward(living);
        const SamplingTables compiled(mdp);
        for (const State& state : mdp->getStates()) {
          EXPECT_EQ(&compiled.actionsAt(compiled.indexOf(state)), &mdp->getPossibleActions(state));
          for (const Action& action : mdp->getPossibleActions(state)) {
            const auto outcomes = mdp->getTransitionStatesAndProbs(state, action);
            for (double draw : drawsFor(outcomes)) {
              double sum = 0.0;
              std::size_t i = 0;
              while (!(draw < (sum += outcomes[i].second))) ++i;
              const auto [next, reward] = compiled.sample(state, action, draw);
              const auto expected = mdp->getReward(state, action, outcomes[i].first);
              ASSERT_EQ(next, outcomes[i].first) << name << " noise " << noise << " " << state << " " << action
                                                 << " draw " << draw;
              ASSERT_EQ(reward, expected) << name << " " << state << " " << action;
            }
          }
        }
      }
    }
  }
}

TEST(SamplingTables, RefusesWhatTheMdpRefuses) {
  const auto mdp = getBookGrid();
  const SamplingTables compiled(mdp);
  EXPECT_THROW(compiled.sample(State::cell(40, 40), "north", 0.5), std::out_of_range);
  EXPECT_THROW(compiled.sample(State::cell(-1, 0), "north", 0.5), std::out_of_range);
  EXPECT_THROW(compiled.sample(State::cell(3, 2), "north", 0.5), std::runtime_error);
  EXPECT_THROW(compiled.sample(TERMINAL_STATE, "exit", 0.5), std::runtime_error);
}

// The environment steps by the MDP as it is now: a noise or living reward
// set after it was made, or another MDP put in its place.
TEST(Environment, StepsByTheMdpAsItIsNow) {
  Seeded seed;
  const auto book = getBookGrid();
  book->setNoise(0.0);
  TilescapeEnvironment environment(book);
  for (int i = 0; i < 20; ++i) {
    environment.reset();
    EXPECT_EQ(environment.doAction("east").first, State::cell(1, 0));
  }
  book->setNoise(1.0);  // east only ever slips north or south: (0, 1) or a bump against the edge
  book->setLivingReward(-0.5);
  for (int i = 0; i < 20; ++i) {
    environment.reset();
    const auto [next, reward] = environment.doAction("east");
    EXPECT_NE(next, State::cell(1, 0));
    EXPECT_EQ(reward.toString(), "-0.5");
  }
  const auto bridge = getBridgeGrid();
  bridge->setNoise(0.0);
  environment.tilescape = bridge;
  environment.reset();
  EXPECT_EQ(environment.doAction("west").first, State::cell(0, 1));
  EXPECT_EQ(environment.doAction("exit").second.toString(), "1");
}
