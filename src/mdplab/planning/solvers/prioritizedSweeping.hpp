#pragma once
// Prioritized sweeping on a tabular model, as the grid world's agent does
// it: every non-terminal state queued by how far its value is from its
// backup; each update pops the most urgent state, backs it up in place and
// re-queues those of its predecessors whose own backup would now move them
// by more than theta. Stops when the queue runs empty (converged) or after
// `updates` pops.
#include "mdplab/planning/solvers/solution.hpp"
#include "mdplab/planning/solvers/valueIterationArguments.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

// report.iterations: pops; report.residual: max |TV - V| of the values
// returned, converged when at most theta.
Solution prioritizedSweeping(const TabularMdp& model, double discount, long long updates,
                             double theta = kDefaultTheta);

}  // namespace mdplab::planning
