#pragma once
// Policy iteration on a tabular model: from the policy greedy on the
// immediate rewards, evaluate the policy, then switch each state to the
// lowest action of largest Q-value where that is strictly better than its
// current action (by more than the evaluation's error can account for);
// stop when no state switches.
#include <functional>

#include "mdplab/planning/convergence.hpp"
#include "mdplab/planning/solvers/policyEvaluation.hpp"
#include "mdplab/planning/solvers/solution.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

struct PolicyIterationSettings {
  long long improvements = 1000;  // the most evaluate-and-improve rounds
  EvaluationSettings evaluation = {};  // its thread count is replaced by `threads`
  // The threads sharing the greedy sweeps and the evaluations' products
  // (sweepThreads.hpp): the same bits for any count.
  int threads = 1;
  // Asked after every round, and within a round's evaluation before every
  // product of an iterative solve; true stops there (report.stopped), the
  // values those of the evaluation where it stood.
  std::function<bool(const PlanningReport&)> stopAfter{};
};

// report.iterations: rounds; report.residual: max |TV - V| of the values
// returned; report.sweeps: improvement sweeps and the evaluations' products.
// The discount must be below 1.
Solution policyIteration(const TabularMdp& model, double discount, const PolicyIterationSettings& settings = {});

}  // namespace mdplab::planning
