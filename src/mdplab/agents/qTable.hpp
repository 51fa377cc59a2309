#pragma once
// QTable: the Q-values of a tabular learner. Users read and write it as the
// Counter of (state, action) pairs it publishes; the learner's hot path reads
// a state's legal actions through that state's row, without hashing a pair.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "mdplab/agents/stateRows.hpp"
#include "mdplab/core/counter.hpp"
#include "mdplab/core/hashing.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/core/sameText.hpp"
#include "mdplab/core/types.hpp"

namespace mdplab::agents {

using core::Action;
using core::ActionList;
using core::Counter;
using core::randomIndex;
using core::sameText;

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

// One uniform draw (from g, the shared generator unless given) among the
// places whose value equals best exactly, in order: counted, then the drawn
// one found again, so nothing is allocated.
template <class ValueAt>
std::size_t drawAmongBest(std::size_t n, double best, ValueAt valueAt, core::MersenneTwister& g = core::generator()) {
  std::size_t candidates = 0;
  for (std::size_t i = 0; i < n; ++i) candidates += valueAt(i) == best;
  std::size_t pick = core::randomIndexFrom(g, candidates);
  for (std::size_t i = 0;; ++i)
    if (valueAt(i) == best && pick-- == 0) return i;
}

template <class State>
class QTable {
 public:
  using Key = std::pair<State, Action>;
  // No row: a state the table has not met.
  static constexpr std::uint32_t npos = noRow;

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
  // Any row's best value may change.
  double& operator[](const Key& key) {
    ++epoch_;
    return counter_[key];
  }

  // A table replaced as a whole: every row is resolved again.
  QTable& operator=(Counter<Key> counter) {
    counter_ = std::move(counter);
    rows_.clear();
    slots_.clear();
    values_.clear();
    acted_ = {};
    lastRow_ = npos;
    return *this;
  }

  // The best Q-value of the state's legal actions (not empty).
  double bestValue(const State& state, const ActionList& legal) { return bestValueAt(rowOf(state), state, legal); }

  // The place in legal of one uniform draw (from g) among the exactly-best
  // actions (one draw, also for a single candidate). Remembered as the
  // action taken.
  std::size_t bestIndex(const State& state, const ActionList& legal, core::MersenneTwister& g = core::generator()) {
    return bestIndexAt(rowOf(state), state, legal, g);
  }

  // ---- The same by the state's row, for an episode loop that carries the
  // row of the state it is in from one step to the next ----
  // The state's row, added (unresolved) when missing: what the calls above
  // find first.
  [[gnu::always_inline]] std::uint32_t rowAt(const State& state) { return rowOf(state); }

  [[gnu::always_inline]] double bestValueAt(std::uint32_t row, const State& state, const ActionList& legal) {
    lastRow_ = row;
    return best(resolved(row, state, legal));
  }

  // bestIndex by the state's row.
  [[gnu::always_inline]] std::size_t bestIndexAt(std::uint32_t row, const State& state, const ActionList& legal,
                                                 core::MersenneTwister& g) {
    Row& resolvedRow = resolved(row, state, legal);
    const double bestValue = best(resolvedRow);
    std::size_t index = resolvedRow.firstBest;
    if (resolvedRow.bestCount == 1) {
      // The one candidate is known: the draw is still made, as the sequence of draws requires.
      (void)core::randomIndexFrom(g, 1);
    } else {
      const double* values = values_.data() + resolvedRow.first;
      index = drawAmongBest(legal.size(), bestValue, [&](std::size_t i) { return values[i]; }, g);
    }
    acted_ = {row, &legal, index};
    return index;
  }

  // Remembers legal[index], chosen without reading the table (exploring), as
  // the action taken in the state; nothing is inserted.
  [[gnu::always_inline]] void actedAtRow(std::uint32_t row, const ActionList& legal, std::size_t index) {
    acted_ = {row, &legal, index};
  }

  // changeValue(row, state, the action last taken, change), row being
  // where it was taken: found by the place it was taken at, no name
  // compared. A best value known before is found again at once, while the
  // row is at hand: a learner acting in a loop meets the state again soon.
  template <class Change>
  [[gnu::always_inline]] void changeTaken(std::uint32_t row, const State& state, Change&& change) {
    Row& found = rows_[row];
    if (acted_.legal == found.legal && acted_.index < found.count) [[likely]] {
      const bool known = found.bestEpoch == epoch_;
      changeAt(found, acted_.index, change);
      if (known && found.bestEpoch != epoch_) findBest(found);
      return;
    }
    change(valueOf(row, state, (*acted_.legal)[acted_.index]));
  }
  // ---- end of the calls by row ----

  // change(q) on valueOf(row, state, action), q being a double& that change
  // sets without using the table. A pair of the row is written beside its
  // row too, and the row's best value is found again when next asked only
  // if the value's bits changed.
  template <class Change>
  [[gnu::always_inline]] void changeValue(std::uint32_t row, const State& state, const Action& action,
                                          Change&& change) {
    if (row != npos) {
      Row& found = rows_[row];
      if (const std::size_t i = placeOf(found, row, action); i < found.count) return changeAt(found, i, change);
    }
    change(valueOf(row, state, action));
  }

  // valueOf(row, state, action) only read: a pair of the row leaves the
  // row's best value standing.
  double readValue(std::uint32_t row, const State& state, const Action& action) {
    if (row != npos) {
      const Row& found = rows_[row];
      if (const std::size_t i = placeOf(found, row, action); i < found.count) return valueAt(slots_[found.first + i]);
    }
    return valueOf(row, state, action);
  }

  // The state's row, or npos for a state the table has not met. A state has
  // a row only after its legal actions were asked for.
  std::uint32_t rowFound(const State& state) const {
    if (acted_.row != npos && rows_.keyAt(acted_.row) == state) return acted_.row;
    return rows_.find(state);
  }

  // The Q-value of (state, action) to update in place, inserted with 0 when
  // missing; row is rowFound(state). The action last taken there is found
  // without a search. Valid until the next insertion.
  [[gnu::always_inline]] double& valueOf(std::uint32_t row, const State& state, const Action& action) {
    // Off the learner's path (a state without a row when the update began,
    // or an action outside the row): the pair may sit in a row resolved
    // since, so every best value is read again.
    if (row == npos) return (*this)[Key(state, action)];
    Row& found = rows_[row];
    found.bestEpoch = 0;  // its values and best value may change
    found.valuesEpoch = 0;
    if (const std::size_t i = placeOf(found, row, action); i < found.count) return entry(slots_[found.first + i]);
    return (*this)[Key(state, action)];
  }

  // ---- Read-only row access, for learners that read a whole row ----
  // The row bestValue last read: resolved for the legal list it was given.
  std::uint32_t lastRowRead() const { return lastRow_; }
  // The Q-value at place i of the legal list the row was resolved for.
  double rowValue(std::uint32_t row, std::size_t i) const { return valueAt(slots_[rows_[row].first + i]); }
  // The legal list the row was resolved for (null for an unresolved row).
  const ActionList* rowActions(std::uint32_t row) const { return rows_[row].legal; }
  // The first place holding the row's best value, as bestValue last found it.
  std::size_t rowFirstBest(std::uint32_t row) const { return rows_[row].firstBest; }
  // Whether row is the state's row (a row kept while the table may have been replaced).
  bool rowHolds(std::uint32_t row, const State& state) const { return row < rows_.size() && rows_.keyAt(row) == state; }
  // ---- end of read-only row access ----

 private:
  // Where the Q-values of one state's legal actions sit in the Counter, by
  // the action's place in the legal list it was resolved for: slots_[first,
  // first + count), and the values themselves side by side in values_[first,
  // first + count). Trusted while that same list is passed (an ActionFn's
  // lists live unchanged as long as the agent) and the Counter is not
  // replaced; entries are never removed, so their places stay put.
  // The values side by side are kept until a write through the Counter may
  // change them, the best value until a write may change it.
  struct Row {
    const ActionList* legal = nullptr;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    // The values side by side hold while this is the table's epoch_.
    std::uint64_t valuesEpoch = 0;
    // The three below hold while this is the table's epoch_; they are found
    // from the values side by side, which then hold too.
    std::uint64_t bestEpoch = 0;
    double best = 0.0;
    std::uint32_t bestCount = 0;  // how many values equal best exactly
    std::uint32_t firstBest = 0;  // the first place holding it
  };

  // The action last taken, for the update that follows it.
  struct Acted {
    std::uint32_t row = npos;
    const ActionList* legal = nullptr;
    std::size_t index = 0;
  };

  // The action's place in the row (row being found's number), the row's
  // count where it has none. The action last chosen there, as the update
  // that follows a choice names it, takes one short comparison, no search.
  [[gnu::always_inline]] std::size_t placeOf(const Row& found, std::uint32_t row, const Action& action) const {
    if (acted_.row == row && acted_.legal == found.legal && acted_.index < found.count &&
        sameText((*acted_.legal)[acted_.index], action))
      return acted_.index;
    // By the names the Counter keeps: the list the row was resolved for may
    // be gone (a board game's states own theirs).
    const std::size_t* slots = slots_.data() + found.first;
    for (std::size_t i = 0; i < found.count; ++i)
      if (sameText(counter_.begin()[slots[i]].first.second, action)) return i;
    return found.count;
  }

  // change(q) on the value at place i of the row, written beside the row
  // too, so the values side by side stay as they were. A change of its
  // bits, and only that, leaves the best value to be found again.
  template <class Change>
  [[gnu::always_inline]] void changeAt(Row& found, std::size_t i, Change& change) {
    const std::size_t place = found.first + i;
    double& q = entry(slots_[place]);
    const double old = q;
    change(q);
    values_[place] = q;
    if (std::bit_cast<std::uint64_t>(old) != std::bit_cast<std::uint64_t>(q)) found.bestEpoch = 0;
  }

  // The state's row, added unresolved when missing. A learner's update reads
  // the next state, where it acts next: that row answers without hashing.
  [[gnu::always_inline]] std::uint32_t rowOf(const State& state) {
    // A small key finds the row at once: no guess to check first.
    if constexpr (SmallKeyed<State>)
      if (state.smallKey() < kSmallKeys) return rows_.findOrAdd(state);
    if (lastRow_ != npos && rows_.keyAt(lastRow_) == state) return lastRow_;
    return rows_.findOrAdd(state);
  }

  // The row resolved for this legal list; resolving looks each pair up in
  // the legal order, inserting a missing one with 0, exactly as reading the
  // Counter at (state, legal[i]) would.
  [[gnu::always_inline]] Row& resolved(std::uint32_t index, const State& state, const ActionList& legal) {
    Row& row = rows_[index];
    if (row.legal != &legal || row.count != legal.size()) [[unlikely]]
      resolve(row, state, legal);
    return row;
  }

  [[gnu::noinline]] void resolve(Row& row, const State& state, const ActionList& legal) {
    row.legal = &legal;
    row.first = static_cast<std::uint32_t>(slots_.size());
    row.count = static_cast<std::uint32_t>(legal.size());
    row.valuesEpoch = 0;
    row.bestEpoch = 0;
    for (const Action& action : legal) slots_.push_back(counter_.position(Key(state, action)));
    values_.resize(slots_.size());
  }

  [[gnu::always_inline]] double best(Row& row) {
    if (row.bestEpoch != epoch_) {
      if (row.valuesEpoch != epoch_) [[unlikely]]
        reread(row);
      findBest(row);
    }
    return row.best;
  }

  // The row's values read again from the Counter.
  [[gnu::noinline]] void reread(Row& row) {
    for (std::uint32_t i = 0; i < row.count; ++i) values_[row.first + i] = valueAt(slots_[row.first + i]);
    row.valuesEpoch = epoch_;
  }

  // The largest value as largestOf finds it, how many values equal it
  // exactly and the first of them: what drawAmongBest would count.
  [[gnu::always_inline]] void findBest(Row& row) {
    // Two passes without a branch on the values, which are as good as
    // random to the branch predictor: the largest, then the equal ones
    // counted from the back, so that the first of them is the last seen.
    const double* values = values_.data() + row.first;
    const double largest = largestOf(row.count, [&](std::size_t i) { return values[i]; });
    std::uint32_t count = 0, first = 0;
    for (std::uint32_t i = row.count; i-- > 0;) {
      const bool equal = values[i] == largest;
      count += equal;
      first = equal ? i : first;
    }
    row.best = largest;
    row.bestCount = count;
    row.firstBest = first;
    row.bestEpoch = epoch_;
  }

  double valueAt(std::size_t slot) const { return counter_.begin()[slot].second; }
  double& entry(std::size_t slot) { return counter_.begin()[slot].second; }

  Counter<Key> counter_;
  StateRows<State, Row> rows_;
  std::vector<std::size_t> slots_;
  std::vector<double> values_;
  // Cached best values hold while this is unchanged: a write through
  // operator[] may touch any row.
  std::uint64_t epoch_ = 1;
  Acted acted_;
  std::uint32_t lastRow_ = npos;
};

}  // namespace mdplab::agents
