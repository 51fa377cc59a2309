#pragma once
// Passes over a model's states shared by threads. The states are cut into
// chunks of kChunk consecutive ones, the same cut for any thread count,
// that the threads claim one at a time, so a thread that gets less of the
// processor (another program on its core) simply does fewer chunks. The
// calling thread takes part and returns once every chunk of the pass is
// done; the helpers live as long as the object and sleep between passes.
// What a pass computes per chunk (a largest change, the bounds of the
// changes) the caller keeps per chunk and combines in chunk order, so that
// any thread count gives the same bits.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace mdplab::planning {

class SweepThreads {
 public:
  static constexpr std::size_t kChunk = 8192;

  // Up to `threads` threads (at least 1, at most one per chunk) over `states` states.
  SweepThreads(int threads, std::size_t states)
      : states_(states), chunks_((states + kChunk - 1) / kChunk) {
    const std::size_t workers =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), std::max<std::size_t>(chunks_, 1));
    try {
      helpers_.reserve(workers - 1);
      while (helpers_.size() + 1 < workers) helpers_.emplace_back([this] { help(); });
    } catch (...) {
      close();
      throw;
    }
  }
  ~SweepThreads() { close(); }
  SweepThreads(const SweepThreads&) = delete;
  SweepThreads& operator=(const SweepThreads&) = delete;

  std::size_t chunks() const { return chunks_; }
  std::size_t threads() const { return helpers_.size() + 1; }

  // f(chunk, begin, end) for every chunk of the states, each once, on the
  // calling thread and the helpers; returns when all are done.
  template <class F>
  void forEachChunk(F&& f) {
    using Job = std::remove_reference_t<F>;
    context_ = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
    job_ = [](void* context, std::size_t chunk, std::size_t begin, std::size_t end) {
      (*static_cast<Job*>(context))(chunk, begin, end);
    };
    if (helpers_.empty()) {
      for (std::size_t chunk = 0; chunk < chunks_; ++chunk) runChunk(chunk);
      return;
    }
    done_.store(0, std::memory_order_relaxed);
    ticket_.store(++pass_ << 32, std::memory_order_release);
    ticket_.notify_all();
    work(pass_);
    while (done_.load(std::memory_order_acquire) < chunks_) std::this_thread::yield();
  }

 private:
  // The open pass's number (high half) and its next unclaimed chunk (low
  // half); all ones once the helpers are to end.
  static constexpr std::uint64_t kOver = ~std::uint64_t{0};

  void runChunk(std::size_t chunk) {
    job_(context_, chunk, chunk * kChunk, std::min(states_, (chunk + 1) * kChunk));
  }

  // Claims and runs chunks of the given pass while it has any left.
  void work(std::uint64_t pass) {
    std::uint64_t t = ticket_.load(std::memory_order_acquire);
    while (t != kOver && t >> 32 == pass && (t & 0xffffffffu) < chunks_) {
      if (!ticket_.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
      runChunk(t & 0xffffffffu);
      done_.fetch_add(1, std::memory_order_release);
      t = ticket_.load(std::memory_order_acquire);
    }
  }

  // A helper: works on each pass as it opens, sleeping in between.
  void help() {
    std::uint64_t seen = 0;
    for (;;) {
      std::uint64_t t = ticket_.load(std::memory_order_acquire);
      while (t != kOver && t >> 32 == seen) {
        ticket_.wait(t, std::memory_order_acquire);
        t = ticket_.load(std::memory_order_acquire);
      }
      if (t == kOver) return;
      seen = t >> 32;
      work(seen);
    }
  }

  void close() {
    ticket_.store(kOver, std::memory_order_release);
    ticket_.notify_all();
    helpers_.clear();  // joins
  }

  std::size_t states_;
  std::size_t chunks_;
  void* context_ = nullptr;
  void (*job_)(void*, std::size_t, std::size_t, std::size_t) = nullptr;
  std::uint64_t pass_ = 0;
  std::atomic<std::uint64_t> ticket_{0};
  std::atomic<std::size_t> done_{0};
  std::vector<std::jthread> helpers_;
};

// The lowest and highest change of a pass over the states: its largest
// change is the larger of -lowest and highest, its span their difference.
// Over no state, the bounds are infinite.
struct ChangeBounds {
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();

  double largest() const { return std::max(-lowest, highest); }
  double span() const { return highest - lowest; }
  double middle() const { return (highest + lowest) / 2.0; }
};

// The bounds of after[s] - before[s] over [begin, end).
inline ChangeBounds changeBounds(const double* before, const double* after, std::size_t begin, std::size_t end) {
  ChangeBounds bounds;
  for (std::size_t s = begin; s < end; ++s) {
    const double change = after[s] - before[s];
    bounds.lowest = std::min(bounds.lowest, change);
    bounds.highest = std::max(bounds.highest, change);
  }
  return bounds;
}

// The bounds of all the chunks together.
inline ChangeBounds combined(const std::vector<ChangeBounds>& chunks) {
  ChangeBounds all;
  for (const ChangeBounds& b : chunks) {
    all.lowest = std::min(all.lowest, b.lowest);
    all.highest = std::max(all.highest, b.highest);
  }
  return all;
}

}  // namespace mdplab::planning
