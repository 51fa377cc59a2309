#pragma once
// What the learners beside Q-learning share: QLearningAgent's Q-table, its
// epsilon-greedy choice and episode hooks, plus reading and writing single
// Q-values of the table by the state's row.
#include <cstdint>
#include <utility>

#include "mdplab/agents/qlearningAgents.hpp"

namespace mdplab::agents {

template <class State>
class TabularLearner : public QLearningAgent<State> {
 public:
  using QKey = std::pair<State, Action>;
  using QLearningAgent<State>::QLearningAgent;

 protected:
  // change(q) on the Q-value of (state, action), inserted with 0 when
  // missing (QTable::changeValue). Throws what the action function throws
  // for a state it does not know, before anything changes.
  template <class Change>
  void changeEntry(const State& state, const Action& action, Change&& change) {
    this->q_values.changeValue(checkedRow(state), state, action, change);
  }

  // The state's row in the table (or none), having asked the action
  // function about a state without one: it throws for a state it does not know.
  std::uint32_t checkedRow(const State& state) {
    const auto row = this->q_values.rowFound(state);
    if (row == QTable<State>::npos) (void)this->getLegalActions(state);
    return row;
  }

  // The Q-value of (state, action), 0 for a pair never set; nothing inserted.
  double tableValue(const State& state, const Action& action) const { return this->q_values.get(QKey(state, action)); }
};

}  // namespace mdplab::agents
