/*
 * Checks that GridDynamics, which numbers states and actions, steps exactly as the Tilescape MDP
 * and its SamplingTables do on every built-in layout. It also checks that batchValueIteration over
 * it plans exactly as ValueIterationAgent does. Numbered builds the numbering both tests share:
 * states in getStates order, each state's cell, and each cell's state or -1. GridDynamics is built
 * from those arrays after noise and living reward are set, and every answer it gives is compared
 * with the MDP's own queries.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/agents/valueIterationAgents.hpp"
#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/gridworld/batchValueIteration.hpp"
#include "mdplab/gridworld/gridDynamics.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/samplingTables.hpp"

using namespace mdplab::gridworld;

namespace {

// A layout's states by number, in the MDP's order, with the arrays
// GridDynamics reads: each state's cell, each cell's state.
struct Numbered {
  // Cells are numbered column by column as x * height + y; with height 3, a state at (2, 1) gets
  // cell 7 and indices[7] holds its state number.
  explicit Numbered(std::shared_ptr<Tilescape> tilescape) : mdp(std::move(tilescape)), states(mdp->getStates()) {
    const auto height = static_cast<std::uint32_t>(mdp->grid().height);
    indices.assign(static_cast<std::size_t>(mdp->grid().width) * height, -1);
    // State 0 is not placed from its coordinates: it takes cell 0 and leaves indices unwritten, so
    // only states from 1 on are found by cell.
    cells.push_back(0);
    for (std::size_t s = 1; s < states.size(); ++s) {
      cells.push_back(static_cast<std::uint32_t>(states[s].x) * height + static_cast<std::uint32_t>(states[s].y));
      indices[cells.back()] = static_cast<int>(s);
    }
  }
  // The action's number: the moves in the MDP's order, then exit.
  static int numberOf(const mdplab::core::Action& action) {
    const mdplab::core::ActionList& moves = moveActions();
    for (std::size_t a = 0; a < moves.size(); ++a)
      if (moves[a] == action) return static_cast<int>(a);
    // Any action that is not one of the moves, such as exit, takes the last number, kActions - 1.
    return GridDynamics::kActions - 1;
  }

  std::shared_ptr<Tilescape> mdp;
  std::vector<State> states;
  std::vector<std::uint32_t> cells;
  std::vector<int> indices;
};

// The inverse of numberOf: numbers below kActions - 1 index the moves, and the last number gives
// the first exit action.
const mdplab::core::Action& actionNumbered(int a) {
  return a < GridDynamics::kActions - 1 ? moveActions()[static_cast<std::size_t>(a)] : exitActions()[0];
}

}  // namespace

// Every state and action of every layout, at several noises and living
// rewards: the numbered outcomes are the MDP's own list, the reward its own,
// and a step draws as the sampling tables sample; an action not offered
// draws nothing and stays, paying the living reward.
TEST(GridDynamics, StepsAsTheMdpAndItsSamplingTables) {
  for (const std::string& name : layoutNames()) {
    for (double noise : {0.0, 0.2, 1.0}) {
      for (double living : {0.0, -0.04}) {
        SCOPED_TRACE(name + " noise " + std::to_string(noise) + " living " + std::to_string(living));
        Numbered world(makeLayout(name));
        world.mdp->setNoise(noise);
        world.mdp->setLivingReward(living);
        const GridDynamics dynamics(*world.mdp, world.cells, world.indices);
        const SamplingTables tables(world.mdp);
        ASSERT_EQ(dynamics.stateCount(), static_cast<int>(world.states.size()));
        // One generator with a fixed seed runs through all states and actions, so every draw
        // continues from the previous one and the run repeats exactly.
        mdplab::core::MersenneTwister generator(7);
        for (int s = 0; s < dynamics.stateCount(); ++s) {
          const State& state = world.states[static_cast<std::size_t>(s)];
          const mdplab::core::ActionList& legal = world.mdp->getPossibleActions(state);
          EXPECT_EQ(dynamics.ends(s), legal.empty());
          for (std::size_t place = 0; place < legal.size(); ++place)
            EXPECT_EQ(dynamics.actionAt(s, static_cast<int>(place)), Numbered::numberOf(legal[place]));
          // A place of -1 must come back as -1 rather than index the legal list.
          EXPECT_EQ(dynamics.actionAt(s, -1), -1);
          for (int a = 0; a < GridDynamics::kActions; ++a) {
            const mdplab::core::Action& action = actionNumbered(a);
            bool offered = false;
            for (const auto& l : legal) offered = offered || l == action;
            ASSERT_EQ(dynamics.offers(s, a), offered) << s << " " << action;
            if (dynamics.ends(s)) continue;
            if (!offered) {
              // The copy checks that stepping with an action not offered consumes no random
              // numbers.
              const mdplab::core::MersenneTwister before = generator;
              const GridDynamics::Outcome stay = dynamics.step(s, a, generator);
              EXPECT_EQ(stay.state, s);
              EXPECT_EQ(stay.reward, living);
              EXPECT_FALSE(stay.terminal);
              EXPECT_TRUE(generator == before);
              continue;
            }
            const auto outcomes = world.mdp->getTransitionStatesAndProbs(state, action);
            ASSERT_EQ(dynamics.outcomeCount(s, a), static_cast<int>(outcomes.size()));
            for (int k = 0; k < dynamics.outcomeCount(s, a); ++k) {
              EXPECT_EQ(world.states[static_cast<std::size_t>(dynamics.outcomeState(s, a, k))],
                        outcomes[static_cast<std::size_t>(k)].first);
              EXPECT_EQ(dynamics.outcomeProbability(s, a, k), outcomes[static_cast<std::size_t>(k)].second);
              // The reward is looked up by state alone, so it must equal the MDP's reward for
              // every outcome of every offered action.
              EXPECT_EQ(dynamics.reward(s),
                        world.mdp->getReward(state, action, outcomes[static_cast<std::size_t>(k)].first).value());
            }
            for (int draw = 0; draw < 8; ++draw) {
              // The copy hands tables.sample the same uniform that step is about to take from the
              // generator. Both sides see one draw, and only the real generator advances to the
              // next iteration.
              mdplab::core::MersenneTwister copy = generator;
              const auto [next, reward] = tables.sample(state, action, mdplab::core::uniformFrom(copy));
              const GridDynamics::Outcome step = dynamics.step(s, a, generator);
              EXPECT_EQ(world.states[static_cast<std::size_t>(step.state)], next);
              EXPECT_EQ(step.reward, reward.value());
              EXPECT_EQ(step.terminal, next.terminal);
            }
          }
        }
      }
    }
  }
}

// Batch value iteration by state index plans the batch agent's very values
// and greedy actions, to a tolerance as well, and reports as it does.
TEST(BatchValueIteration, PlansAsTheBatchAgent) {
  using Agent = mdplab::agents::ValueIterationAgent<State>;
  for (const std::string& name : layoutNames()) {
    Numbered world(makeLayout(name));
    world.mdp->setLivingReward(-0.1);
    const GridDynamics dynamics(*world.mdp, world.cells, world.indices);
    for (const auto& [sweeps, tolerance] : std::vector<std::pair<int, std::optional<double>>>{
             {0, std::nullopt}, {1, std::nullopt}, {9, std::nullopt}, {500, 1e-4}}) {
      SCOPED_TRACE(name + " sweeps " + std::to_string(sweeps));
      const BatchValues plan = batchValueIteration(dynamics, 0.9, sweeps, {.tolerance = tolerance});
      Agent agent(world.mdp, 0.9, sweeps, {.tolerance = tolerance});
      for (std::size_t s = 0; s < world.states.size(); ++s) {
        const State& state = world.states[s];
        // Comparing the bits demands identical doubles: any difference in rounding or summation
        // order fails, and so does a zero of the other sign.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(plan.values[s]), std::bit_cast<std::uint64_t>(agent.getValue(state)));
        const auto action = agent.getPolicy(state);
        // A state with no policy, one that offers no action, must be planned as -1.
        EXPECT_EQ(plan.policy[s], action ? Numbered::numberOf(*action) : -1) << state;
      }
      EXPECT_EQ(plan.report.iterations, agent.report().iterations);
      // The agent's backup count is read from its backups field, not from its report.
      EXPECT_EQ(plan.report.backups, agent.backups);
      EXPECT_EQ(plan.report.residual, agent.report().residual);
      EXPECT_EQ(plan.report.converged, agent.report().converged);
    }
  }
}
