#pragma once
// Modified policy iteration on a tabular model: from 0, a greedy sweep (the
// values backed up, the policy greedy under them, ties to the lowest
// action), then a fixed number of sweeps that follow that policy; stops
// once a greedy sweep meets the stopping rule (stopping.hpp: by default the
// span of its changes; or its largest change). To the span rule every
// greedy sweep moves the values to the middle of the bounds its changes put
// on the optimum: the guarantee holds for any values swept, and the
// policy's sweeps in place then start from the optimum's level, which
// spreads the values less. The policy's sweeps run in place, state after
// state (Gauss-Seidel), unless asked otherwise: they settle the values in
// fewer sweeps than sweeps that read only the last sweep's values.
#include <functional>

#include "mdplab/planning/convergence.hpp"

#include "mdplab/planning/solvers/solution.hpp"
#include "mdplab/planning/solvers/stopping.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

struct ModifiedPolicyIterationSettings {
  double tolerance = 1e-8;
  int evaluationSweeps = 20;       // policy sweeps after each greedy sweep
  long long improvements = 100000;  // the most greedy sweeps
  bool inPlace = true;              // false: each policy sweep from the last one's values (Jacobi)
  Stopping stopping = Stopping::span;
  // The threads sharing the greedy sweeps and the policy's sweeps that are
  // not in place (sweepThreads.hpp): the same bits for any count.
  int threads = 1;
  // Asked after every policy sweep; true stops there (report.stopped).
  std::function<bool(const PlanningReport&)> stopAfter{};
};

// report.iterations: greedy sweeps; report.residual: the last one's span of
// changes or largest change (report.measure), of TV - V for the values V
// before it; the policy is greedy under the values returned. The discount
// must be below 1.
Solution modifiedPolicyIteration(const TabularMdp& model, double discount,
                                 const ModifiedPolicyIterationSettings& settings = {});

}  // namespace mdplab::planning
