#pragma once
// How a run of value iteration ended, in the agent's own terms: sweeps for
// batch value iteration, single-state turns for the cyclic and prioritized
// variants.
#include <functional>
#include <optional>

namespace mdplab::planning {

struct ConvergenceReport {
  long long iterations = 0;    // sweeps or single-state turns performed
  double largestChange = 0.0;  // largest change of a value in the last sweep, cycle or update
  bool converged = false;      // stopped early: the change fell below the tolerance (queue empty when prioritized)
  bool stopped = false;        // stopped early: the caller's stopAfter said so
};

// Options of the value iteration agents beyond discount and iterations.
struct ValueIterationOptions {
  // Stop once the largest change of a sweep (a full cycle for the cyclic
  // agent) is below this; `iterations` stays the most that run. None: run
  // them all.
  std::optional<double> tolerance;
  // Threads sharing each batch sweep (values identical for any count).
  int threads = 1;
  // Asked after each sweep (the cyclic and prioritized agents: after each
  // single-state turn) with the report so far; true stops planning there.
  // The caller's way to end a long run (a Python Ctrl-C, values that
  // diverge) without signals in the library. None: never stops early.
  std::function<bool(const ConvergenceReport&)> stopAfter{};
};

}  // namespace mdplab::planning
