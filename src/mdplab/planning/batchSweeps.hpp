#pragma once
// Batch sweeps of a compiled MDP, optionally until a sweep's largest
// change (or the span of its changes) falls below a tolerance, optionally
// on several threads (sweepThreads.hpp). Every state's backup reads only
// the previous sweep's values, and the measures are maxima and minima, so
// any split yields the same bits.
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "mdplab/core/hugePages.hpp"
#include "mdplab/planning/convergence.hpp"
#include "mdplab/planning/sweepThreads.hpp"

namespace mdplab::planning {

using core::reserveHuge;

// Runs up to maxSweeps sweeps on `values` (by state index) and leaves the
// result there. The last sweep's largest change is always reported (its
// seconds are the caller's to time). Any
// model with size() and sweep<Measure>(discount, v, out, begin, end), as
// TabularMdp and its rows shared by shape have them. stopAfter, if any, is asked after
// every sweep but the last (ValueIterationOptions::stopAfter). Given
// `span`, the sweeps measure the span of their changes instead (report.measure
// Residual::span) and stop on it; the last sweep's bounds are written there.
template <class Model>
PlanningReport batchSweeps(const Model& model, double discount, std::vector<double>& values,
                           long long maxSweeps, std::optional<double> tolerance, int threads,
                           const std::function<bool(const PlanningReport&)>& stopAfter = {},
                           ChangeBounds* span = nullptr) {
  // No sweep changes no value.
  PlanningReport report{.residual = 0.0, .measure = span ? Residual::span : Residual::sweepChange};
  const std::size_t n = model.size();
  if (maxSweeps <= 0 || n == 0) return report;
  std::vector<double> spare;
  reserveHuge(spare, n);
  spare.assign(n, 0.0);
  double* current = values.data();
  double* next = spare.data();

  SweepThreads threadsOf(threads, n);
  std::vector<ChangeBounds> chunkBounds(threadsOf.chunks());
  for (;;) {
    // The change is measured on every sweep with a tolerance, else on the last.
    const bool measure = tolerance || report.iterations + 1 == maxSweeps;
    threadsOf.forEachChunk([&](std::size_t chunk, std::size_t begin, std::size_t end) {
      if (!measure) {
        model.template sweep<false>(discount, current, next, begin, end);
      } else if (span) {
        model.template sweep<false>(discount, current, next, begin, end);
        chunkBounds[chunk] = changeBounds(current, next, begin, end);
      } else {
        const double change = model.template sweep<true>(discount, current, next, begin, end);
        chunkBounds[chunk] = {-change, change};
      }
    });
    const ChangeBounds bounds = measure ? combined(chunkBounds) : ChangeBounds{0.0, 0.0};
    ++report.iterations;
    report.sweeps = report.iterations;
    report.backups += n;
    report.residual = span ? bounds.span() : bounds.highest;
    if (span) *span = bounds;
    report.converged = tolerance && report.residual < *tolerance;
    std::swap(current, next);
    if (report.converged || report.iterations == maxSweeps) break;
    report.stopped = stopAfter && stopAfter(report);
    if (report.stopped) break;
  }
  if (current != values.data()) values.swap(spare);
  return report;
}

}  // namespace mdplab::planning
