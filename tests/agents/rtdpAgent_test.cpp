// The rtdp agent: the solver's values for the states it visited, where
// they started for the others, and a backup of each state it acts in.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "mdplab/agents/rtdpAgent.hpp"
#include "mdplab/agents/valueIterationAgents.hpp"
#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/gridworld/layouts.hpp"

using mdplab::gridworld::State;

TEST(RtdpAgent, SolvedItActsAsValueIterationFromTheStart) {
  for (const char* name : {"BookGrid", "MazeGrid", "CliffGrid"}) {
    SCOPED_TRACE(name);
    const auto grid = mdplab::gridworld::makeLayout(name);
    mdplab::core::MersenneTwister generator(3);
    mdplab::agents::RtdpAgent<State> agent(grid, 0.9, 100000, {.labelled = true, .tolerance = 1e-9}, &generator);
    mdplab::agents::ValueIterationAgent<State> optimum(grid, 0.9, 100000, {.tolerance = 1e-12});
    const State start = grid->getStartState();
    EXPECT_TRUE(agent.report().converged);
    EXPECT_NEAR(agent.getValue(start), optimum.getValue(start), 1e-8);
    EXPECT_EQ(agent.getPolicy(start), optimum.getPolicy(start));
    EXPECT_EQ(agent.values.size(), agent.visited);
    // Every state it never looked at reads where it started, above the optimum.
    for (const State& state : grid->getStates()) {
      if (agent.values.contains(state)) continue;
      EXPECT_EQ(agent.getValue(state), agent.startValues.get(state));
      EXPECT_GE(agent.getValue(state), optimum.getValue(state));
    }
  }
}

TEST(RtdpAgent, BacksUpEachStateItActsIn) {
  const auto grid = mdplab::gridworld::getBookGrid();
  mdplab::core::MersenneTwister generator(3);
  mdplab::agents::RtdpAgent<State> agent(grid, 0.9, 0, {}, &generator);
  const State start = grid->getStartState();
  // The exit's reward 1, five steps away: nothing planned yet.
  EXPECT_DOUBLE_EQ(agent.getValue(start), 0.9 * 0.9 * 0.9 * 0.9 * 0.9);
  double best = -1.0;
  for (const auto& action : grid->getPossibleActions(start)) best = std::max(best, agent.getQValue(start, action));
  EXPECT_LT(best, agent.getValue(start));
  EXPECT_TRUE(agent.getAction(start));
  EXPECT_EQ(agent.getValue(start), best);
  EXPECT_EQ(agent.backups, 1u);
}
