#pragma once
// Modified policy iteration on a tabular model: from 0, a greedy sweep (the
// values backed up, the policy greedy under them, ties to the lowest
// action), then a fixed number of sweeps that follow that policy; stops
// once a greedy sweep meets the stopping rule (stopping.hpp: by default the
// span of its changes, the values then moved to the middle of the bounds
// they put on the optimum; or its largest change). To the span rule the
// policy's sweeps each read only the last sweep's values (Jacobi): such a
// sweep moves all the values alike as far as their level goes, so the span
// settles as soon as the policy does, in fewer rounds than sweeps in place
// (which spread the values as they go) need. To the change rule they run in
// place, state after state (Gauss-Seidel): they bring the values
// themselves closer in fewer sweeps.
#include <functional>
#include <optional>

#include "mdplab/planning/convergence.hpp"

#include "mdplab/planning/solvers/solution.hpp"
#include "mdplab/planning/solvers/stopping.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

struct ModifiedPolicyIterationSettings {
  double tolerance = 1e-8;
  // Policy sweeps after each greedy sweep. To the span rule more seldom
  // save a round: on random models of 10^4 and 10^5 states 5 and 20 take
  // the same rounds, and 5 takes half the time.
  int evaluationSweeps = 5;
  long long improvements = 100000;  // the most greedy sweeps
  Stopping stopping = Stopping::span;
  // true: the policy's sweeps in place; false: each from the last one's
  // values (Jacobi); none: Jacobi to the span rule, in place to the change rule.
  std::optional<bool> inPlace = std::nullopt;
  // The threads sharing the greedy sweeps and the policy's Jacobi sweeps
  // (sweepThreads.hpp): the same bits for any count.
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
