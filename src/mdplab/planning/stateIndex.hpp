#pragma once
// The place of each state in a list, in one open-addressing table of
// indices: no node per state, so a million states index in a few
// milliseconds. The state's hash is mixed once more, since hashes of grid
// cells differ mostly in their low bits.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "mdplab/core/hashing.hpp"

namespace mdplab::planning {

using core::Hash;
using core::fibonacciShift;
using core::fibonacciSlot;

template <class State>
class StateIndex {
 public:
  using Index = std::uint32_t;
  static constexpr Index kNone = std::numeric_limits<Index>::max();

  // Over states, which must outlive the index; nothing is added yet.
  explicit StateIndex(const std::vector<State>& states)
      : states_(states),
        shift_(fibonacciShift(std::bit_ceil(std::max<std::size_t>(2 * states.size(), 2)))),
        slots_(std::size_t{1} << (64 - shift_), kNone) {}

  // Adds states[i]; returns kNone, or the index of an equal state already there (nothing added).
  Index add(Index i) {
    std::size_t slot = home(states_[i]);
    for (; slots_[slot] != kNone; slot = (slot + 1) & mask())
      if (states_[slots_[slot]] == states_[i]) return slots_[slot];
    slots_[slot] = i;
    return kNone;
  }

  // The index of an added state equal to s, or kNone.
  Index find(const State& s) const {
    for (std::size_t slot = home(s); slots_[slot] != kNone; slot = (slot + 1) & mask())
      if (states_[slots_[slot]] == s) return slots_[slot];
    return kNone;
  }

 private:
  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t home(const State& s) const {
    return fibonacciSlot(Hash{}(s), shift_);
  }

  const std::vector<State>& states_;
  int shift_;
  std::vector<Index> slots_;
};

}  // namespace mdplab::planning
