#include "mdplab/planning/solvers/policyIteration.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "mdplab/core/clock.hpp"
#include "mdplab/planning/solvers/bellman.hpp"
#include "mdplab/planning/sweepThreads.hpp"

namespace mdplab::planning {

Solution policyIteration(const TabularMdp& model, double discount, const PolicyIterationSettings& settings) {
  checkDiscount("policy iteration", discount);
  if (settings.improvements < 0) throw std::invalid_argument("policy iteration: the number of iterations must be 0 or more");
  const double started = core::secondsNow();
  const std::size_t n = model.states();
  Solution solution;
  PlanningReport& report = solution.report;
  report.measure = Residual::bellman;
  std::vector<double>& values = solution.values;
  values.assign(n, 0.0);
  solution.policy = greedyPolicy(model, discount, values);
  report.sweeps = 1;
  // Each improvement's greedy values and actions under the policy's values.
  std::vector<double> bestValue(n);
  std::vector<std::int32_t> bestAction(n);
  PolicyRows rows;
  bool measured = false;
  EvaluationSettings evaluationSettings = settings.evaluation;
  evaluationSettings.threads = settings.threads;
  if (settings.stopAfter) evaluationSettings.stopNow = [&] { return settings.stopAfter(report); };
  SweepThreads threads(settings.threads, n);
  std::vector<double> chunkChanges(threads.chunks());
  while (report.iterations < settings.improvements) {
    const Evaluation evaluation = evaluatePolicy(model, solution.policy, discount, values, evaluationSettings, rows);
    report.sweeps += evaluation.products + 1;
    if (evaluation.stopped) {
      report.stopped = true;
      measured = false;
      break;
    }
    ++report.iterations;
    // Values off by e move a Q-value by at most discount * e; e is at most
    // the residual / (1 - discount). Closer than twice that (or than the
    // rounding of the Q-values), a switch could undo the last one.
    const double noise = 2.0 * discount * evaluation.residual / (1.0 - discount);
    // The greedy sweep's largest change is the values' Bellman residual.
    threads.forEachChunk([&](std::size_t chunk, std::size_t begin, std::size_t end) {
      chunkChanges[chunk] =
          model.greedySweep<true>(discount, values.data(), bestValue.data(), bestAction.data(), begin, end);
    });
    report.residual = 0.0;
    for (double change : chunkChanges) report.residual = std::max(report.residual, change);
    measured = true;
    report.backups += n;
    std::size_t switched = 0;
    for (std::size_t s = 0; s < n; ++s) {
      const int current = solution.policy[s];
      if (current < 0 || bestAction[s] == current) continue;
      const double kept = model.qValue(s, static_cast<std::size_t>(current), discount, values.data());
      if (bestValue[s] > kept + noise + 1e-13 * std::fabs(kept)) {
        solution.policy[s] = bestAction[s];
        ++switched;
      }
    }
    if (switched == 0) {
      report.converged = true;
      break;
    }
    if (settings.stopAfter && settings.stopAfter(report)) {
      report.stopped = true;
      break;
    }
  }
  if (!measured) {  // no greedy sweep measured the values returned
    report.residual = bellmanResidual(model, discount, values);
    ++report.sweeps;
  }
  report.seconds = core::secondsNow() - started;
  return solution;
}

}  // namespace mdplab::planning
