#pragma once
// Planning to a tolerance, watched for values that diverge.
#include <limits>
#include <string>

#include "mdplab/core/numbers.hpp"
#include "mdplab/planning/convergence.hpp"

namespace mdplab::planning {

// Watches planning to a tolerance for values that diverge: the largest
// change of a sweep (of a round over every state for the cyclic kind) never
// grows, and it shrinks at least once in every stateCount + 1 sweeps unless
// some values run off without bound (no exit in reach with discount 1, or
// an overflow).
class DivergenceWatch {
 public:
  // perRound: the iterations of one sweep or round.
  DivergenceWatch(long long perRound, long long states) : perRound_(perRound), patience_(states + 1) {}

  // True once the values diverge; fed every report of the planning run.
  bool diverged(const PlanningReport& report) {
    if (report.iterations % perRound_ != 0) return false;
    if (report.residual < smallest_) {
      smallest_ = report.residual;
      stale_ = 0;
    } else {
      ++stale_;
    }
    return hasDiverged();
  }
  bool hasDiverged() const { return stale_ > patience_; }

  // Why planning stopped, once it diverged; `unit` names a sweep or a round.
  std::string explanation(const std::string& unit) const {
    return "value iteration diverges: the largest change of a " + unit + " stayed at " +
           core::formatDouble(smallest_) + " or more for " + std::to_string(stale_) + " " + unit +
           "s (values without bound: discount 1 with no exit in reach, or rewards too large)";
  }

 private:
  long long perRound_;
  long long patience_;
  double smallest_ = std::numeric_limits<double>::infinity();
  long long stale_ = 0;
};

}  // namespace mdplab::planning
