#pragma once
// StateRows: one value per state, in a dense vector by the order states were
// added, found through an open-addressing index (linear probing over a
// power-of-two table) that a learner's step reads without a division. A
// state with a small key of its own (the grid world's near cells) is found
// by that key in a direct map instead, without hashing or probing.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mdplab/core/hashing.hpp"

namespace mdplab::agents {

using core::Hash;
using core::fibonacciShift;
using core::fibonacciSlot;

// The row number of no state.
inline constexpr std::uint32_t noRow = 0xffffffffu;

// A state that may name itself by a small number: distinct states give
// distinct keys, and a key at or above kSmallKeys means none.
inline constexpr std::uint32_t kSmallKeys = 4096;
template <class State>
concept SmallKeyed = requires(const State& state) {
  { state.smallKey() } -> std::same_as<std::uint32_t>;
};

template <class State, class Value>
class StateRows {
 public:
  // The state's row number, or noRow.
  std::uint32_t find(const State& state) const {
    if constexpr (SmallKeyed<State>) {
      // Every state with a small key is in the direct map once added.
      if (const std::uint32_t key = state.smallKey(); key < kSmallKeys) return key < byKey_.size() ? byKey_[key] : noRow;
    }
    if (keys_.empty()) return noRow;
    for (std::size_t b = home(state);; b = (b + 1) & mask()) {
      const std::uint32_t row = buckets_[b];
      if (row == noRow) return noRow;
      if (keys_[row] == state) return row;
    }
  }

  // The state's row number; a missing state gets the next one, with a
  // value-initialised value.
  std::uint32_t findOrAdd(const State& state) {
    if (const std::uint32_t row = find(state); row != noRow) [[likely]]
      return row;
    return add(state);
  }

  const State& keyAt(std::uint32_t row) const { return keys_[row]; }
  Value& operator[](std::uint32_t row) { return values_[row]; }
  const Value& operator[](std::uint32_t row) const { return values_[row]; }
  std::size_t size() const { return keys_.size(); }

  void clear() {
    byKey_.clear();
    buckets_.clear();
    keys_.clear();
    values_.clear();
  }

 private:
  // Out of the lookup's way: a state is added once.
  [[gnu::noinline]] std::uint32_t add(const State& state) {
    if (2 * (keys_.size() + 1) > buckets_.size()) grow();
    const auto row = static_cast<std::uint32_t>(keys_.size());
    keys_.push_back(state);
    values_.emplace_back();
    place(row);
    if constexpr (SmallKeyed<State>) {
      if (const std::uint32_t key = state.smallKey(); key < kSmallKeys) {
        if (key >= byKey_.size()) byKey_.resize(key + 1, noRow);
        byKey_[key] = row;
      }
    }
    return row;
  }

  std::size_t mask() const { return buckets_.size() - 1; }

  std::size_t home(const State& state) const { return fibonacciSlot(Hash{}(state), shift_); }

  void place(std::uint32_t row) {
    std::size_t b = home(keys_[row]);
    while (buckets_[b] != noRow) b = (b + 1) & mask();
    buckets_[b] = row;
  }

  void grow() {
    const std::size_t size = buckets_.empty() ? 16 : 2 * buckets_.size();
    shift_ = fibonacciShift(size);
    buckets_.assign(size, noRow);
    for (std::uint32_t row = 0; row < keys_.size(); ++row) place(row);
  }

  std::vector<std::uint32_t> byKey_;  // row numbers by small key, noRow where none
  std::vector<std::uint32_t> buckets_;  // row numbers, noRow where empty
  std::vector<State> keys_;
  std::vector<Value> values_;
  int shift_ = 64;
};

}  // namespace mdplab::agents
