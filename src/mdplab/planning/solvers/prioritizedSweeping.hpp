#pragma once
// Prioritized sweeping on a tabular model, as the grid world's agent does
// it: every non-terminal state queued by how far its value is from its
// backup; each update pops the most urgent state, backs it up in place and
// re-queues those of its predecessors whose own backup would now move them
// by more than theta. Stops when the queue runs empty (converged) or after
// `updates` pops.
#include <cstdint>
#include <functional>
#include <vector>

#include "mdplab/planning/convergence.hpp"
#include "mdplab/planning/solvers/solution.hpp"
#include "mdplab/planning/solvers/valueIterationArguments.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

// The updates on the values v in place, from what they hold, as the value
// iteration agent makes them: the report counts pops (a terminal state's
// pop backs up nothing) and the backups made, its residual the last
// update's change; converged when the queue ran empty. stopAfter, if any,
// is asked after every pop but the last; order, if given, gets the states
// in the order of their first update.
PlanningReport prioritizedTurns(const TabularMdp& model, double discount, std::vector<double>& v, long long updates,
                                double theta, const std::function<bool(const PlanningReport&)>& stopAfter = {},
                                std::vector<std::uint32_t>* order = nullptr);

// From 0. report.iterations: pops; report.residual: max |TV - V| of the values
// returned, converged when at most theta.
Solution prioritizedSweeping(const TabularMdp& model, double discount, long long updates,
                             double theta = kDefaultTheta, const std::function<bool(const PlanningReport&)>& stopAfter = {});

}  // namespace mdplab::planning
