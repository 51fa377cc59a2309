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
  core::reserveHuge(v, n);
  v.assign(n, 0.0);
  return v;
}

void checkSettings(const char* solver, double discount, long long most, std::optional<double> tolerance) {
  checkDiscount(solver, discount, true);
  if (most < 0) throw std::invalid_argument(std::string(solver) + ": the number of iterations must be 0 or more");
  if (tolerance && !(*tolerance >= 0))
    throw std::invalid_argument(std::string(solver) + ": the tolerance must be 0 or more");
}

// Sweeps to the span rule: returns the report, the values left in v.
PlanningReport spanSweeps(const TabularMdp& model, double discount, std::vector<double>& v, long long most,
                          double tolerance, const std::function<bool(const PlanningReport&)>& stopAfter) {
  PlanningReport report{.measure = Residual::span};
  const std::size_t n = model.states();
  std::vector<double> next = zeros(n);
  while (report.iterations < most) {
    if (report.iterations > 0 && stopAfter && stopAfter(report)) {
      report.stopped = true;
      break;
    }
    model.sweep<false>(discount, v.data(), next.data(), 0, n);
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (std::size_t s = 0; s < n; ++s) {
      const double change = next[s] - v[s];
      lowest = std::min(lowest, change);
      highest = std::max(highest, change);
    }
    v.swap(next);
    ++report.iterations;
    report.backups += n;
    report.residual = highest - lowest;
    if (report.residual < tolerance) {
      report.converged = true;
      const double shift = discount / (1.0 - discount) * (highest + lowest) / 2.0;
      model.withRows([&](const auto& rows) {
        for (std::size_t s = 0; s < n; ++s)
          if (!rows.isTerminal(s)) v[s] += shift;
      });
      break;
    }
  }
  return report;
}

Solution finish(const TabularMdp& model, double discount, std::vector<double> values, PlanningReport report,
                double started) {
  Solution solution;
  solution.policy = greedyPolicy(model, discount, values);
  solution.values = std::move(values);
  solution.report = report;
  solution.report.sweeps = solution.report.iterations;
  solution.report.seconds = core::secondsNow() - started;
  return solution;
}

}  // namespace

Solution valueIteration(const TabularMdp& model, double discount, const ValueIterationSettings& settings) {
  checkSettings("value iteration", discount, settings.sweeps, settings.tolerance);
  const double started = core::secondsNow();
  std::vector<double> values = zeros(model.states());
  PlanningReport report;
  if (settings.stopping == Stopping::span) {
    checkDiscount("value iteration to the span rule", discount);
    report = spanSweeps(model, discount, values, settings.sweeps,
                        settings.tolerance.value_or(-std::numeric_limits<double>::infinity()), settings.stopAfter);
  } else {
    report = batchSweeps(model, discount, values, settings.sweeps, settings.tolerance, settings.threads,
                         settings.stopAfter);
  }
  return finish(model, discount, std::move(values), report, started);
}

PlanningReport cyclicTurns(const TabularMdp& model, double discount, std::vector<double>& v, long long turns,
                           std::optional<double> tolerance,
                           const std::function<bool(const PlanningReport&)>& stopAfter) {
  PlanningReport report{.residual = 0.0};
  model.withRows([&](const auto& rows) {
    const std::size_t n = rows.size();
    if (n == 0) return;
    std::size_t s = 0;
    double cycleChange = 0.0;
    while (report.iterations < turns) {
      if (!rows.isTerminal(s)) {
        const double value = rows.backup(s, discount, v.data());
        cycleChange = std::max(cycleChange, std::fabs(value - v[s]));
        v[s] = value;
        ++report.backups;
      }
      ++report.iterations;
      report.residual = cycleChange;
      if (++s == n) {
        s = 0;
        cycleChange = 0.0;
        ++report.sweeps;
        if (tolerance && report.residual < *tolerance) {
          report.converged = true;
          break;
        }
      }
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
  if (report.iterations == 0) report.residual = std::numeric_limits<double>::infinity();
  Solution solution = finish(model, discount, std::move(v), report, started);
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
    if (report.iterations > 0 && settings.stopAfter && settings.stopAfter(report)) {
      report.stopped = true;
      break;
    }
    report.residual = model.sweepInPlace(discount, v.data());
    ++report.iterations;
    report.backups += model.states();
    if (settings.tolerance && report.residual < *settings.tolerance) {
      report.converged = true;
      break;
    }
  }
  return finish(model, discount, std::move(v), report, started);
}

}  // namespace mdplab::planning
