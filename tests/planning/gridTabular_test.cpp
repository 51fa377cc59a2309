// The grid world as a tabular model: value iteration on it gives the bits of
// the value iteration agent, and every solver the agent's converged values.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mdplab/agents/valueIterationAgents.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/planning/solvers/linearProgramming.hpp"
#include "mdplab/planning/solvers/modifiedPolicyIteration.hpp"
#include "mdplab/planning/solvers/policyIteration.hpp"
#include "mdplab/planning/solvers/valueIteration.hpp"
#include "mdplab/planning/tabularFromMdp.hpp"

namespace planning = mdplab::planning;
using mdplab::agents::ValueIterationAgent;
using mdplab::gridworld::State;

namespace {

const char* const kLayouts[] = {"BookGrid", "BridgeGrid", "CliffGrid", "CliffGrid2", "DiscountGrid", "MazeGrid"};

std::shared_ptr<mdplab::gridworld::Tilescape> layout(const std::string& name, double noise, double living) {
  auto mdp = mdplab::gridworld::makeLayout(name);
  mdp->setNoise(noise);
  mdp->setLivingReward(living);
  return mdp;
}

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(GridTabular, NumbersStatesAndActionsAsTheGridDoes) {
  const auto mdp = layout("BookGrid", 0.2, 0.0);
  const planning::TabularMdp model = planning::tabularFromMdp(*mdp, {"north", "west", "south", "east", "exit"});
  const auto states = mdp->getStates();
  ASSERT_EQ(model.states(), states.size());
  EXPECT_EQ(states[model.start()], mdp->getStartState());
  for (std::size_t s = 0; s < states.size(); ++s) {
    const auto& legal = mdp->getPossibleActions(states[s]);
    EXPECT_EQ(model.isTerminal(s), legal.empty()) << states[s];
    EXPECT_EQ(model.offers(s, 4), !legal.empty() && legal.front() == "exit") << states[s];
  }
}

TEST(GridTabular, ValueIterationGivesTheAgentsBitsOnEveryLayout) {
  for (const char* name : kLayouts) {
    for (const auto& [iterations, tolerance, threads] :
         {std::tuple{7, std::optional<double>{}, 1}, std::tuple{500, std::optional<double>{1e-9}, 1},
          std::tuple{60, std::optional<double>{}, 3}}) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(iterations) + " sweeps, " + std::to_string(threads) +
                   " threads");
      const auto mdp = layout(name, 0.2, -0.03);
      const ValueIterationAgent<State> agent(mdp, 0.9, iterations, {.tolerance = tolerance, .threads = threads});
      const planning::TabularMdp model = planning::tabularFromMdp(*mdp);
      const planning::Solution solution = planning::valueIteration(
          model, 0.9, {.sweeps = iterations, .tolerance = tolerance, .threads = threads});
      EXPECT_EQ(solution.report.iterations, agent.report().iterations);
      EXPECT_EQ(bits(solution.report.residual), bits(agent.report().residual));
      const auto states = mdp->getStates();
      for (std::size_t s = 0; s < states.size(); ++s)
        EXPECT_EQ(bits(solution.values[s]), bits(agent.values.get(states[s]))) << states[s];
    }
  }
}

TEST(GridTabular, EverySolverFindsTheAgentsConvergedValues) {
  for (const char* name : kLayouts) {
    SCOPED_TRACE(name);
    const auto mdp = layout(name, 0.2, -0.05);
    const ValueIterationAgent<State> agent(mdp, 0.9, 100000, {.tolerance = 1e-13});
    const planning::TabularMdp model = planning::tabularFromMdp(*mdp);
    const auto states = mdp->getStates();
    std::vector<std::pair<std::string, planning::Solution>> solutions = {
        {"Gauss-Seidel", planning::gaussSeidelValueIteration(model, 0.9, {.sweeps = 100000, .tolerance = 1e-13})},
        {"policy iteration", planning::policyIteration(model, 0.9)},
        {"modified policy iteration", planning::modifiedPolicyIteration(model, 0.9, {.tolerance = 1e-13})},
    };
    if (planning::linearProgrammingAvailable())
      solutions.emplace_back("linear programming", planning::linearProgramming(model, 0.9));
    for (const auto& [solver, solution] : solutions)
      for (std::size_t s = 0; s < states.size(); ++s)
        EXPECT_NEAR(solution.values[s], agent.values.get(states[s]), 1e-10) << solver << ", " << states[s];
  }
}

}  // namespace
