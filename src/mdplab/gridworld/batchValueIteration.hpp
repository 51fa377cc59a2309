#pragma once
// Batch value iteration on a grid world straight on the compiled model's
// array of values, in the states' index order: the very sweeps of the batch
// agent, without writing the values into a table by state and reading them
// back, which for millions of states costs more than the sweeps.
#include <vector>

#include "mdplab/gridworld/gridDynamics.hpp"
#include "mdplab/planning/convergence.hpp"

namespace mdplab::gridworld {

struct BatchValues {
  std::vector<double> values;  // by state index
  // By state index, GridDynamics' action number of the batch agent's greedy
  // action on the values (the first largest Q-value); -1 where none is offered.
  std::vector<int> policy;
  planning::PlanningReport report;
};

// `sweeps` sweeps (fewer to options.tolerance, or as options.stopAfter says)
// from all values 0. The arrays are in huge pages: they are cheap to fill.
BatchValues batchValueIteration(const GridDynamics& dynamics, double discount, int sweeps,
                                const planning::ValueIterationOptions& options);

}  // namespace mdplab::gridworld
