#pragma once
// Double Q-learning: two tables, one fair coin per update picks the one that
// learns; it takes its next action by its own values and its target from
// the other's value of that action. The agent acts and reports on the mean
// of the two, kept in q_values, so that the choice, its ties and the value
// displays read one table as Q-learning's do.
#include <cstddef>
#include <utility>

#include "mdplab/agents/tabularLearner.hpp"
#include "mdplab/core/counter.hpp"

namespace mdplab::agents {

template <class State>
class DoubleQLearningAgent : public TabularLearner<State> {
 public:
  using QKey = std::pair<State, Action>;

  explicit DoubleQLearningAgent(ReinforcementOptions<State> options = {}, int index = 0)
      : TabularLearner<State>(std::move(options), index) {}

  void update(const State& state, const Action& action, const State& nextState, double reward) override {
    (void)this->getLegalActions(state);
    const bool first = core::flipCoin(0.5);
    Counter<QKey>& learning = first ? first_ : second_;
    const Counter<QKey>& judging = first ? second_ : first_;
    const double alpha = this->alpha;
    const double target = reward + this->discount * crossValue(learning, judging, nextState);
    const QKey key(state, action);
    double& q = learning[key];
    q = (1 - alpha) * q + alpha * target;
    this->entry(state, action) = (q + judging.get(key)) * 0.5;  // the sum is the same in either order
  }

  // The two tables, keyed by (state, action).
  const Counter<QKey>& firstTable() const { return first_; }
  const Counter<QKey>& secondTable() const { return second_; }
  // Restores saved tables; q_values must be restored to their mean alongside.
  void setTables(Counter<QKey> first, Counter<QKey> second) {
    first_ = std::move(first);
    second_ = std::move(second);
  }

 private:
  // The judging table's value of the learning table's best action in the
  // state (the first such in the legal order); 0 where it offers nothing.
  double crossValue(const Counter<QKey>& learning, const Counter<QKey>& judging, const State& state) const {
    const ActionList& legal = this->getLegalActions(state);
    if (legal.empty()) return 0.0;
    std::size_t best = 0;
    double bestValue = learning.get(QKey(state, legal[0]));
    for (std::size_t i = 1; i < legal.size(); ++i) {
      const double value = learning.get(QKey(state, legal[i]));
      if (value > bestValue) {
        bestValue = value;
        best = i;
      }
    }
    return judging.get(QKey(state, legal[best]));
  }

  Counter<QKey> first_;
  Counter<QKey> second_;
};

}  // namespace mdplab::agents
