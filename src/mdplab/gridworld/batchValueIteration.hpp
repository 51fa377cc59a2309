#pragma once
// Batch value iteration on a grid world by state index: the agents'
// layer's batch values by index on the grid's own model, the actions
// numbered as GridDynamics numbers them.
#include "mdplab/agents/valueIterationPlanning.hpp"
#include "mdplab/gridworld/gridDynamics.hpp"
#include "mdplab/planning/convergence.hpp"

namespace mdplab::gridworld {

// Values and GridDynamics' action numbers by state index.
using BatchValues = agents::IndexedValues;

// The grid's actions in GridDynamics' numbering: the moves, then the exit.
const ActionList& gridActions();

// `sweeps` sweeps (fewer to options.tolerance, or as options.stopAfter says)
// from all values 0.
BatchValues batchValueIteration(const GridDynamics& dynamics, double discount, int sweeps,
                                const planning::ValueIterationOptions& options);

}  // namespace mdplab::gridworld
