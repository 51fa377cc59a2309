/*
 * Runs prioritized sweeping over a tabular model. prioritizedTurns does the queue-driven in-place
 * updates and reports their counts and the last update's change. prioritizedSweeping checks its
 * arguments, starts every value at 0 and runs those turns. It then replaces the report's residual
 * with a full Bellman residual over all states and derives the greedy policy from the final
 * values.
 */
#include "mdplab/planning/solvers/prioritizedSweeping.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "mdplab/core/clock.hpp"
#include "mdplab/core/containers.hpp"
#include "mdplab/planning/solvers/bellman.hpp"

namespace mdplab::planning {

PlanningReport prioritizedTurns(const TabularMdp& model, double discount, std::vector<double>& v, long long updates,
                                double theta, const std::function<bool(const PlanningReport&)>& stopAfter,
                                std::vector<std::uint32_t>* order) {
  PlanningReport report{.residual = 0.0, .measure = Residual::updateChange};
  const Predecessors predecessors = model.predecessors();
  model.withRows([&](const auto& rows) {
    const std::size_t n = rows.size();
    auto backup = [&](std::uint32_t s) { return rows.backup(s, discount, v.data()); };
    core::IndexPriorityQueue queue(n);
    for (std::uint32_t s = 0; s < n; ++s)
      if (!rows.isTerminal(s)) queue.push(s, -std::fabs(v[s] - backup(s)));
    std::vector<std::uint8_t> stored(order ? n : 0, 0);
    for (; report.iterations < updates; ++report.iterations) {
      if (queue.isEmpty()) {
        report.converged = true;
        break;
      }
      const std::uint32_t s = queue.pop();
      // A terminal pop still counts as a turn and still re-queues its predecessors.
      if (!rows.isTerminal(s)) {
        const double value = backup(s);
        // Only this update's change is kept, not a maximum over the run.
        report.residual = std::fabs(value - v[s]);
        v[s] = value;
        ++report.backups;
        // stored has one flag per state only when an order is requested, so a state enters the
        // order once.
        if (order && !stored[s]) {
          stored[s] = 1;
          order->push_back(s);
        }
      }
      for (const std::uint32_t* p = predecessors.begin(s); p != predecessors.end(s); ++p) {
        const double diff = std::fabs(v[*p] - backup(*p));
        // A gap of exactly theta is not re-queued; with theta 0, any nonzero gap is.
        if (diff > theta) queue.update(*p, -diff);
      }
      // The loop counts this turn only when it goes on.
      if (stopAfter && report.iterations + 1 < updates) {
        // A copy with this turn counted, so stopAfter sees the pops made so far. On a stop it
        // becomes the report, since the loop's increment does not run after break. With updates 5,
        // the fifth pop (iterations 4) is not asked.
        PlanningReport soFar = report;
        ++soFar.iterations;
        if (stopAfter(soFar)) {
          report = soFar;
          report.stopped = true;
          break;
        }
      }
    }
  });
  return report;
}

Solution prioritizedSweeping(const TabularMdp& model, double discount, long long updates, double theta,
                             const std::function<bool(const PlanningReport&)>& stopAfter) {
  checkDiscount("prioritized sweeping", discount, true);
  if (updates < 0) throw std::invalid_argument("prioritized sweeping: the number of iterations must be 0 or more");
  // The negated test also rejects a NaN theta.
  if (!(theta >= 0)) throw std::invalid_argument("prioritized sweeping: theta must be 0 or more");
  const double started = core::secondsNow();
  Solution solution;
  std::vector<double>& v = solution.values;
  v.assign(model.states(), 0.0);
  PlanningReport& report = solution.report;
  report = prioritizedTurns(model, discount, v, updates, theta, stopAfter);
  report.measure = Residual::bellman;
  report.backups = static_cast<std::uint64_t>(report.iterations);
  // Measured over all states, so converged needs the whole residual within theta, not just an
  // empty queue.
  report.residual = bellmanResidual(model, discount, v);
  report.converged = report.residual <= theta;
  solution.policy = greedyPolicy(model, discount, v);
  report.seconds = core::secondsNow() - started;
  return solution;
}

}  // namespace mdplab::planning
