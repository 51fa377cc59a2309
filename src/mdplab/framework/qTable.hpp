#pragma once
// QTable: the Q-values of a tabular learner. Users read and write it as the
// Counter of (state, action) pairs it publishes; the learner's hot path reads
// a state's legal actions through that state's row, without hashing a pair.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mdplab/framework/counter.hpp"
#include "mdplab/framework/hashing.hpp"
#include "mdplab/framework/random.hpp"
#include "mdplab/framework/types.hpp"

namespace framework {

// The largest of the values at 0 .. n-1 (n > 0), read in that order.
template <class ValueAt>
double largestOf(std::size_t n, ValueAt valueAt) {
  double best = valueAt(0);
  for (std::size_t i = 1; i < n; ++i) {
    const double value = valueAt(i);
    if (value > best) best = value;
  }
  return best;
}

// One uniform draw among the places whose value equals best exactly, in
// order: counted, then the drawn one found again, so nothing is allocated.
template <class ValueAt>
std::size_t drawAmongBest(std::size_t n, double best, ValueAt valueAt) {
  std::size_t candidates = 0;
  for (std::size_t i = 0; i < n; ++i) candidates += valueAt(i) == best;
  std::size_t pick = randomIndex(candidates);
  for (std::size_t i = 0;; ++i)
    if (valueAt(i) == best && pick-- == 0) return i;
}

template <class State>
class QTable {
 public:
  using Key = std::pair<State, Action>;

  // Read as the Counter: pairs in first-insertion order, 0 for a pair never set.
  const Counter<Key>& counter() const { return counter_; }
  operator const Counter<Key>&() const { return counter_; }
  std::size_t size() const { return counter_.size(); }
  bool empty() const { return counter_.empty(); }
  auto begin() const { return counter_.begin(); }
  auto end() const { return counter_.end(); }
  std::vector<Key> keys() const { return counter_.keys(); }
  std::vector<double> values() const { return counter_.values(); }
  double get(const Key& key) const { return counter_.get(key); }
  const double* find(const Key& key) const { return counter_.find(key); }
  bool contains(const Key& key) const { return counter_.contains(key); }

  // Written as the Counter: a missing pair is inserted with 0 at the end.
  double& operator[](const Key& key) {
    lastBest_.row = nullptr;
    return counter_[key];
  }

  // A table replaced as a whole: every row is resolved again.
  QTable& operator=(Counter<Key> counter) {
    counter_ = std::move(counter);
    rows_.clear();
    recent_ = {};
    lastBest_.row = nullptr;
    return *this;
  }

  // The best Q-value of the state's legal actions (not empty).
  double bestValue(const State& state, const ActionList& legal) {
    const Row& row = resolved(state, legal);
    lastBest_ = {&row, largestOf(legal.size(), [&](std::size_t i) { return valueAt(row.slots[i]); })};
    return lastBest_.value;
  }

  // The place in legal of one uniform draw among the exactly-best actions
  // (one draw, also for a single candidate).
  std::size_t bestIndex(const State& state, const ActionList& legal) {
    const Row& row = resolved(state, legal);
    auto value = [&](std::size_t i) { return valueAt(row.slots[i]); };
    const double best = lastBest_.row == &row ? lastBest_.value : largestOf(legal.size(), value);
    return drawAmongBest(legal.size(), best, value);
  }

  // The Q-value of (state, action) to update in place, inserted with 0 when
  // missing: found in the state's row when a read resolved it. Valid until
  // the next insertion.
  double& valueOf(const State& state, const Action& action) {
    const Row* row = rowOf(state, false);
    // Only the state's own row holds its pairs: another row's best stays.
    if (row && row == lastBest_.row) lastBest_.row = nullptr;
    if (row)
      for (std::size_t slot : row->slots)
        if (sameText(counter_.begin()[slot].first.second, action)) return counter_.begin()[slot].second;
    return counter_[Key(state, action)];
  }

 private:
  // Where the Q-values of one state's legal actions sit in the Counter, by
  // the action's place in the legal list it was resolved for. Trusted while
  // that same list object is passed (legal actions are a function of the
  // state, and action functions return lists the MDP keeps; the pointer is
  // only compared, never read) and the Counter is not replaced; entries are
  // never removed, so their places stay put.
  struct Row {
    const ActionList* legal = nullptr;
    std::vector<std::size_t> slots;
  };

  // The state's row for this legal list; resolving looks each pair up in the
  // legal order, inserting a missing one with 0, exactly as reading the
  // Counter at (state, legal[i]) would.
  const Row& resolved(const State& state, const ActionList& legal) {
    Row& row = *rowOf(state, true);
    if (row.legal != &legal || row.slots.size() != legal.size()) {
      if (lastBest_.row == &row) lastBest_.row = nullptr;
      row.legal = &legal;
      row.slots.resize(legal.size());
      for (std::size_t i = 0; i < legal.size(); ++i) row.slots[i] = counter_.position(Key(state, legal[i]));
    }
    return row;
  }

  // The state's row (added empty when `add`, else null when missing). A
  // learner's step touches two states, the one it acts in and the next:
  // the last two rows found answer without hashing.
  Row* rowOf(const State& state, bool add) {
    for (std::size_t i = 0; i < recent_.size(); ++i)
      if (recent_[i].row && *recent_[i].state == state) {
        if (i == 1) std::swap(recent_[0], recent_[1]);
        return recent_[0].row;
      }
    auto found = add ? rows_.try_emplace(state).first : rows_.find(state);
    if (found == rows_.end()) return nullptr;
    recent_[1] = recent_[0];
    recent_[0] = {&found->first, &found->second};
    return &found->second;
  }

  double valueAt(std::size_t slot) const { return counter_.begin()[slot].second; }

  // Action names are a few letters: compared a word at a time inline, which
  // beats a call to memcmp here.
  static bool sameText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    auto word = [](const char* p, auto bytes) {
      decltype(bytes) w;
      std::memcpy(&w, p, sizeof w);
      return w;
    };
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 <= n; i += 8)
        if (word(p + i, std::uint64_t{}) != word(q + i, std::uint64_t{})) return false;
      return word(p + n - 8, std::uint64_t{}) == word(q + n - 8, std::uint64_t{});
    }
    if (n >= 4)
      return word(p, std::uint32_t{}) == word(q, std::uint32_t{}) &&
             word(p + n - 4, std::uint32_t{}) == word(q + n - 4, std::uint32_t{});
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] != q[i]) return false;
    return true;
  }

  // The row and result of the last bestValue: a learner asks for the next
  // state's best value in its update and again, through bestIndex, when it
  // acts there next. Forgotten on a write into that row (any write through
  // operator[]) and when the row is re-resolved.
  struct LastBest {
    const Row* row = nullptr;
    double value = 0.0;
  };

  Counter<Key> counter_;
  // Rows and their keys live in the map's nodes: pointers to them stay
  // valid as it grows.
  std::unordered_map<State, Row, Hash> rows_;
  struct Recent {
    const State* state = nullptr;
    Row* row = nullptr;
  };
  std::array<Recent, 2> recent_{};
  LastBest lastBest_;
};

}  // namespace framework
