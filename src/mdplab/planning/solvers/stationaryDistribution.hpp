#pragma once
// The long-run share of time a policy's chain spends in each state, as
// reached from the model's start state.
#include <cstdint>
#include <vector>

#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

// policy: per state an action it offers, -1 for a terminal state (which the
// chain then never leaves). The chain is taken on the states the start state
// reaches; it must have one closed class there (otherwise where it ends
// depends on chance, and std::invalid_argument says so). Returns per state
// its probability in that class's stationary distribution, 0 for the
// transient states and those the start does not reach; found by a sparse
// LU solve of pi (I - P) = 0 with the probabilities summing to 1.
std::vector<double> stationaryDistribution(const TabularMdp& model, const std::vector<std::int32_t>& policy);

}  // namespace mdplab::planning
