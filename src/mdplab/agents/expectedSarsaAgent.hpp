#pragma once
// Expected SARSA: learns towards the expected Q-value of the next state
// under the epsilon-greedy policy the agent follows, the exactly-best
// actions sharing the greedy part alike. The update draws nothing.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "mdplab/agents/tabularLearner.hpp"

namespace mdplab::agents {

template <class State>
class ExpectedSarsaAgent : public TabularLearner<State> {
 public:
  explicit ExpectedSarsaAgent(ReinforcementOptions<State> options = {}, int index = 0)
      : TabularLearner<State>(std::move(options), index) {}

  void update(const State& state, const Action& action, const State& nextState, double reward) override {
    (void)this->getLegalActions(state);
    const double alpha = this->alpha;
    const double target = reward + this->discount * expectedValue(nextState);
    this->changeEntry(state, action, [&](double& q) { q = (1 - alpha) * q + alpha * target; });
  }

  // The Q-value of the state expected under the epsilon-greedy policy; 0
  // where the state offers nothing. Every action has epsilon / n of the
  // exploring part, the best ones share 1 - epsilon alike and all hold the
  // best value: epsilon * mean + (1 - epsilon) * best.
  double expectedValue(const State& state) {
    const ActionList& legal = this->getLegalActions(state);
    if (legal.empty()) return 0.0;
    const std::uint32_t row = this->q_values.rowAt(state);
    const double best = this->q_values.bestValueAt(row, state, legal);
    // The row is resolved: its values in the legal order.
    const double* values = this->q_values.valuesAt(row);
    double sum = 0.0;
    for (std::size_t i = 0; i < legal.size(); ++i) sum += values[i];
    const double epsilon = this->epsilon;
    return epsilon * (sum / static_cast<double>(legal.size())) + (1 - epsilon) * best;
  }
};

}  // namespace mdplab::agents
