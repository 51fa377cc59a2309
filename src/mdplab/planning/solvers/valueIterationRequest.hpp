#pragma once
// Value iteration on a tabular model by kind, as a caller outside C++ asks
// for it (the Python package): the kind and stopping rule by name, each
// kind's own iterations unless told, and a tolerance met by a change at
// most that large.
#include <functional>
#include <optional>
#include <string_view>

#include "mdplab/planning/solvers/solution.hpp"
#include "mdplab/planning/solvers/valueIteration.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

enum class ValueIterationKind {
  batch,        // sweeps from the last sweep's values
  gaussSeidel,  // sweeps in place, state after state
  cyclic,       // single-state turns in place, the states taken in turn
  prioritized,  // prioritized sweeping's updates
};

struct ValueIterationRequest {
  ValueIterationKind kind = ValueIterationKind::batch;
  // Sweeps (turns for cyclic, updates for prioritized); without them each
  // kind's own default (valueIterationArguments.hpp), or no limit when a
  // tolerance is given.
  std::optional<long long> iterations = std::nullopt;
  // Met by a sweep's largest change (its span, a cyclic round's largest
  // change) at most this large; cyclic value iteration then runs whole
  // rounds only. Prioritized sweeping's threshold theta.
  std::optional<double> tolerance = std::nullopt;
  // Batch sweeps only: none is defaultStopping(discount, tolerance), the
  // span rule where it applies; the span rule named for another kind is refused.
  std::optional<Stopping> stopping = std::nullopt;
  int threads = 1;  // batch sweeps only
  // Asked as the solver of the kind asks it (after a sweep, or a turn);
  // true stops the run there (report.stopped).
  std::function<bool(const PlanningReport&)> stopAfter{};
};

// The request of the kind and stopping rule named "batch", "gauss_seidel",
// "cyclic" or "prioritized" and "change", "span" or none (the default);
// refuses, in this order, negative iterations, a tolerance that is negative
// or no number, an unknown stopping rule, the span rule for another kind,
// an unknown kind.
ValueIterationRequest valueIterationRequest(std::string_view kind, std::optional<std::string_view> stopping,
                                            std::optional<long long> iterations, std::optional<double> tolerance,
                                            int threads = 1);

// Runs the solver of the kind asked with the settings the request works out.
// With a tolerance and no iterations, at most kMostToleranceRounds sweeps
// (cyclic rounds, prioritized updates per state), and values that diverge
// (DivergenceWatch) throw std::invalid_argument.
Solution solveValueIteration(const TabularMdp& model, double discount, const ValueIterationRequest& request);

}  // namespace mdplab::planning
