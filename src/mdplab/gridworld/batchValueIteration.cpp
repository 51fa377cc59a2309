/*
 * Lists the grid's actions once and passes the grid's tilescape to the agents' batch value
 * iteration by index.
 */
#include "mdplab/gridworld/batchValueIteration.hpp"

namespace mdplab::gridworld {

const ActionList& gridActions() {
  // Built on the first call only, so every caller shares one list, the moves first and then the
  // exits.
  static const ActionList names = [] {
    ActionList all = moveActions();
    all.insert(all.end(), exitActions().begin(), exitActions().end());
    return all;
  }();
  return names;
}

BatchValues batchValueIteration(const GridDynamics& dynamics, double discount, int sweeps,
                                const planning::ValueIterationOptions& options) {
  return agents::batchValuesByIndex(dynamics.tilescape(), gridActions(), discount, sweeps, options);
}

}  // namespace mdplab::gridworld
