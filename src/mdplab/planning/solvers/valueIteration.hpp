#pragma once
// Value iteration on a tabular model: batch sweeps (each state from the
// last sweep's values, on as many threads as asked, through batchSweeps), or
// in place, state after state (Gauss-Seidel sweeps, or cyclic single-state
// turns). The policy returned is greedy under the values returned.
#include <functional>
#include <optional>
#include <vector>

#include "mdplab/planning/convergence.hpp"

#include "mdplab/planning/solvers/solution.hpp"
#include "mdplab/planning/solvers/stopping.hpp"
#include "mdplab/planning/solvers/valueIterationArguments.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

struct ValueIterationSettings {
  long long sweeps = kDefaultIterations;  // the most sweeps
  std::optional<double> tolerance = std::nullopt;
  // Batch sweeps only; none: defaultStopping(discount, tolerance), the span
  // rule where it applies.
  std::optional<Stopping> stopping = std::nullopt;
  // Batch sweeps only: the threads sharing each sweep (sweepThreads.hpp),
  // the same bits for any count.
  int threads = 1;
  // Asked after every sweep but the last; true stops there (report.stopped).
  std::function<bool(const PlanningReport&)> stopAfter{};
};

// Batch sweeps from 0, stopped by the rule asked (stopping.hpp);
// report.residual is the last sweep's largest change (its span).
Solution valueIteration(const TabularMdp& model, double discount, const ValueIterationSettings& settings = {});

// Gauss-Seidel sweeps from 0: the states backed up in place, in state
// order, from the values of this sweep where already updated (a block of
// TabularMdp::kBlock states at a time, read before any of them is written,
// where the rewards are expected ones); stops after a sweep whose largest
// change is below the tolerance.
Solution gaussSeidelValueIteration(const TabularMdp& model, double discount,
                                   const ValueIterationSettings& settings = {});

// Cyclic turns on the values v in place, from what they hold, as the value
// iteration agent makes them: turn i backs up state i mod S, a terminal
// state's turn passing without a backup; with a tolerance, stops at the end
// of a full cycle whose largest change is below it. The report counts
// turns, whole cycles as sweeps and the backups made, its residual the
// largest change of the cycle so far (0 before any turn). stopAfter, if
// any, is asked after every turn but the last.
PlanningReport cyclicTurns(const TabularMdp& model, double discount, std::vector<double>& v, long long turns,
                           std::optional<double> tolerance,
                           const std::function<bool(const PlanningReport&)>& stopAfter = {});

// Cyclic value iteration from 0: turn i backs up state i mod S in place
// (iterations count turns); with a tolerance, stops at the end of a full
// cycle whose largest change is below it.
Solution cyclicValueIteration(const TabularMdp& model, double discount, long long turns,
                              std::optional<double> tolerance = std::nullopt,
                              const std::function<bool(const PlanningReport&)>& stopAfter = {});

}  // namespace mdplab::planning
