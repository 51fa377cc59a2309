#pragma once
// A model given by its tables: states 0..S-1, actions 0..A-1, and each
// state's row of each action it offers: next states, probabilities and
// rewards. A state that offers no action is terminal, worth 0.
//
// The rows are stored in one of two ways behind one row interface
// (offers, qValue, greedy, backup, forEachOutcome, the sweeps):
//  - per action an S x S matrix in compressed sparse rows, with the
//    expected reward of every (state, action) pair. The model reads the
//    arrays where they lie: the caller's own (kept alive by the owner it
//    hands over), or those that building it from a dense array or from an
//    MDP filled. It checks them once, on construction, and refuses faulty
//    ones with a message naming the action and the state.
//  - shared by shape (sharedShapeRows.hpp), as an MDP compiles into them
//    (compileMdp.hpp): a state's actions in the MDP's order, ties to the
//    earliest in that order, its terminal flag the MDP's own. The grids'
//    sweeps run on these.
// Code that loops over states picks the storage once, with withRows().
//
// A model made from an MDP keeps each transition's own reward and backs up
// sum of p * (r + discount * V(next)) in the MDP's order, in either
// storage, so both give the same bits; any other model sums the rewards per
// transition into the expected ones on construction and backs up r(s, a) +
// discount * (sum of p * V(next)).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "mdplab/core/mdp.hpp"
#include "mdplab/planning/sharedShapeRows.hpp"
#include "mdplab/planning/streamAhead.hpp"

namespace mdplab::planning {

// State and action numbers, and next states in the matrices.
using TabularIndex = std::int32_t;
// Places in a matrix's entries.
using TabularOffset = std::int64_t;

// The largest reward magnitude a model takes.
using core::kLargestReward;

// One action's S x S matrix in compressed sparse rows: the entries of state
// s's row are [rowStart[s * stride], rowStart[s * stride + 1]). A stride of
// A reads one action's rows out of a single matrix of all (state, action)
// rows, row s * A + a, whose row starts are then viewed from entry a on.
struct SparseRowsView {
  std::span<const TabularOffset> rowStart;
  std::span<const TabularIndex> column;
  std::span<const double> probability;
  // Empty, or one reward per entry: the reward of that transition.
  std::span<const double> reward = {};
  std::size_t stride = 1;
};

// What a tabular model is built from.
struct TabularArrays {
  std::size_t states = 0;
  std::vector<SparseRowsView> actions;  // one per action
  // Expected rewards, S x A by state (entry s * A + a). May be empty when
  // every action's rows carry rewards per transition.
  std::span<const double> rewards = {};
  // Keeps the viewed arrays alive as long as the model (and its copies).
  std::shared_ptr<const void> owner = {};
  // Back up with the rewards per transition as given, rather than summed
  // (the form an MDP's compiled sweeps use).
  bool keepTransitionRewards = false;
  std::size_t start = 0;
};

class TabularMdp {
 public:
  // The matrices and rewards checked and viewed; throws std::invalid_argument
  // naming the action and the state of a faulty row.
  explicit TabularMdp(TabularArrays arrays);
  // Rows shared by shape, over `actions` actions (compileMdp.hpp builds them).
  TabularMdp(SharedShapeRows rows, std::size_t actions, std::size_t start);

  // One matrix of S * A rows, row s * A + a (rows.size() == S * A + 1),
  // viewed in place.
  static TabularMdp fromPairRows(std::size_t states, std::size_t actions, std::span<const TabularOffset> rowStart,
                                 std::span<const TabularIndex> column, std::span<const double> probability,
                                 std::span<const double> rewards, std::shared_ptr<const void> owner = {},
                                 std::size_t start = 0);

  // A dense A x S x S array of probabilities (entry (a * S + s) * S + next),
  // its non-zero entries copied into rows; rewards S x A, or A x S x S per
  // transition (summed, weighted by the probabilities, in next-state order).
  static TabularMdp fromDense(std::size_t states, std::size_t actions, std::span<const double> transitions,
                              std::span<const double> rewards, std::size_t start = 0);

  std::size_t states() const { return states_; }
  std::size_t size() const { return states_; }  // the sweeps' name for it
  std::size_t actions() const { return actions_; }
  std::size_t start() const { return start_; }
  // Stored entries, over all actions.
  std::size_t transitions() const { return transitions_; }
  bool keepsTransitionRewards() const { return keepTransitionRewards_; }
  // The arrays the model reads (its rows, rewards and what it derived), in bytes.
  std::size_t memoryBytes() const { return memoryBytes_; }
  // Whether the rows are shared by shape rather than in matrices per action.
  bool sharesShapes() const { return shapes_ != nullptr; }
  // The rows shared by shape; only where sharesShapes().
  const SharedShapeRows& sharedShapes() const { return *shapes_; }

  // The rows in matrices, for callers that by nature need the arrays
  // themselves (showing them); only where !sharesShapes().
  // The entries [begin, end) of state s's row of action a.
  struct Row {
    TabularOffset begin, end;
    bool empty() const { return begin == end; }
  };
  Row row(std::size_t s, std::size_t a) const {
    const Rows& m = rows_[a];
    const TabularOffset* first = m.rowStart + s * m.stride;
    return {first[0], first[1]};
  }
  // Action a's row starts: state s's row begins at rowStarts(a)[s * rowStride(a)].
  const TabularOffset* rowStarts(std::size_t a) const { return rows_[a].rowStart; }
  std::size_t rowStride(std::size_t a) const { return rows_[a].stride; }
  const TabularIndex* columns(std::size_t a) const { return rows_[a].column; }
  const double* probabilities(std::size_t a) const { return rows_[a].probability; }
  // Rewards per transition of action a's entries, or null where they were summed.
  const double* transitionRewards(std::size_t a) const { return rows_[a].reward; }
  // The expected rewards, S x A by state.
  const double* rewards() const { return rewards_; }

  // The rows in matrices behind the row interface: what withRows() hands a
  // caller for a model that does not share shapes.
  class MatrixRows {
   public:
    explicit MatrixRows(const TabularMdp& model) : m_(model) {}
    std::size_t size() const { return m_.states_; }
    bool offers(std::size_t s, std::size_t a) const { return !m_.row(s, a).empty(); }
    bool isTerminal(std::size_t s) const {
      for (std::size_t a = 0; a < m_.actions_; ++a)
        if (offers(s, a)) return false;
      return true;
    }
    std::size_t outcomeCount(std::size_t s, std::size_t a) const {
      const Row r = m_.row(s, a);
      return static_cast<std::size_t>(r.end - r.begin);
    }
    double qValue(std::size_t s, std::size_t a, double discount, const double* v) const {
      const Row r = m_.row(s, a);
      return m_.keepTransitionRewards_ ? entryRewardQ<false>(m_.rows_[a], r, discount, v)
                                       : m_.expectedRewardQ<false>(s, a, r, discount, v);
    }
    Greedy greedy(std::size_t s, double discount, const double* v) const {
      return m_.keepTransitionRewards_ ? m_.greedyOf<true, false>(s, discount, v)
                                       : m_.greedyOf<false, false>(s, discount, v);
    }
    double backup(std::size_t s, double discount, const double* v) const { return greedy(s, discount, v).value; }
    // Calls f(next, probability, reward) for the entries of state s's row
    // of action a, in order, the reward the transition's own where the
    // model keeps them, else the pair's expected one; an f that returns
    // bool stops at false.
    template <class F>
    void forEachOutcome(std::size_t s, std::size_t a, F&& f) const {
      const Rows& m = m_.rows_[a];
      const Row r = m_.row(s, a);
      for (TabularOffset k = r.begin; k < r.end; ++k) {
        const auto next = static_cast<std::size_t>(m.column[k]);
        const double reward = m.reward ? m.reward[k] : m_.reward(s, a);
        if constexpr (std::is_same_v<decltype(f(next, m.probability[k], reward)), bool>) {
          if (!f(next, m.probability[k], reward)) return;
        } else {
          f(next, m.probability[k], reward);
        }
      }
    }
    // Calls f(next, probability) for every entry of every row of s.
    template <class F>
    void forEachNext(std::size_t s, F&& f) const {
      for (std::size_t a = 0; a < m_.actions_; ++a) {
        const Rows& m = m_.rows_[a];
        const Row r = m_.row(s, a);
        for (TabularOffset k = r.begin; k < r.end; ++k) f(static_cast<std::size_t>(m.column[k]), m.probability[k]);
      }
    }

   private:
    const TabularMdp& m_;
  };

  // f(rows) with the model's rows as they are stored: SharedShapeRows or
  // MatrixRows, both with the row interface above. A loop over states
  // inside f chooses the storage once, not per state.
  template <class F>
  decltype(auto) withRows(F&& f) const {
    if (shapes_) return f(*shapes_);
    return f(MatrixRows(*this));
  }

  // The row interface on the model itself, for calls on a state or two.
  bool offers(std::size_t s, std::size_t a) const {
    return withRows([&](const auto& rows) { return rows.offers(s, a); });
  }
  // A state without actions (shared by shape: the MDP's own terminal flag).
  bool isTerminal(std::size_t s) const {
    return withRows([&](const auto& rows) { return rows.isTerminal(s); });
  }
  // The outcomes of action a in state s, none where s does not offer it.
  std::size_t outcomeCount(std::size_t s, std::size_t a) const {
    return withRows([&](const auto& rows) { return rows.outcomeCount(s, a); });
  }
  template <class F>
  void forEachOutcome(std::size_t s, std::size_t a, F&& f) const {
    withRows([&](const auto& rows) { rows.forEachOutcome(s, a, f); });
  }
  // The expected reward of (s, a); meaningful where s offers a.
  double reward(std::size_t s, std::size_t a) const {
    if (!shapes_) return rewards_[s * actions_ + a];
    double sum = 0.0;
    shapes_->forEachOutcome(s, a, [&](std::size_t, double p, double r) { sum += p * r; });
    return sum;
  }

  // Q(s, a) under the values v (by state); s must offer a.
  double qValue(std::size_t s, std::size_t a, double discount, const double* v) const {
    return withRows([&](const auto& rows) { return rows.qValue(s, a, discount, v); });
  }

  // The largest Q-value of s under v and the action attaining it first, or
  // (0, -1) for a terminal state. In matrices the actions are tried by
  // number, shared by shape in the MDP's order.
  Greedy greedy(std::size_t s, double discount, const double* v) const {
    return withRows([&](const auto& rows) { return rows.greedy(s, discount, v); });
  }
  double backup(std::size_t s, double discount, const double* v) const { return greedy(s, discount, v).value; }

  // The states with a transition of non-zero probability into each state.
  Predecessors predecessors() const {
    return withRows([&](const auto& rows) {
      return predecessorsOf(states_, [&](std::size_t s, auto&& f) { rows.forEachNext(s, f); });
    });
  }

  // out[s] = backup(s) under v for s in [begin, end): any split of the
  // states gives the same bits. With Measure, returns the largest
  // |out[s] - v[s]| of the range (0 otherwise).
  template <bool Measure>
  double sweep(double discount, const double* v, double* out, std::size_t begin, std::size_t end) const {
    if (shapes_) return shapes_->sweep<Measure>(discount, v, out, begin, end);
    return sweepRange<Measure, false>(discount, v, out, begin, end, nullptr);
  }
  // One sweep over every state.
  void sweep(double discount, const std::vector<double>& v, std::vector<double>& out) const {
    sweep<false>(discount, v.data(), out.data(), 0, states_);
  }

  // sweep<true> over all states that also writes each state's greedy action
  // (-1 where terminal) into policy.
  double greedySweep(double discount, const double* v, double* out, std::int32_t* policy) const {
    return greedySweep<true>(discount, v, out, policy, 0, states_);
  }
  // The same over the states [begin, end), measuring the largest change
  // only with Measure (0 otherwise): any split of the states gives the same bits.
  template <bool Measure>
  double greedySweep(double discount, const double* v, double* out, std::int32_t* policy, std::size_t begin,
                     std::size_t end) const {
    if (!shapes_) return sweepRange<Measure, true>(discount, v, out, begin, end, policy);
    double change = 0.0;
    for (std::size_t s = begin; s < end; ++s) {
      const Greedy best = shapes_->greedy(s, discount, v);
      out[s] = best.value;
      policy[s] = best.action;
      if constexpr (Measure) change = std::max(change, std::fabs(out[s] - v[s]));
    }
    return change;
  }

  // A sweep in place (Gauss-Seidel): the states in order, each backed up
  // from the values already written this sweep; with expected rewards a
  // block of kBlock states at a time (read before any is written), states
  // one by one otherwise. Returns the largest change.
  double sweepInPlace(double discount, double* v) const {
    double change = 0.0;
    auto oneByOne = [&](auto&& backup) {
      for (std::size_t s = 0; s < states_; ++s) {
        const double value = backup(s);
        change = std::max(change, std::fabs(value - v[s]));
        v[s] = value;
      }
      return change;
    };
    if (shapes_) return oneByOne([&](std::size_t s) { return shapes_->backup(s, discount, v); });
    if (keepTransitionRewards_)
      return oneByOne([&](std::size_t s) { return greedyOf<true, true>(s, discount, v).value; });
    double block[kBlock];
    for (std::size_t first = 0; first < states_; first += kBlock) {
      const std::size_t count = std::min(kBlock, states_ - first);
      backups<false>(discount, v, first, count, block, nullptr);
      for (std::size_t i = 0; i < count; ++i) {
        change = std::max(change, std::fabs(block[i] - v[first + i]));
        v[first + i] = block[i];
      }
    }
    return change;
  }

  // States a sweep of expected rewards takes at a time.
  static constexpr std::size_t kBlock = 128;

 private:
  struct Rows {
    const TabularOffset* rowStart;
    std::size_t stride;
    const TabularIndex* column;
    const double* probability;
    const double* reward;  // per entry, or null
  };

  // Sum of p * (r + discount * V(next)) from 0, in the entries' order: the
  // very operations of an MDP's compiled backup. With Fetch, the entries
  // ahead are fetched (a pass over many states).
  template <bool Fetch>
  static double entryRewardQ(const Rows& m, Row r, double discount, const double* v) {
    if constexpr (Fetch) {
      fetchAhead(m.probability, r.begin);
      fetchAhead(m.reward, r.begin);
      fetchAhead(m.column, r.begin);
    }
    double q = 0.0;
    for (TabularOffset k = r.begin; k < r.end; ++k) q += m.probability[k] * (m.reward[k] + discount * v[m.column[k]]);
    return q;
  }
  // The sum of p * V(next) over the entries [begin, end), in two partial
  // sums: two additions in flight.
  template <bool Fetch>
  static double weightedSum(const Rows& m, TabularOffset begin, TabularOffset end, const double* v) {
    if constexpr (Fetch) {
      fetchAhead(m.probability, begin);
      fetchAhead(m.column, begin);
    }
    double even = 0.0, odd = 0.0;
    TabularOffset k = begin;
    for (; k + 1 < end; k += 2) {
      even += m.probability[k] * v[m.column[k]];
      odd += m.probability[k + 1] * v[m.column[k + 1]];
    }
    if (k < end) even += m.probability[k] * v[m.column[k]];
    return even + odd;
  }

  // r(s, a) + discount * (sum of p * V(next)).
  template <bool Fetch>
  double expectedRewardQ(std::size_t s, std::size_t a, Row r, double discount, const double* v) const {
    return reward(s, a) + discount * weightedSum<Fetch>(rows_[a], r.begin, r.end, v);
  }

  template <bool EntryRewards, bool Fetch>
  Greedy greedyOf(std::size_t s, double discount, const double* v) const {
    // Without a branch on the winner, as in blockBackups.
    Greedy best{-std::numeric_limits<double>::infinity(), -1};
    for (std::size_t a = 0; a < rows_.size(); ++a) {
      const Row r = row(s, a);
      if (r.empty()) continue;
      const double q = EntryRewards ? entryRewardQ<Fetch>(rows_[a], r, discount, v)
                                    : expectedRewardQ<Fetch>(s, a, r, discount, v);
      const bool better = q > best.value;
      best.value = better ? q : best.value;
      best.action = better ? static_cast<int>(a) : best.action;
    }
    if (best.action < 0) best.value = 0.0;
    return best;
  }

  // sweep() over [begin, end), with Record also writing policy[s].
  template <bool Measure, bool Record>
  double sweepRange(double discount, const double* v, double* out, std::size_t begin, std::size_t end,
                    std::int32_t* policy) const {
    double change = 0.0;
    for (std::size_t first = begin; first < end; first += kBlock) {
      const std::size_t count = std::min(kBlock, end - first);
      backups<Record>(discount, v, first, count, out + first, Record ? policy + first : nullptr);
      if constexpr (Measure)
        for (std::size_t s = first; s < first + count; ++s) change = std::max(change, std::fabs(out[s] - v[s]));
    }
    return change;
  }

  // out[i] = backup(first + i) under v for the count (at most kBlock) states
  // from first, and with Record action[i] = the greedy action (-1 where
  // terminal). Rewards per transition and one matrix of all pairs go state
  // by state, each state's rows in order; one matrix per action goes one
  // action at a time over all the states (blockBackups).
  template <bool Record>
  void backups(double discount, const double* v, std::size_t first, std::size_t count, double* out,
               std::int32_t* action) const {
    if (!keepTransitionRewards_ && !pairRows_) return blockBackups<Record>(discount, v, first, count, out, action);
    for (std::size_t i = 0; i < count; ++i) {
      const Greedy best = keepTransitionRewards_ ? greedyOf<true, true>(first + i, discount, v)
                                                 : greedyOf<false, true>(first + i, discount, v);
      out[i] = best.value;
      if constexpr (Record) action[i] = best.action;
    }
  }

  // backups() one action at a time over all the states: each action's rows
  // are read in order, a few streams at a time (the values' reads, in no
  // order, bound a sweep). The operations of each Q-value and of the
  // maximum are expectedRewardQ's and greedyOf's, in their order.
  template <bool Record>
  void blockBackups(double discount, const double* v, std::size_t first, std::size_t count, double* out,
                    std::int32_t* action) const {
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    double best[kBlock];
    std::fill(best, best + count, kNone);
    if constexpr (Record) std::fill(action, action + count, -1);
    const std::size_t actionCount = rows_.size();
    for (std::size_t a = 0; a < actionCount; ++a) {
      const Rows& m = rows_[a];
      const TabularOffset* start = m.rowStart + first * m.stride;
      const double* reward = rewards_ + first * actionCount + a;
      for (std::size_t i = 0; i < count; ++i) {
        const TabularOffset begin = start[i * m.stride], end = start[i * m.stride + 1];
        if (begin == end) continue;
        const double q = reward[i * actionCount] + discount * weightedSum<true>(m, begin, end, v);
        // Without a branch: which action wins is as good as random, and a
        // mispredicted branch costs more than the row's arithmetic. The
        // Q-values are finite (the model's numbers are), so the first
        // offered action always beats kNone.
        const bool better = q > best[i];
        best[i] = better ? q : best[i];
        if constexpr (Record) action[i] = better ? static_cast<std::int32_t>(a) : action[i];
      }
    }
    for (std::size_t i = 0; i < count; ++i) out[i] = best[i] == kNone ? 0.0 : best[i];
  }

  std::size_t states_ = 0;
  std::size_t actions_ = 0;
  std::size_t start_ = 0;
  std::size_t transitions_ = 0;
  std::size_t memoryBytes_ = 0;
  bool keepTransitionRewards_ = false;
  bool pairRows_ = false;
  std::vector<Rows> rows_;
  const double* rewards_ = nullptr;  // S x A
  std::shared_ptr<const void> owner_;
  std::shared_ptr<const std::vector<double>> summedRewards_;  // when rewards came per transition
  std::shared_ptr<const SharedShapeRows> shapes_;              // or null: the rows are in rows_
};

}  // namespace mdplab::planning
