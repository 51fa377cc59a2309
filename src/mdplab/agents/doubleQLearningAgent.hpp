#pragma once
// Double Q-learning: two tables, one fair coin per update picks the one that
// learns; it takes its next action by its own values and its target from
// the other's value of that action. The agent acts and reports on the mean
// of the two, kept in q_values, so that the choice, its ties and the value
// displays read one table as Q-learning's do.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "mdplab/agents/qTable.hpp"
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
    const std::uint32_t firstRow = first_.rowFound(state);
    const std::uint32_t secondRow = second_.rowFound(state);
    // A row is made only after the state's legal actions were asked for: known good.
    if (firstRow == QTable<State>::npos) (void)this->getLegalActions(state);
    const bool first = core::uniformFrom(this->generator()) < 0.5;
    QTable<State>& learning = first ? first_ : second_;
    QTable<State>& judging = first ? second_ : first_;
    const std::uint32_t learningRow = first ? firstRow : secondRow;
    const std::uint32_t judgingRow = first ? secondRow : firstRow;
    const double alpha = this->alpha;
    const double target = reward + this->discount * crossValue(learning, judging, nextState);
    double q = 0.0;
    learning.changeValue(learningRow, state, action, [&](double& learnt) {
      learnt = (1 - alpha) * learnt + alpha * target;
      q = learnt;
    });
    const double other = judging.peekValue(judgingRow, state, action);
    // The sum is the same in either order.
    this->changeEntry(state, action, [&](double& mean) { mean = (q + other) * 0.5; });
  }

  // The two tables, keyed by (state, action). Reading a state's values
  // enters its legal pairs with 0, as the main table does.
  const Counter<QKey>& firstTable() const { return first_.counter(); }
  const Counter<QKey>& secondTable() const { return second_.counter(); }
  // Restores saved tables; q_values must be restored to their mean alongside.
  void setTables(Counter<QKey> first, Counter<QKey> second) {
    first_ = std::move(first);
    second_ = std::move(second);
  }

  void saveExtras(LearnerWriter<State>& archive) const override {
    archive.counter(firstTable());
    archive.counter(secondTable());
  }
  void restoreExtras(LearnerReader<State>& archive) override {
    Counter<QKey> first = archive.counter();
    setTables(std::move(first), archive.counter());
  }

 private:
  // The judging table's value of the learning table's best action in the
  // state (the first such in the legal order); 0 where it offers nothing.
  // Both read the state's row by number.
  double crossValue(QTable<State>& learning, QTable<State>& judging, const State& state) {
    const ActionList& legal = this->getLegalActions(state);
    if (legal.empty()) return 0.0;
    const std::size_t best = learning.firstBestAt(learning.rowAt(state), state, legal);
    return judging.valuesAt(judging.resolvedRow(state, legal))[best];
  }

  // Tables like the main one, so a state's values are read by row.
  QTable<State> first_;
  QTable<State> second_;
};

}  // namespace mdplab::agents
