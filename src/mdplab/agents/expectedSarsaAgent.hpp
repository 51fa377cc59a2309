#pragma once
// Expected SARSA: learns towards the expected Q-value of the next state
// under the epsilon-greedy policy the agent follows, the exactly-best
// actions sharing the greedy part alike. The update draws nothing.
#include <cstddef>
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
    double& q = this->entry(state, action);
    q = (1 - alpha) * q + alpha * target;
  }

  // The Q-value of the state expected under the epsilon-greedy policy; 0
  // where the state offers nothing.
  double expectedValue(const State& state) {
    const ActionList& legal = this->getLegalActions(state);
    if (legal.empty()) return 0.0;
    const auto value = [&](std::size_t i) { return this->tableValue(state, legal[i]); };
    const double best = largestOf(legal.size(), value);
    std::size_t bestCount = 0;
    for (std::size_t i = 0; i < legal.size(); ++i) bestCount += value(i) == best;
    const double epsilon = this->epsilon;
    const double explore = epsilon / static_cast<double>(legal.size());
    const double exploit = (1 - epsilon) / static_cast<double>(bestCount);
    double expected = 0.0;
    for (std::size_t i = 0; i < legal.size(); ++i) {
      const double q = value(i);
      expected += q * (q == best ? explore + exploit : explore);
    }
    return expected;
  }
};

}  // namespace mdplab::agents
