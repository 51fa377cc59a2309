// The grid world as a tabular model, its rows in either storage: value
// iteration on it gives the bits of the value iteration agent, every solver
// the agent's converged values, and both storages the same bits.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>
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
#include "mdplab/planning/compileMdp.hpp"
#include "mdplab/planning/solvers/finiteHorizon.hpp"
#include "mdplab/planning/solvers/prioritizedSweeping.hpp"
#include "mdplab/planning/tabularEnvironment.hpp"
#include "mdplab/core/random.hpp"

namespace planning = mdplab::planning;
using mdplab::agents::ValueIterationAgent;
using mdplab::gridworld::State;

namespace {

// The layouts that the per-layout tests loop over.
const char* const kLayouts[] = {"BookGrid", "BridgeGrid", "CliffGrid", "CliffGrid2", "DiscountGrid", "MazeGrid"};

// Builds the named layout with the given noise and living reward set before it is compiled.
std::shared_ptr<mdplab::gridworld::Tilescape> layout(const std::string& name, double noise, double living) {
  auto mdp = mdplab::gridworld::makeLayout(name);
  mdp->setNoise(noise);
  mdp->setLivingReward(living);
  return mdp;
}

// Compares doubles by their 64-bit patterns, so equality checks demand identical results, not
// merely close ones; 0.0 and -0.0, for instance, are equal as doubles but differ here.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

constexpr planning::RowStorage kStorages[] = {planning::RowStorage::sharedShapes, planning::RowStorage::matrices};

const char* nameOf(planning::RowStorage storage) {
  return storage == planning::RowStorage::sharedShapes ? "shared shapes" : "matrices";
}

// Compiles the grid into the chosen row storage with the given action names, an empty list leaving
// the naming to compileMdp, and keeps only the model.
planning::TabularMdp modelOf(const mdplab::gridworld::Tilescape& mdp, planning::RowStorage storage,
                             const mdplab::core::ActionList& actions = {}) {
  return planning::compileMdp(mdp, actions, storage, false).model;
}

TEST(GridTabular, NumbersStatesAndActionsAsTheGridDoes) {
  const auto mdp = layout("BookGrid", 0.2, 0.0);
  for (const planning::RowStorage storage : kStorages) {
    SCOPED_TRACE(nameOf(storage));
    // Names are given so that action 0 is north and action 4 is exit, which lets the loop below
    // check offers against the grid's first legal action.
    const planning::TabularMdp model = modelOf(*mdp, storage, {"north", "west", "south", "east", "exit"});
    const auto states = mdp->getStates();
    ASSERT_EQ(model.states(), states.size());
    ASSERT_EQ(model.actions(), 5u);
    EXPECT_EQ(model.sharesShapes(), storage == planning::RowStorage::sharedShapes);
    // Rows shared by shape are built for planning, which asks for no start.
    if (storage == planning::RowStorage::matrices) {
      // The start is checked only for matrices, because rows shared by shape are compiled without
      // one.
      EXPECT_EQ(states[model.start()], mdp->getStartState());
    }
    for (std::size_t s = 0; s < states.size(); ++s) {
      const auto& legal = mdp->getPossibleActions(states[s]);
      // A state is terminal exactly where the grid offers no action at all.
      EXPECT_EQ(model.isTerminal(s), legal.empty()) << states[s];
      EXPECT_EQ(model.offers(s, 4), !legal.empty() && legal.front() == "exit") << states[s];
      EXPECT_EQ(model.offers(s, 0), !legal.empty() && legal.front() == "north") << states[s];
    }
  }
}

// Actions named in another order than the grid's keep their numbers in
// both storages: the greedy action of every state is the same action.
TEST(GridTabular, GreedyActionsKeepTheNumbersGiven) {
  const auto mdp = layout("BridgeGrid", 0.2, -0.1);
  const mdplab::core::ActionList names = {"exit", "east", "south", "west", "north"};
  const planning::TabularMdp shared = modelOf(*mdp, planning::RowStorage::sharedShapes, names);
  const planning::TabularMdp matrices = modelOf(*mdp, planning::RowStorage::matrices, names);
  // The policy comes from the matrices; greedy on the shared rows must pick the same action number
  // in every state, which holds only if both storages number the actions alike.
  const planning::Solution solution = planning::valueIteration(matrices, 0.9, {.sweeps = 200});
  for (std::size_t s = 0; s < shared.states(); ++s) {
    EXPECT_EQ(shared.greedy(s, 0.9, solution.values.data()).action, solution.policy[s]) << s;
    EXPECT_EQ(shared.transitions(), matrices.transitions());
    for (std::size_t a = 0; a < names.size(); ++a) {
      ASSERT_EQ(shared.offers(s, a), matrices.offers(s, a)) << s << ", " << a;
      if (!shared.offers(s, a)) continue;
      // Q-values, rewards and outcome counts must match bit for bit wherever an action is offered.
      EXPECT_EQ(bits(shared.qValue(s, a, 0.9, solution.values.data())),
                bits(matrices.qValue(s, a, 0.9, solution.values.data())));
      EXPECT_EQ(bits(shared.reward(s, a)), bits(matrices.reward(s, a)));
      EXPECT_EQ(shared.outcomeCount(s, a), matrices.outcomeCount(s, a));
    }
  }
  // A name list without exit is refused with invalid_argument when the grid is compiled.
  EXPECT_THROW(modelOf(*mdp, planning::RowStorage::sharedShapes, {"north", "west", "south", "east"}),
               std::invalid_argument);
}

// Every solver gives the same bits on the grid's rows shared by shape as on
// its matrices, and the environment the same steps.
TEST(GridTabular, BothStoragesSolveToTheSameBits) {
  for (const char* name : kLayouts) {
    SCOPED_TRACE(name);
    const auto mdp = layout(name, 0.2, -0.05);
    const planning::TabularMdp shared = modelOf(*mdp, planning::RowStorage::sharedShapes);
    const planning::TabularMdp matrices = modelOf(*mdp, planning::RowStorage::matrices);
    using Solve = std::function<planning::Solution(const planning::TabularMdp&)>;
    // Each solver is run on both storages, and iterations, backups, residual, policy and every
    // value must agree exactly.
    const std::vector<std::pair<std::string, Solve>> solvers = {
        {"batch", [](const auto& m) { return planning::valueIteration(m, 0.9, {.sweeps = 40}); }},
        {"span", [](const auto& m) {
           return planning::valueIteration(m, 0.9, {.sweeps = 400, .tolerance = 1e-6, .stopping = planning::Stopping::span});
         }},
        {"Gauss-Seidel", [](const auto& m) { return planning::gaussSeidelValueIteration(m, 0.9, {.sweeps = 40}); }},
        {"cyclic", [](const auto& m) { return planning::cyclicValueIteration(m, 0.9, 1000, 1e-6); }},
        {"prioritized", [](const auto& m) { return planning::prioritizedSweeping(m, 0.9, 3000); }},
        {"policy iteration", [](const auto& m) { return planning::policyIteration(m, 0.9); }},
        {"modified policy iteration",
         [](const auto& m) { return planning::modifiedPolicyIteration(m, 0.9, {.tolerance = 1e-9}); }},
    };
    for (const auto& [solver, solve] : solvers) {
      SCOPED_TRACE(solver);
      const planning::Solution a = solve(shared), b = solve(matrices);
      EXPECT_EQ(a.policy, b.policy);
      EXPECT_EQ(a.report.iterations, b.report.iterations);
      EXPECT_EQ(a.report.backups, b.report.backups);
      EXPECT_EQ(bits(a.report.residual), bits(b.report.residual));
      ASSERT_EQ(a.values.size(), b.values.size());
      for (std::size_t s = 0; s < a.values.size(); ++s) EXPECT_EQ(bits(a.values[s]), bits(b.values[s])) << s;
    }
    // A six-step finite horizon must also give equal policies and values, and both storages the
    // same predecessor lists.
    const planning::FiniteHorizonSolution horizonA = planning::finiteHorizon(shared, 6, 0.9),
                                          horizonB = planning::finiteHorizon(matrices, 6, 0.9);
    EXPECT_EQ(horizonA.policy, horizonB.policy);
    EXPECT_EQ(horizonA.values, horizonB.values);
    EXPECT_EQ(shared.predecessors().list, matrices.predecessors().list);

    auto sharedModel = std::make_shared<const planning::TabularMdp>(modelOf(*mdp, planning::RowStorage::sharedShapes));
    auto matrixModel = std::make_shared<const planning::TabularMdp>(modelOf(*mdp, planning::RowStorage::matrices));
    // Two generators with the same seed 5 drive the two environments, so identical models must
    // take identical steps.
    mdplab::core::MersenneTwister first(5), second(5);
    planning::TabularEnvironment onShared(sharedModel, first), onMatrices(matrixModel, second);
    // Both start from the matrices' start, since the shared-shape model carries none.
    onShared.setCurrentState(static_cast<planning::TabularState>(matrixModel->start()));
    onMatrices.setCurrentState(static_cast<planning::TabularState>(matrixModel->start()));
    for (int step = 0; step < 200; ++step) {
      const auto& legal = onMatrices.getPossibleActions(onMatrices.getCurrentState());
      ASSERT_EQ(onShared.getPossibleActions(onShared.getCurrentState()), legal);
      // On a terminal state both environments restart together from the start.
      if (legal.empty()) {
        onShared.setCurrentState(static_cast<planning::TabularState>(matrixModel->start()));
        onMatrices.setCurrentState(static_cast<planning::TabularState>(matrixModel->start()));
        continue;
      }
      // Actions are picked in rotation by step: step 7 with 5 legal actions takes legal[7 % 5] =
      // legal[2], the same in both environments.
      const mdplab::core::Action& action = legal[static_cast<std::size_t>(step) % legal.size()];
      const std::pair<planning::TabularState, mdplab::core::Number> x = onShared.doAction(action);
      const std::pair<planning::TabularState, mdplab::core::Number> y = onMatrices.doAction(action);
      ASSERT_EQ(x.first, y.first);
      // Rewards are compared as bits, so sampling must match exactly, not just within a tolerance.
      ASSERT_EQ(bits(x.second.value()), bits(y.second.value()));
    }
  }
}

TEST(GridTabular, ValueIterationGivesTheAgentsBitsOnEveryLayout) {
  for (const char* name : kLayouts) {
    // Three runs of the agent: 7 sweeps with no tolerance on 1 thread, 500 sweeps with tolerance
    // 1e-9 on 1 thread, and 60 sweeps on 3 threads.
    for (const auto& [iterations, tolerance, threads] :
         {std::tuple{7, std::optional<double>{}, 1}, std::tuple{500, std::optional<double>{1e-9}, 1},
          std::tuple{60, std::optional<double>{}, 3}}) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(iterations) + " sweeps, " + std::to_string(threads) +
                   " threads");
      const auto mdp = layout(name, 0.2, -0.03);
      const ValueIterationAgent<State> agent(mdp, 0.9, iterations, {.tolerance = tolerance, .threads = threads});
      for (const planning::RowStorage storage : kStorages) {
        SCOPED_TRACE(nameOf(storage));
        // Value iteration gets the agent's sweeps, tolerance and threads with change stopping, and
        // must report the same iterations and residual bits and the same value bits in every
        // state.
        const planning::Solution solution = planning::valueIteration(
            modelOf(*mdp, storage), 0.9,
            {.sweeps = iterations, .tolerance = tolerance, .stopping = planning::Stopping::change, .threads = threads});
        EXPECT_EQ(solution.report.iterations, agent.report().iterations);
        EXPECT_EQ(bits(solution.report.residual), bits(agent.report().residual));
        const auto states = mdp->getStates();
        for (std::size_t s = 0; s < states.size(); ++s)
          EXPECT_EQ(bits(solution.values[s]), bits(agent.values.get(states[s]))) << states[s];
      }
    }
  }
}

TEST(GridTabular, EverySolverFindsTheAgentsConvergedValues) {
  for (const char* name : kLayouts) {
    SCOPED_TRACE(name);
    const auto mdp = layout(name, 0.2, -0.05);
    // The agent run for up to 100000 iterations with tolerance 1e-13 is the reference; each solver
    // below must agree with it within 1e-10.
    const ValueIterationAgent<State> agent(mdp, 0.9, 100000, {.tolerance = 1e-13});
    const planning::TabularMdp model = modelOf(*mdp, planning::RowStorage::matrices);
    const auto states = mdp->getStates();
    std::vector<std::pair<std::string, planning::Solution>> solutions = {
        {"Gauss-Seidel", planning::gaussSeidelValueIteration(model, 0.9, {.sweeps = 100000, .tolerance = 1e-13})},
        {"policy iteration", planning::policyIteration(model, 0.9)},
        {"modified policy iteration", planning::modifiedPolicyIteration(model, 0.9, {.tolerance = 1e-13})},
    };
    // Linear programming joins the solvers only when the build provides it.
    if (planning::linearProgrammingAvailable())
      solutions.emplace_back("linear programming", planning::linearProgramming(model, 0.9));
    for (const auto& [solver, solution] : solutions)
      for (std::size_t s = 0; s < states.size(); ++s)
        EXPECT_NEAR(solution.values[s], agent.values.get(states[s]), 1e-10) << solver << ", " << states[s];
  }
}

// A discount of 1e-300 beside rewards of 1e100: GLPK's scaling of the
// presolved program fails on the numbers (an error of GLPK's that would
// end the process); solved again unscaled, asked to stop or not, linear
// programming finds policy iteration's policy.
TEST(GridTabular, LinearProgrammingSolvesNumbersThatDefeatGlpksScaling) {
  if (!planning::linearProgrammingAvailable()) GTEST_SKIP() << "no GLPK in this build";
  using mdplab::gridworld::Cell;
  // A small two-row grid built cell by cell, with a living reward of 1e100 and a discount of
  // 1e-300 used below.
  auto mdp = std::make_shared<mdplab::gridworld::Tilescape>(
      std::vector<std::vector<Cell>>{{Cell(1), Cell(" "), Cell(0)}, {Cell(1), Cell(0), Cell("S")}});
  mdp->setNoise(0.1);
  mdp->setLivingReward(1e100);
  const planning::TabularMdp model = modelOf(*mdp, planning::RowStorage::matrices);
  const planning::Solution expected = planning::policyIteration(model, 1e-300);
  for (const bool stoppable : {false, true}) {
    SCOPED_TRACE(stoppable);
    planning::LinearProgrammingSettings settings;
    // The second pass installs a stopAfter callback that never asks to stop, so linear programming
    // runs with and without one.
    if (stoppable) settings.stopAfter = [](const planning::PlanningReport&) { return false; };
    const planning::Solution solution = planning::linearProgramming(model, 1e-300, settings);
    EXPECT_TRUE(solution.report.converged);
    EXPECT_EQ(solution.policy, expected.policy);
  }
}

}  // namespace
