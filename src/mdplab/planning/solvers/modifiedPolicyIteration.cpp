#include "mdplab/planning/solvers/modifiedPolicyIteration.hpp"

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "mdplab/core/clock.hpp"
#include "mdplab/core/hugePages.hpp"
#include "mdplab/planning/solvers/bellman.hpp"
#include "mdplab/planning/solvers/policyRows.hpp"

namespace mdplab::planning {

Solution modifiedPolicyIteration(const TabularMdp& model, double discount,
                                 const ModifiedPolicyIterationSettings& settings) {
  checkDiscount("modified policy iteration", discount);
  if (!(settings.tolerance >= 0)) throw std::invalid_argument("modified policy iteration: the tolerance must be 0 or more");
  if (settings.evaluationSweeps < 0)
    throw std::invalid_argument("modified policy iteration: the evaluation sweeps must be 0 or more");
  if (settings.improvements < 0)
    throw std::invalid_argument("modified policy iteration: the number of iterations must be 0 or more");
  const double started = core::secondsNow();
  const std::size_t n = model.states();
  Solution solution;
  PlanningReport& report = solution.report;
  std::vector<double> v, next;
  core::reserveHuge(v, n);
  core::reserveHuge(next, n);
  v.assign(n, 0.0);
  next.assign(n, 0.0);
  solution.policy.assign(n, -1);
  PolicyRows rows;
  while (report.iterations < settings.improvements && !report.stopped) {
    report.residual = greedySweep(model, discount, v, next, &solution.policy);
    v.swap(next);
    ++report.iterations;
    ++report.sweeps;
    report.backups += n;
    if (report.residual < settings.tolerance) {
      report.converged = true;
      break;
    }
    if (settings.evaluationSweeps == 0) continue;
    rows.follow(model, solution.policy);
    for (int k = 0; k < settings.evaluationSweeps; ++k) {
      if (settings.inPlace) {
        for (std::size_t s = 0; s < n; ++s) v[s] = rows.backup(s, discount, v.data());
      } else {
        for (std::size_t s = 0; s < n; ++s) next[s] = rows.backup(s, discount, v.data());
        v.swap(next);
      }
      ++report.sweeps;
      if (settings.stopAfter && settings.stopAfter(report)) {
        report.stopped = true;
        break;
      }
    }
  }
  solution.policy = greedyPolicy(model, discount, v);
  solution.values = std::move(v);
  report.seconds = core::secondsNow() - started;
  return solution;
}

}  // namespace mdplab::planning
