#pragma once
// QTable: the Q-values of a tabular learner in one dense store. Each state
// the table meets gets a row number, in the order met (StateRows); once the
// learner has asked for the state's legal actions, its row holds their
// values side by side in the legal order, and the learner reads and writes
// them by the row number and the action's place in that list. Users read
// and write the table as the Counter of (state, action) pairs it publishes,
// in first-insertion order: that Counter names the pairs, and its values are
// brought up to date from the store when it is read.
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

  // ---- Read as the Counter: pairs in first-insertion order, 0 for a pair
  // never set. The Counter is brought up to date when read: not to be read
  // by two threads at once. ----
  const Counter<Key>& counter() const {
    for (std::size_t i = 0; i < slots_.size(); ++i) face_.begin()[i].second = values_[slots_[i]];
    return face_;
  }
  operator const Counter<Key>&() const { return counter(); }
  std::size_t size() const { return face_.size(); }
  bool empty() const { return face_.empty(); }
  auto begin() const { return counter().begin(); }
  auto end() const { return face_.end(); }
  std::vector<Key> keys() const { return face_.keys(); }
  std::vector<double> values() const { return counter().values(); }
  double get(const Key& key) const {
    const double* value = find(key);
    return value ? *value : 0.0;
  }
  const double* find(const Key& key) const {
    const auto position = face_.findPosition(key);
    return position ? &values_[slots_[*position]] : nullptr;
  }
  bool contains(const Key& key) const { return face_.contains(key); }

  // Written as the Counter: a missing pair is inserted with 0 at the end.
  // Valid until the next insertion; the state's best value is found again
  // when next asked.
  double& operator[](const Key& key) {
    if (const std::uint32_t row = rows_.find(key.first); row != npos) rows_[row].bestKnown = false;
    return values_[slotOf(key)];
  }

  // A table replaced as a whole. The states keep their row numbers; each
  // row takes its values from the new table when next resolved.
  QTable& operator=(Counter<Key> counter) {
    face_ = std::move(counter);
    values_ = face_.values();
    slots_.resize(values_.size());
    for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i] = static_cast<std::uint32_t>(i);
    pairs_ = slots_;
    for (std::uint32_t row = 0; row < rows_.size(); ++row) rows_[row] = Row{};
    acted_ = {};
    return *this;
  }

  // ---- By numbers ----

  // The state's row number, or npos for a state the table has not met. A
  // state has a row once its legal actions were asked for.
  std::uint32_t rowFound(const State& state) const {
    if (acted_.row != npos && rows_.keyAt(acted_.row) == state) return acted_.row;
    return rows_.find(state);
  }

  // The state's row number, added (unresolved) when missing. Row numbers
  // stay the states' as long as the table, through replacements too.
  [[gnu::always_inline]] std::uint32_t rowAt(const State& state) {
    // A small key finds the row at once: no guess to check first.
    if constexpr (SmallKeyed<State>)
      if (state.smallKey() < kSmallKeys) return rows_.findOrAdd(state);
    if (lastRow_ != npos && rows_.keyAt(lastRow_) == state) return lastRow_;
    return rows_.findOrAdd(state);
  }

  // The state's row, resolved for its legal list: the values of legal's
  // actions side by side in its order (valuesAt), a missing pair inserted
  // with 0, in the legal order, exactly as reading the Counter at
  // (state, legal[i]) would.
  [[gnu::always_inline]] std::uint32_t resolvedRow(const State& state, const ActionList& legal) {
    const std::uint32_t row = rowAt(state);
    resolve(row, state, legal);
    return row;
  }

  // The values of a resolved row, in the order of its legal list.
  const double* valuesAt(std::uint32_t row) const { return values_.data() + rows_[row].first; }

  // The best value of the state's legal actions (not empty); row is rowAt(state).
  [[gnu::always_inline]] double bestValueAt(std::uint32_t row, const State& state, const ActionList& legal) {
    lastRow_ = row;
    return withBest(row, state, legal).best;
  }

  // The first place in legal (not empty) holding the state's best value.
  std::size_t firstBestAt(std::uint32_t row, const State& state, const ActionList& legal) {
    return withBest(row, state, legal).firstBest;
  }

  // The place in legal (not empty) of one uniform draw (from g) among the
  // exactly-best actions, as drawAmongBest makes it (one draw, also for a
  // single candidate). Remembered as the action taken.
  [[gnu::always_inline]] std::size_t bestIndexAt(std::uint32_t row, const State& state, const ActionList& legal,
                                                 core::MersenneTwister& g) {
    const Row& found = withBest(row, state, legal);
    std::size_t index = found.firstBest;
    if (found.bestCount == 1) {
      (void)core::randomIndexFrom(g, 1);  // the one candidate is known: the draw is still made
    } else {
      const double* values = values_.data() + found.first;
      for (std::size_t pick = core::randomIndexFrom(g, found.bestCount); pick > 0;)
        if (values[++index] == found.best) --pick;
    }
    acted_ = {row, &legal, index};
    return index;
  }

  // Remembers legal[index], chosen without reading the table (exploring), as
  // the action taken in the state; nothing is inserted.
  [[gnu::always_inline]] void actedAtRow(std::uint32_t row, const ActionList& legal, std::size_t index) {
    acted_ = {row, &legal, index};
  }

  // change(q) on the Q-value of the action last taken in the state, row
  // being where it was taken: found by its place, no name compared;
  // inserted with 0 when missing (an action explored in a row not yet
  // resolved). q is a double& that change sets without using the table.
  template <class Change>
  [[gnu::always_inline]] void changeTaken(std::uint32_t row, const State& state, Change&& change) {
    Row& found = rows_[row];
    if (acted_.row == row && acted_.legal == found.legal) [[likely]] {
      // A best value known before is found again at once, while the row
      // is at hand: a learner acting in a loop meets the state again soon.
      const bool known = found.bestKnown;
      changeAt(found, acted_.index, change);
      if (known && !found.bestKnown) findBest(found);
      return;
    }
    change((*this)[Key(state, (*acted_.legal)[acted_.index])]);
  }

  // change(q) on the Q-value of (state, action), inserted with 0 when
  // missing; row is rowFound(state).
  template <class Change>
  [[gnu::always_inline]] void changeValue(std::uint32_t row, const State& state, const Action& action,
                                          Change&& change) {
    if (row != npos) {
      Row& found = rows_[row];
      if (const std::size_t i = placeOf(found, row, action); i < found.count) return changeAt(found, i, change);
    }
    change((*this)[Key(state, action)]);
  }

  // The Q-value of (state, action), inserted with 0 when missing, only
  // read; row is rowFound(state).
  double readValue(std::uint32_t row, const State& state, const Action& action) {
    if (row != npos) {
      const Row& found = rows_[row];
      if (const std::size_t i = placeOf(found, row, action); i < found.count) return values_[found.first + i];
    }
    return values_[slotOf(Key(state, action))];
  }

  // The Q-value of (state, action), 0 for a pair never set, nothing
  // inserted; row is rowFound(state).
  double peekValue(std::uint32_t row, const State& state, const Action& action) const {
    if (row != npos) {
      const Row& found = rows_[row];
      if (const std::size_t i = placeOf(found, row, action); i < found.count) return values_[found.first + i];
    }
    return get(Key(state, action));
  }

 private:
  // A state's row: its values at values_[first, first + count), in the
  // order of the legal list it was resolved for; unresolved, no values.
  // Its best value, how many values equal it exactly and the first of
  // them are kept while bestKnown: until a write may change them.
  struct Row {
    const ActionList* legal = nullptr;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool bestKnown = false;
    std::uint32_t bestCount = 0;
    std::uint32_t firstBest = 0;
    double best = 0.0;
  };

  // The action last taken, for the update that follows it.
  struct Acted {
    std::uint32_t row = npos;
    const ActionList* legal = nullptr;
    std::size_t index = 0;
  };

  // The row resolved for this legal list. Trusted while the same list is
  // passed: an ActionFn's lists live unchanged as long as the agent.
  [[gnu::always_inline]] Row& resolve(std::uint32_t row, const State& state, const ActionList& legal) {
    Row& found = rows_[row];
    if (found.legal != &legal || found.count != legal.size()) [[unlikely]]
      relay(found, state, legal);
    return found;
  }

  // The row resolved for legal (not empty), its best value known.
  [[gnu::always_inline]] const Row& withBest(std::uint32_t row, const State& state, const ActionList& legal) {
    Row& found = resolve(row, state, legal);
    if (!found.bestKnown) findBest(found);
    return found;
  }

  // The largest value as largestOf finds it, how many values equal it
  // exactly and the first of them: what drawAmongBest would count.
  [[gnu::always_inline]] void findBest(Row& row) {
    // Two passes without a branch on the values, which are as good as
    // random to the branch predictor: the largest, then the equal ones
    // counted from the back, so that the first of them is the last seen.
    const double* values = values_.data() + row.first;
    const double largest = largestOf(row.count, [values](std::size_t i) { return values[i]; });
    std::uint32_t count = 0, first = 0;
    for (std::uint32_t i = row.count; i-- > 0;) {
      const bool equal = values[i] == largest;
      count += equal;
      first = equal ? i : first;
    }
    row.best = largest;
    row.bestCount = count;
    row.firstBest = first;
    row.bestKnown = true;
  }

  // change(q) on the value at place i of the row. A change of its bits, and
  // only that, leaves the best value to be found again (0 and -0 differ
  // there, as they may in a target).
  template <class Change>
  [[gnu::always_inline]] void changeAt(Row& row, std::size_t i, Change& change) {
    double& q = values_[row.first + i];
    const double old = q;
    change(q);
    if (std::bit_cast<std::uint64_t>(old) != std::bit_cast<std::uint64_t>(q)) row.bestKnown = false;
  }

  // A list met for the first time in this row. The same actions as the
  // row's (the state's list met again at another address, as a board
  // game's states own theirs) leave the values where they are; otherwise
  // the row's values are laid out anew at the end of the store, each pair
  // taking the value it has (0 for a pair inserted now) and keeping its
  // place in the Counter's order.
  [[gnu::noinline]] void relay(Row& row, const State& state, const ActionList& legal) {
    if (row.count == legal.size() && sameActions(row, legal)) {
      row.legal = &legal;
      return;
    }
    row.legal = &legal;
    row.bestKnown = false;
    row.first = static_cast<std::uint32_t>(values_.size());
    row.count = static_cast<std::uint32_t>(legal.size());
    for (const Action& action : legal) {
      const std::size_t known = face_.size();
      const auto position = static_cast<std::uint32_t>(face_.position(Key(state, action)));
      const auto slot = static_cast<std::uint32_t>(values_.size());
      double value = 0.0;
      if (position == known) {
        slots_.push_back(slot);
      } else {
        value = values_[slots_[position]];
        slots_[position] = slot;
      }
      pairs_.push_back(position);
      values_.push_back(value);
    }
  }

  // Whether the row's actions are legal's, in its order, by the names the
  // Counter keeps: the list the row was resolved for may be gone.
  bool sameActions(const Row& row, const ActionList& legal) const {
    for (std::size_t i = 0; i < row.count; ++i)
      if (!sameText(nameAt(row.first + i), legal[i])) return false;
    return true;
  }

  // The action's place in the row (row being found's number), the row's
  // count where it has none. The action last chosen there, as the update
  // that follows a choice names it, takes one short comparison, no search.
  [[gnu::always_inline]] std::size_t placeOf(const Row& found, std::uint32_t row, const Action& action) const {
    if (acted_.row == row && acted_.legal == found.legal && sameText((*acted_.legal)[acted_.index], action))
      return acted_.index;
    for (std::size_t i = 0; i < found.count; ++i)
      if (sameText(nameAt(found.first + i), action)) return i;
    return found.count;
  }

  // The action named by the pair whose value sits at the slot.
  const Action& nameAt(std::size_t slot) const { return face_.begin()[pairs_[slot]].first.second; }

  // The pair's place in the Counter's order, inserted with 0 when missing.
  std::uint32_t positionOf(const Key& key) {
    const std::size_t known = face_.size();
    const auto position = static_cast<std::uint32_t>(face_.position(key));
    if (position == known) {
      slots_.push_back(static_cast<std::uint32_t>(values_.size()));
      pairs_.push_back(position);
      values_.push_back(0.0);
    }
    return position;
  }

  // The slot of the pair's value, inserted with 0 when missing.
  std::uint32_t slotOf(const Key& key) { return slots_[positionOf(key)]; }

  // The pairs in first-insertion order; their values are the store's,
  // copied in when the Counter is read.
  mutable Counter<Key> face_;
  // Every value, rows side by side; a row laid out anew leaves its old
  // values behind unused.
  std::vector<double> values_;
  std::vector<std::uint32_t> slots_;  // by the pair's place in face_: the slot of its value
  std::vector<std::uint32_t> pairs_;  // by slot: the place in face_ of the pair whose value it holds
  StateRows<State, Row> rows_;
  Acted acted_;
  std::uint32_t lastRow_ = npos;
};

}  // namespace mdplab::agents
