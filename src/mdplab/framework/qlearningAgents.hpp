#pragma once
// Agents that learn by trial and error: the tabular QLearningAgent and the
// RoamerQAgent that plays the board game.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mdplab/framework/learningAgents.hpp"
#include "mdplab/framework/counter.hpp"
#include "mdplab/framework/hashing.hpp"
#include "mdplab/framework/probability.hpp"
#include "mdplab/framework/random.hpp"

namespace framework {

template <class State>
class RoamerQAgent;

template <class State>
class QLearningAgent : public ReinforcementAgent<State> {
 public:
  using QKey = std::pair<State, Action>;

  explicit QLearningAgent(ReinforcementOptions<State> options = {}, int index = 0)
      : ReinforcementAgent<State>(std::move(options), index) {}

  // 0 for a pair never updated (and the read inserts it, as Counters do).
  double getQValue(const State& state, const Action& action) override { return q_values[QKey(state, action)]; }

  // The best Q-value over the legal actions; 0 without legal actions.
  double computeValueFromQValues(const State& state) { return bestValue(state, this->getLegalActions(state)); }

  // A uniform random choice among the exactly-best legal actions (one draw,
  // also for a single candidate); nothing without legal actions.
  MaybeAction computeActionFromQValues(const State& state) {
    return bestAction(state, this->getLegalActions(state));
  }

  // Epsilon-greedy: one coin flip and one uniform choice per call with legal
  // actions, no draw without them.
  MaybeAction getAction(const State& state) override {
    const ActionList& legal = this->getLegalActions(state);
    if (legal.empty()) return std::nullopt;
    if (flipCoin(this->epsilon)) return randomChoice(legal);
    return bestAction(state, legal);
  }

  void update(const State& state, const Action& action, const State& nextState, double reward) override {
    const double alpha = this->alpha;
    const double target = reward + this->discount * computeValueFromQValues(nextState);
    if (tableIsTheQFunction()) {
      const std::size_t slot = slotOf(state, action);  // may insert: before begin()
      double& q = q_values.begin()[slot].second;
      q = (1 - alpha) * q + alpha * target;
      return;
    }
    const double updated = (1 - alpha) * getQValue(state, action) + alpha * target;
    q_values[QKey(state, action)] = updated;
  }

  MaybeAction getPolicy(const State& state) override { return computeActionFromQValues(state); }
  double getValue(const State& state) override { return computeValueFromQValues(state); }

  // The Q-table, keyed by (state, action).
  Counter<QKey> q_values;

 private:
  static constexpr std::size_t kUnread = std::numeric_limits<std::size_t>::max();

  // Where the Q-values of one state's legal actions sit in q_values, by the
  // action's place in the legal list; kUnread until first read. A cache for
  // the hot path: slots are checked against the entry's key before use, and a
  // stale one (another legal list, a q_values assigned anew) is looked up again.
  struct Row {
    std::vector<std::size_t> slots;
  };

  double bestValue(const State& state, const ActionList& legal) {
    if (legal.empty()) return 0.0;
    if (!tableIsTheQFunction()) {
      double best = getQValue(state, legal.front());
      for (std::size_t i = 1; i < legal.size(); ++i) {
        const double q = getQValue(state, legal[i]);
        if (q > best) best = q;
      }
      return best;
    }
    const Row& row = resolvedRow(state, legal);
    double best = valueAt(row.slots[0]);
    for (std::size_t i = 1; i < legal.size(); ++i) {
      const double q = valueAt(row.slots[i]);
      if (q > best) best = q;
    }
    return best;
  }

  // The candidates are the legal actions whose Q-value equals the best
  // exactly, in the legal order; one uniform index picks among them.
  MaybeAction bestAction(const State& state, const ActionList& legal) {
    if (legal.empty()) return std::nullopt;
    const double best = bestValue(state, legal);
    if (!tableIsTheQFunction()) {
      std::vector<const Action*> candidates;
      for (const Action& action : legal)
        if (getQValue(state, action) == best) candidates.push_back(&action);
      return *randomChoice(candidates);
    }
    // Counted, then the drawn one found again: no list to allocate. The
    // row was resolved by bestValue just now.
    const Row& row = rowOf(state);
    std::size_t candidates = 0;
    for (std::size_t i = 0; i < legal.size(); ++i) candidates += valueAt(row.slots[i]) == best;
    std::size_t pick = randomIndex(candidates);
    for (std::size_t i = 0;; ++i)
      if (valueAt(row.slots[i]) == best && pick-- == 0) return legal[i];
  }

  // The state's row with every slot checked against (state, legal[i]), in
  // the legal order; a missing or stale slot is looked up (inserting the key
  // with 0), exactly as reading q_values[(state, legal[i])] would.
  const Row& resolvedRow(const State& state, const ActionList& legal) {
    Row& row = rowOf(state);
    if (row.slots.size() < legal.size()) row.slots.resize(legal.size(), kUnread);
    for (std::size_t i = 0; i < legal.size(); ++i)
      if (!holds(row.slots[i], state, legal[i])) row.slots[i] = q_values.position(QKey(state, legal[i]));
    return row;
  }

  double valueAt(std::size_t slot) const { return q_values.begin()[slot].second; }

  // The slot of (state, action): found among the row's slots when a read put
  // it there, otherwise looked up (and inserted) in q_values.
  std::size_t slotOf(const State& state, const Action& action) {
    for (std::size_t slot : rowOf(state).slots)
      if (holds(slot, state, action)) return slot;
    return q_values.position(QKey(state, action));
  }

  bool holds(std::size_t slot, const State& state, const Action& action) const {
    if (slot >= q_values.size()) return false;
    const QKey& key = q_values.begin()[slot].first;
    return key.first == state && sameText(key.second, action);
  }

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

  // The state's row; the two most recent are remembered, since a step reads
  // the rows of its state and of the state it reached.
  Row& rowOf(const State& state) {
    if (recent_[0].row && *recent_[0].state == state) return *recent_[0].row;
    if (recent_[1].row && *recent_[1].state == state) {
      std::swap(recent_[0], recent_[1]);
      return *recent_[0].row;
    }
    auto& entry = *rows_.try_emplace(state).first;
    recent_[1] = recent_[0];
    recent_[0] = Recent{&entry.first, &entry.second};
    return entry.second;
  }

  // True when getQValue is this class's own table lookup, so the rows may
  // stand in for it; a subclass with a Q-function of its own is asked through
  // getQValue.
  bool tableIsTheQFunction() {
    if (table_ < 0) table_ = typeid(*this) == typeid(QLearningAgent) || typeid(*this) == typeid(RoamerQAgent<State>);
    return table_ != 0;
  }

  // Points into rows_, whose entries never move.
  struct Recent {
    const State* state = nullptr;
    Row* row = nullptr;
  };
  std::unordered_map<State, Row, Hash> rows_;
  Recent recent_[2];
  signed char table_ = -1;
};

template <class State>
struct RoamerOptions {
  ActionFn<State> actionFn = {};
  OptionValue numTraining = 0;
  OptionValue epsilon = 0.05;
  OptionValue alpha = 0.2;
  OptionValue gamma = 0.8;
};

// The Q-learner of the board game: records each of its moves so that the
// game loop's score changes become its rewards.
template <class State>
class RoamerQAgent : public QLearningAgent<State> {
 public:
  explicit RoamerQAgent(RoamerOptions<State> options = {})
      : QLearningAgent<State>(ReinforcementOptions<State>{std::move(options.actionFn), options.numTraining,
                                                          options.epsilon, options.alpha, options.gamma},
                              0) {}

  MaybeAction getAction(const State& state) override {
    MaybeAction action = QLearningAgent<State>::getAction(state);
    this->doAction(state, action);
    return action;
  }
};

}  // namespace framework
