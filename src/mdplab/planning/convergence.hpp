#pragma once
// How a planning run ended: one report for every planner, the value
// iteration agents, the batch sweeps, prioritized sweeping and the solvers
// of a tabular model. Each counts in its own terms (sweeps, single-state
// turns, improvements, simplex iterations) and says what its residual
// measures.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

namespace mdplab::planning {

// What a report's residual measures.
enum class Residual : std::uint8_t {
  // The largest change of a value in the last sweep (the cyclic kinds: in
  // the last full round over every state, or the round so far).
  sweepChange,
  // The span (largest minus smallest) of the last sweep's changes.
  span,
  // The change of the last single-state update (prioritized sweeping's turns).
  updateChange,
  // The Bellman residual max |TV - V| of the values returned.
  bellman,
};

struct PlanningReport {
  // Sweeps (batch and Gauss-Seidel value iteration), single-state turns
  // (cyclic value iteration, prioritized sweeping), improvements (policy
  // iteration, modified policy iteration) or simplex iterations (linear
  // programming).
  long long iterations = 0;
  // Passes over the whole model: sweeps, whole rounds of single-state
  // turns, evaluation sweeps and the products of the linear solves, all
  // told; 0 for prioritized sweeping, which has none.
  long long sweeps = 0;
  // Values written as the max over one state's actions: per state and
  // sweep, per turn on a state with actions, per greedy sweep of policy
  // iteration; none for linear programming.
  std::uint64_t backups = 0;
  // How far the values are from settled, as `measure` says; unbounded
  // before anything is measured.
  double residual = std::numeric_limits<double>::infinity();
  Residual measure = Residual::sweepChange;
  // Stopped early because the values settled: the residual fell below the
  // tolerance (prioritized sweeping: its queue ran empty, or its Bellman
  // residual is within theta; policy iteration: no action switched).
  bool converged = false;
  // Stopped early because the caller's stopAfter said so.
  bool stopped = false;
  // Wall-clock time of the run.
  double seconds = 0.0;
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
  std::function<bool(const PlanningReport&)> stopAfter{};
};

}  // namespace mdplab::planning
