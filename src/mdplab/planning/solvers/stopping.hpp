#pragma once
// When value iteration's batch sweeps and modified policy iteration's
// greedy sweeps stop early, and what each rule guarantees. V is the values
// before a sweep, TV after it (the Bellman operator), V* the optimum, and
// g the discount (below 1 for the guarantees).
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mdplab::planning {

enum class Stopping {
  // Once max |TV - V| is below the tolerance t. The values returned, TV,
  // are then within g / (1 - g) * t of V*, and the policy greedy under
  // them loses at most 2 g / (1 - g) * t in any state.
  change,
  // Once the span of the changes, max(TV - V) - min(TV - V), is below the
  // tolerance t. The changes bound the optimum on both sides, so the values
  // returned are TV moved by g / (1 - g) times the middle of the changes
  // (on every state with an action): within g / (1 - g) * t / 2 of V*, and
  // where no state is terminal (a shift common to all states then changes
  // no greedy action) the policy greedy under them loses at most
  // g / (1 - g) * t in any state.
  // The span is at most twice the largest change and ignores a shift common
  // to all states (the slowest part of the convergence), so for the same
  // guarantee this rule never stops later than the change rule, and mostly
  // far sooner. It needs a discount below 1.
  span,
};

// The rule a run stops by when the caller names none: the span rule where
// it applies (a tolerance to stop at, a discount below 1), else the change
// rule (a run of a fixed number of sweeps reports its last sweep's largest
// change).
inline Stopping defaultStopping(double discount, const std::optional<double>& tolerance) {
  return tolerance && discount < 1.0 ? Stopping::span : Stopping::change;
}

// The rule named "change" or "span"; refuses any other name.
inline Stopping stoppingNamed(std::string_view name) {
  if (name == "change") return Stopping::change;
  if (name == "span") return Stopping::span;
  throw std::invalid_argument("unknown stopping rule: \"" + std::string(name) + "\" (use \"change\" or \"span\")");
}

}  // namespace mdplab::planning
