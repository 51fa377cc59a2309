// The rtdp agent: the solver's values for the states it visited, the bound
// it started from for the others, and a backup of each state it acts in.
#include <gtest/gtest.h>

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
    // Every state it never looked at reads the bound it started from.
    for (const State& state : grid->getStates()) {
      if (agent.values.contains(state)) continue;
      EXPECT_EQ(agent.getValue(state), grid->getPossibleActions(state).empty() ? 0.0 : agent.bound);
    }
  }
}

TEST(RtdpAgent, BacksUpEachStateItActsIn) {
  const auto grid = mdplab::gridworld::getBookGrid();
  mdplab::core::MersenneTwister generator(3);
  mdplab::agents::RtdpAgent<State> agent(grid, 0.9, 0, {}, &generator);
  const State start = grid->getStartState();
  EXPECT_DOUBLE_EQ(agent.getValue(start), 10.0);  // the largest reward 1 over 1 - 0.9: nothing planned yet
  const double north = agent.getQValue(start, "north");
  EXPECT_DOUBLE_EQ(north, 9.0);  // the bound one step further away, as every action's
  EXPECT_EQ(agent.getAction(start), "north");
  EXPECT_EQ(agent.getValue(start), north);
  EXPECT_EQ(agent.backups, 1u);
}
