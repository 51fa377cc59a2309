#pragma once
// SARSA: the on-policy one-step learner. The update chooses the next action
// (epsilon-greedy, as every choice) and learns towards its Q-value; the next
// choice in that state hands that very action out, so the generator sees the
// draws in the order Q-learning makes them.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <utility>

#include "mdplab/agents/tabularLearner.hpp"

namespace mdplab::agents {

template <class State>
class SarsaAgent : public TabularLearner<State> {
 public:
  explicit SarsaAgent(ReinforcementOptions<State> options = {}, int index = 0)
      : TabularLearner<State>(std::move(options), index) {}

  MaybeAction getAction(const State& state) override {
    const ActionRef action = chooseAction(state);
    return action ? MaybeAction(*action) : std::nullopt;
  }

  // The action the last update chose for this state, else a fresh choice.
  ActionRef chooseAction(const State& state) override {
    if (next_ && *nextState_ == state) {
      const ActionRef action = *next_;
      next_.reset();
      return action;
    }
    next_.reset();
    return QLearningAgent<State>::chooseAction(state);
  }

  void startEpisode() override {
    next_.reset();
    TabularLearner<State>::startEpisode();
  }

  // The choice the last update made and the next choice hands out, if any:
  // part of the agent's state for saving and restoring it.
  std::optional<std::pair<State, Action>> nextChoice() const {
    if (!next_) return std::nullopt;
    return std::pair<State, Action>(*nextState_, **next_);
  }
  // Restores a saved nextChoice; throws std::invalid_argument for an action
  // the state does not offer.
  void setNextChoice(const std::optional<std::pair<State, Action>>& choice) {
    next_.reset();
    if (!choice) return;
    const ActionList& legal = this->getLegalActions(choice->first);
    for (std::size_t i = 0; i < legal.size(); ++i)
      if (legal[i] == choice->second) {
        next_ = ActionRef(legal, i);
        nextState_ = choice->first;
        return;
      }
    throw std::invalid_argument("the next choice names an action its state does not offer");
  }

  void saveExtras(LearnerWriter<State>& archive) const override { archive.maybeKey(nextChoice()); }
  void restoreExtras(LearnerReader<State>& archive) override { setNextChoice(archive.maybeKey()); }

  void update(const State& state, const Action& action, const State& nextState, double reward) override {
    // Found before the next choice moves the table's memory of the last action to the next state.
    const auto row = this->checkedRow(state);
    const double target = reward + this->discount * chooseNext(nextState);
    this->q_values.changeValue(row, state, action, [&](double& q) { q += this->alpha * (target - q); });
  }

 protected:
  // Chooses the action to take in nextState and returns its Q-value; 0 where
  // nextState offers nothing (no draw then).
  double chooseNext(const State& nextState) {
    const ActionRef next = QLearningAgent<State>::chooseAction(nextState);
    next_.reset();
    if (!next) return 0.0;
    next_ = next;
    nextState_ = nextState;
    // The action just chosen there: the table finds its value without a search.
    return this->q_values.readValue(this->q_values.rowFound(nextState), nextState, *next);
  }

 private:
  std::optional<ActionRef> next_;
  std::optional<State> nextState_;
};

}  // namespace mdplab::agents
