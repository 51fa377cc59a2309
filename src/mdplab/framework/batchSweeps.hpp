#pragma once
// Batch sweeps of a compiled MDP, optionally until the largest change of a
// sweep falls below a tolerance, optionally on several threads. Each thread
// owns a contiguous range of states; a barrier separates the sweeps, and
// its completion step (on one thread, all others waiting) swaps the value
// arrays and decides whether to go on. Every state's backup reads only the
// previous sweep's values, so any split yields the same bits.
#include <algorithm>
#include <barrier>
#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include "mdplab/framework/compiledMdp.hpp"
#include "mdplab/framework/convergence.hpp"
#include "mdplab/framework/hugePages.hpp"

namespace framework {

// Runs up to maxSweeps sweeps on `values` (by state index) and leaves the
// result there. The last sweep's largest change is always reported.
template <class State>
ConvergenceReport batchSweeps(const CompiledMdp<State>& model, double discount, std::vector<double>& values,
                              long long maxSweeps, std::optional<double> tolerance, int threads) {
  ConvergenceReport report;
  const std::size_t n = model.size();
  if (maxSweeps <= 0 || n == 0) return report;
  const std::size_t workers = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), 1, n);
  std::vector<double> spare;
  reserveHuge(spare, n);
  spare.assign(n, 0.0);
  double* current = values.data();
  double* next = spare.data();
  std::vector<double> changes(workers, 0.0);
  bool done = false;

  auto finishSweep = [&]() noexcept {
    ++report.iterations;
    report.largestChange = *std::max_element(changes.begin(), changes.end());
    report.converged = tolerance && report.largestChange < *tolerance;
    done = report.converged || report.iterations == maxSweeps;
    std::swap(current, next);
  };
  auto work = [&](std::size_t w, auto& barrier) {
    const std::size_t begin = n * w / workers, end = n * (w + 1) / workers;
    while (!done) {
      // The change is measured on every sweep with a tolerance, else on the last.
      const bool measure = tolerance || report.iterations + 1 == maxSweeps;
      changes[w] = measure ? model.template sweep<true>(discount, current, next, begin, end)
                           : model.template sweep<false>(discount, current, next, begin, end);
      barrier.arrive_and_wait();
    }
  };

  std::barrier barrier(static_cast<std::ptrdiff_t>(workers), finishSweep);
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back([&, w] { work(w, barrier); });
    work(0, barrier);
  }
  if (current != values.data()) values.swap(spare);
  return report;
}

}  // namespace framework
