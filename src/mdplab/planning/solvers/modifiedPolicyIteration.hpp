#pragma once
// Modified policy iteration on a tabular model: from 0, a greedy sweep (the
// values backed up, the policy greedy under them, ties to the lowest
// action), then a fixed number of sweeps that follow that policy; stops
// once a greedy sweep changes no value by the tolerance or more. The
// policy's sweeps run in place, state after state (Gauss-Seidel), unless
// asked otherwise: they settle the values in fewer sweeps than sweeps that
// read only the last sweep's values.
#include <functional>
#include <optional>

#include "mdplab/planning/convergence.hpp"

#include "mdplab/planning/solvers/solution.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

struct ModifiedPolicyIterationSettings {
  double tolerance = 1e-8;
  int evaluationSweeps = 20;       // policy sweeps after each greedy sweep
  long long improvements = 100000;  // the most greedy sweeps
  bool inPlace = true;              // false: each policy sweep from the last one's values (Jacobi)
  // Asked after every policy sweep; true stops there (report.stopped).
  std::function<bool(const PlanningReport&)> stopAfter{};
};

// report.iterations: greedy sweeps; report.residual: the last one's largest
// change, max |TV - V| of the values before it; the policy is greedy under
// the values returned. The discount must be below 1.
Solution modifiedPolicyIteration(const TabularMdp& model, double discount,
                                 const ModifiedPolicyIterationSettings& settings = {});

}  // namespace mdplab::planning
