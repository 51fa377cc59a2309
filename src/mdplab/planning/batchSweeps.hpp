#pragma once
// Batch sweeps of a compiled MDP, optionally until the largest change of a
// sweep falls below a tolerance, optionally on several threads. Each sweep
// is cut into chunks of consecutive states that the threads claim one at a
// time, so a thread that gets less of the processor (another program on its
// core) simply does fewer chunks; the calling thread ends the sweep once
// every chunk is done, swaps the value arrays and opens the next one. Every
// state's backup reads only the previous sweep's values, and the largest
// change is a maximum, so any split yields the same bits.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "mdplab/core/hugePages.hpp"
#include "mdplab/planning/convergence.hpp"

namespace mdplab::planning {

using core::reserveHuge;

// Runs up to maxSweeps sweeps on `values` (by state index) and leaves the
// result there. The last sweep's largest change is always reported (its
// seconds are the caller's to time). Any
// model with size() and sweep<Measure>(discount, v, out, begin, end), as
// TabularMdp and its rows shared by shape have them. stopAfter, if any, is asked after
// every sweep but the last (ValueIterationOptions::stopAfter).
template <class Model>
PlanningReport batchSweeps(const Model& model, double discount, std::vector<double>& values,
                           long long maxSweeps, std::optional<double> tolerance, int threads,
                           const std::function<bool(const PlanningReport&)>& stopAfter = {}) {
  // No sweep changes no value.
  PlanningReport report{.residual = 0.0};
  const std::size_t n = model.size();
  if (maxSweeps <= 0 || n == 0) return report;
  std::vector<double> spare;
  reserveHuge(spare, n);
  spare.assign(n, 0.0);
  double* current = values.data();
  double* next = spare.data();

  // The change is measured on every sweep with a tolerance, else on the last.
  bool measure = false;
  auto run = [&](std::size_t begin, std::size_t end) {
    return measure ? model.template sweep<true>(discount, current, next, begin, end)
                   : model.template sweep<false>(discount, current, next, begin, end);
  };
  // Counts the sweep just done; true when it was the last.
  auto finishSweep = [&](double change) {
    ++report.iterations;
    report.sweeps = report.iterations;
    report.backups += n;
    report.residual = change;
    report.converged = tolerance && report.residual < *tolerance;
    std::swap(current, next);
    if (report.converged || report.iterations == maxSweeps) return true;
    report.stopped = stopAfter && stopAfter(report);
    return report.stopped;
  };
  auto prepareSweep = [&] { measure = tolerance || report.iterations + 1 == maxSweeps; };

  const std::size_t workers = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), 1, n);
  if (workers == 1) {
    do prepareSweep();
    while (!finishSweep(run(0, n)));
  } else {
    constexpr std::size_t kChunk = 8192;
    const std::size_t chunks = (n + kChunk - 1) / kChunk;
    std::vector<double> changes(chunks, 0.0);  // per chunk, written by the thread that ran it
    // The open sweep's number (high half) and its next unclaimed chunk (low
    // half); all ones once the sweeps are over.
    constexpr std::uint64_t kOver = ~std::uint64_t{0};
    std::atomic<std::uint64_t> ticket{0};
    std::atomic<std::size_t> done{0};  // chunks of the open sweep finished

    // Claims and runs chunks of the given sweep while it has any left.
    auto work = [&](std::uint64_t sweep) {
      std::uint64_t t = ticket.load(std::memory_order_acquire);
      while (t != kOver && t >> 32 == sweep && (t & 0xffffffffu) < chunks) {
        if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
        const std::size_t chunk = t & 0xffffffffu;
        changes[chunk] = run(chunk * kChunk, std::min(n, (chunk + 1) * kChunk));
        done.fetch_add(1, std::memory_order_release);
        t = ticket.load(std::memory_order_acquire);
      }
    };
    auto helper = [&] {
      for (std::uint64_t t = ticket.load(std::memory_order_acquire); t != kOver;) {
        const std::uint64_t sweep = t >> 32;
        work(sweep);
        // Sleeps until the next sweep opens (or the sweeps are over).
        for (t = ticket.load(std::memory_order_acquire); t != kOver && t >> 32 == sweep;
             t = ticket.load(std::memory_order_acquire))
          ticket.wait(t, std::memory_order_acquire);
      }
    };
    auto close = [&] {
      ticket.store(kOver, std::memory_order_release);
      ticket.notify_all();
    };

    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    for (std::uint64_t sweep = 0;; ++sweep) {
      prepareSweep();
      done.store(0, std::memory_order_relaxed);
      ticket.store(sweep << 32, std::memory_order_release);
      ticket.notify_all();
      try {
        while (helpers.size() < workers - 1) helpers.emplace_back(helper);
      } catch (...) {
        close();
        throw;
      }
      work(sweep);
      while (done.load(std::memory_order_acquire) < chunks) std::this_thread::yield();
      if (finishSweep(*std::max_element(changes.begin(), changes.end()))) break;
    }
    close();
  }
  if (current != values.data()) values.swap(spare);
  return report;
}

}  // namespace mdplab::planning
