/*
 * Alternates greedy sweeps, which back up all the values and refresh the policy, with a set number
 * of sweeps that follow that policy. It stops when a greedy sweep's change measure falls below the
 * tolerance, the improvement cap is reached or stopAfter returns true. The values live in two
 * buffers, v and next, that are swapped after each Jacobi pass.
 */
#include "mdplab/planning/solvers/modifiedPolicyIteration.hpp"

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "mdplab/core/clock.hpp"
#include "mdplab/core/hugePages.hpp"
#include "mdplab/planning/solvers/bellman.hpp"
#include "mdplab/planning/solvers/policyRows.hpp"
#include "mdplab/planning/sweepThreads.hpp"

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
  const bool span = settings.stopping == Stopping::span;
  const bool inPlace = settings.inPlace.value_or(!span);
  Solution solution;
  PlanningReport& report = solution.report;
  report.measure = span ? Residual::span : Residual::sweepChange;
  std::vector<double> v, next;
  core::reserveHuge(v, n);
  core::reserveHuge(next, n);
  v.assign(n, 0.0);
  next.assign(n, 0.0);
  solution.policy.assign(n, -1);
  SweepThreads threads(settings.threads, n);
  std::vector<ChangeBounds> chunkBounds(threads.chunks());
  // v = T v, the policy greedy under v before; the bounds of the changes.
  auto greedySweep = [&] {
    // Each chunk writes only its own states of next and its own slot of chunkBounds, so chunks
    // share no output; the swap afterwards makes next the new v.
    threads.forEachChunk([&](std::size_t chunk, std::size_t begin, std::size_t end) {
      model.greedySweep<false>(discount, v.data(), next.data(), solution.policy.data(), begin, end);
      chunkBounds[chunk] = changeBounds(v.data(), next.data(), begin, end);
    });
    v.swap(next);
    return combined(chunkBounds);
  };
  PolicyRows rows;
  while (report.iterations < settings.improvements && !report.stopped) {
    const ChangeBounds bounds = greedySweep();
    // With no states there are no bounds, so the residual is set to 0, and the first check
    // converges whenever the tolerance is above 0.
    report.residual = n == 0 ? 0.0 : span ? bounds.span() : bounds.largest();
    ++report.iterations;
    ++report.sweeps;
    report.backups += n;
    if (report.residual < settings.tolerance) {
      report.converged = true;
      if (span && n > 0) {
        // Under the span rule each value is shifted by discount/(1 - discount) times the middle of
        // the changes: a discount of 0.9 and a middle of 2 add 18. States whose policy is -1 keep
        // their value.
        const double shift = discount / (1.0 - discount) * bounds.middle();
        for (std::size_t s = 0; s < n; ++s)
          if (solution.policy[s] >= 0) v[s] += shift;
      }
      break;
    }
    if (settings.evaluationSweeps == 0) continue;
    rows.follow(model, solution.policy);
    for (int k = 0; k < settings.evaluationSweeps; ++k) {
      if (inPlace) {
        // In place, state s reads values that this same sweep has already updated for the states
        // before it.
        for (std::size_t s = 0; s < n; ++s) v[s] = rows.backup(s, discount, v.data());
      } else {
        threads.forEachChunk([&](std::size_t, std::size_t begin, std::size_t end) {
          for (std::size_t s = begin; s < end; ++s) next[s] = rows.backup(s, discount, v.data());
        });
        v.swap(next);
      }
      ++report.sweeps;
      if (settings.stopAfter && settings.stopAfter(report)) {
        report.stopped = true;
        break;
      }
    }
  }
  // The policy greedy under the values returned.
  threads.forEachChunk([&](std::size_t, std::size_t begin, std::size_t end) {
    // This sweep is kept only for the policy it writes; next is overwritten and not returned.
    model.greedySweep<false>(discount, v.data(), next.data(), solution.policy.data(), begin, end);
  });
  solution.values = std::move(v);
  report.seconds = core::secondsNow() - started;
  return solution;
}

}  // namespace mdplab::planning
