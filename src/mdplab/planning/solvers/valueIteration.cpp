/*
 * Runs value iteration of three kinds from all-zero values and packs each result into a Solution.
 * Batch sweeps go through batchSweeps; under the span rule, converged values are then moved by the
 * discounted middle of the last sweep's changes. Gauss-Seidel sweeps call the model's
 * sweepInPlace, and cyclic turns back up one state per turn through cyclicTurns. Each entry point
 * checks its settings, notes its start time and ends through finish, which takes the greedy policy
 * from the final values and fills in timing and sweep counts.
 */
#include "mdplab/planning/solvers/valueIteration.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "mdplab/core/clock.hpp"
#include "mdplab/core/hugePages.hpp"
#include "mdplab/planning/batchSweeps.hpp"
#include "mdplab/planning/solvers/bellman.hpp"

namespace mdplab::planning {

namespace {

std::vector<double> zeros(std::size_t n) {
  std::vector<double> v;
  // Reserving first means assign fills the reserved storage instead of allocating its own.
  core::reserveHuge(v, n);
  v.assign(n, 0.0);
  return v;
}

void checkSettings(const char* solver, double discount, long long most, std::optional<double> tolerance) {
  checkDiscount(solver, discount, true);
  if (most < 0) throw std::invalid_argument(std::string(solver) + ": the number of iterations must be 0 or more");
  // The negated comparison also refuses NaN, which fails every comparison.
  if (tolerance && !(*tolerance >= 0))
    throw std::invalid_argument(std::string(solver) + ": the tolerance must be 0 or more");
}

Solution finish(const TabularMdp& model, double discount, std::vector<double> values, PlanningReport report,
                double started) {
  Solution solution;
  // The policy is taken before the values are moved into the solution.
  solution.policy = greedyPolicy(model, discount, values);
  solution.values = std::move(values);
  solution.report = report;
  // Sweeps equal iterations for batch and Gauss-Seidel; cyclicValueIteration overwrites sweeps and
  // backups afterwards.
  solution.report.sweeps = solution.report.iterations;
  solution.report.seconds = core::secondsNow() - started;
  return solution;
}

}  // namespace

Solution valueIteration(const TabularMdp& model, double discount, const ValueIterationSettings& settings) {
  checkSettings("value iteration", discount, settings.sweeps, settings.tolerance);
  const double started = core::secondsNow();
  std::vector<double> values = zeros(model.states());
  // A rule named by the caller wins; otherwise the span rule applies only with a tolerance and a
  // discount below 1.
  const bool span = settings.stopping.value_or(defaultStopping(discount, settings.tolerance)) == Stopping::span;
  // The span rule needs a discount below 1 even when it is named explicitly, so it is checked
  // again here.
  if (span) checkDiscount("value iteration to the span rule", discount);
  ChangeBounds bounds;
  const PlanningReport report = batchSweeps(model, discount, values, settings.sweeps, settings.tolerance,
                                            settings.threads, settings.stopAfter, span ? &bounds : nullptr);
  // Only a converged run is shifted. For example, discount 0.9 with a middle change of 0.3 gives a
  // shift of 9 * 0.3 = 2.7; terminal states keep 0.
  if (span && report.converged) {
    const double shift = discount / (1.0 - discount) * bounds.middle();
    model.withRows([&](const auto& rows) {
      for (std::size_t s = 0; s < values.size(); ++s)
        if (!rows.isTerminal(s)) values[s] += shift;
    });
  }
  return finish(model, discount, std::move(values), report, started);
}

PlanningReport cyclicTurns(const TabularMdp& model, double discount, std::vector<double>& v, long long turns,
                           std::optional<double> tolerance,
                           const std::function<bool(const PlanningReport&)>& stopAfter) {
  PlanningReport report{.residual = 0.0};
  model.withRows([&](const auto& rows) {
    const std::size_t n = rows.size();
    // An empty model returns the empty report; otherwise the first turn would read state 0 of no
    // states.
    if (n == 0) return;
    std::size_t s = 0;
    double cycleChange = 0.0;
    while (report.iterations < turns) {
      // A terminal state's turn still counts as an iteration but makes no backup.
      if (!rows.isTerminal(s)) {
        const double value = rows.backup(s, discount, v.data());
        cycleChange = std::max(cycleChange, std::fabs(value - v[s]));
        v[s] = value;
        ++report.backups;
      }
      ++report.iterations;
      report.residual = cycleChange;
      // The tolerance is tested only when a cycle ends. With 3 states, that is after turns 3, 6
      // and so on, and then the cycle's change is reset.
      if (++s == n) {
        s = 0;
        cycleChange = 0.0;
        ++report.sweeps;
        if (tolerance && report.residual < *tolerance) {
          report.converged = true;
          break;
        }
      }
      // Not asked after the last turn, nor after a turn that converged, because the break comes
      // first.
      if (stopAfter && report.iterations < turns && stopAfter(report)) {
        report.stopped = true;
        break;
      }
    }
  });
  return report;
}

Solution cyclicValueIteration(const TabularMdp& model, double discount, long long turns,
                              std::optional<double> tolerance, const std::function<bool(const PlanningReport&)>& stopAfter) {
  checkSettings("cyclic value iteration", discount, turns, tolerance);
  const double started = core::secondsNow();
  std::vector<double> v = zeros(model.states());
  PlanningReport report = cyclicTurns(model, discount, v, turns, tolerance, stopAfter);
  // With no turn there is no evidence of convergence, so the residual is infinity rather than the
  // initial 0.
  if (report.iterations == 0) report.residual = std::numeric_limits<double>::infinity();
  Solution solution = finish(model, discount, std::move(v), report, started);
  // Counts whole cycles, so 2500 turns over 1000 states give 2 sweeps, and one backup per turn,
  // terminal turns included.
  solution.report.sweeps = report.iterations / static_cast<long long>(model.states());
  solution.report.backups = static_cast<std::uint64_t>(report.iterations);
  return solution;
}

Solution gaussSeidelValueIteration(const TabularMdp& model, double discount, const ValueIterationSettings& settings) {
  checkSettings("Gauss-Seidel value iteration", discount, settings.sweeps, settings.tolerance);
  const double started = core::secondsNow();
  std::vector<double> v = zeros(model.states());
  PlanningReport report;
  while (report.iterations < settings.sweeps) {
    // Asked before every sweep but the first, which means after every sweep but the last.
    if (report.iterations > 0 && settings.stopAfter && settings.stopAfter(report)) {
      report.stopped = true;
      break;
    }
    report.residual = model.sweepInPlace(discount, v.data());
    ++report.iterations;
    // Every state counts as a backup here, terminal states included.
    report.backups += model.states();
    if (settings.tolerance && report.residual < *settings.tolerance) {
      report.converged = true;
      break;
    }
  }
  return finish(model, discount, std::move(v), report, started);
}

}  // namespace mdplab::planning
