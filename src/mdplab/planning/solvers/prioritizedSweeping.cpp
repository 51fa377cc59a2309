#include "mdplab/planning/solvers/prioritizedSweeping.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "mdplab/core/clock.hpp"
#include "mdplab/core/containers.hpp"
#include "mdplab/planning/solvers/bellman.hpp"

namespace mdplab::planning {

namespace {

// For each state, the states with an entry into it, each once.
struct Predecessors {
  std::vector<std::uint32_t> start, list;
};

Predecessors predecessorsOf(const TabularMdp& model) {
  const std::size_t n = model.states();
  Predecessors result;
  result.start.assign(n + 1, 0);
  std::vector<std::uint32_t> last(n, UINT32_MAX);
  auto forEachEdge = [&](auto&& f) {
    last.assign(n, UINT32_MAX);
    for (std::size_t s = 0; s < n; ++s)
      for (std::size_t a = 0; a < model.actions(); ++a) {
        const TabularMdp::Row r = model.row(s, a);
        for (TabularOffset k = r.begin; k < r.end; ++k) {
          const auto next = static_cast<std::size_t>(model.columns(a)[k]);
          if (model.probabilities(a)[k] == 0.0 || last[next] == s) continue;
          last[next] = static_cast<std::uint32_t>(s);
          f(static_cast<std::uint32_t>(s), next);
        }
      }
  };
  forEachEdge([&](std::uint32_t, std::size_t next) { ++result.start[next + 1]; });
  for (std::size_t s = 0; s < n; ++s) result.start[s + 1] += result.start[s];
  result.list.resize(result.start[n]);
  std::vector<std::uint32_t> fill(result.start.begin(), result.start.end() - 1);
  forEachEdge([&](std::uint32_t from, std::size_t next) { result.list[fill[next]++] = from; });
  return result;
}

}  // namespace

Solution prioritizedSweeping(const TabularMdp& model, double discount, long long updates, double theta) {
  checkDiscount("prioritized sweeping", discount, true);
  if (updates < 0) throw std::invalid_argument("prioritized sweeping: the number of iterations must be 0 or more");
  if (!(theta >= 0)) throw std::invalid_argument("prioritized sweeping: theta must be 0 or more");
  const double started = core::secondsNow();
  const std::size_t n = model.states();
  Solution solution;
  std::vector<double>& v = solution.values;
  v.assign(n, 0.0);
  auto backup = [&](std::size_t s) { return model.backup(s, discount, v.data()); };
  const Predecessors predecessors = predecessorsOf(model);
  core::IndexPriorityQueue queue(n);
  for (std::uint32_t s = 0; s < n; ++s)
    if (!model.isTerminal(s)) queue.push(s, -std::fabs(v[s] - backup(s)));
  PlanningReport& report = solution.report;
  report.measure = Residual::bellman;
  for (; report.iterations < updates && !queue.isEmpty(); ++report.iterations) {
    const std::uint32_t s = queue.pop();
    v[s] = backup(s);
    for (std::uint32_t i = predecessors.start[s]; i < predecessors.start[s + 1]; ++i) {
      const std::uint32_t p = predecessors.list[i];
      const double diff = std::fabs(v[p] - backup(p));
      if (diff > theta) queue.update(p, -diff);
    }
  }
  report.backups = static_cast<std::uint64_t>(report.iterations);
  report.residual = bellmanResidual(model, discount, v);
  report.converged = report.residual <= theta;
  solution.policy = greedyPolicy(model, discount, v);
  report.seconds = core::secondsNow() - started;
  return solution;
}

}  // namespace mdplab::planning
