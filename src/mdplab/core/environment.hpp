#pragma once
// The acting interface that learners meet: a current state, the actions
// possible in a state, and a step that reports where it led and what it paid.
#include <utility>

#include "mdplab/core/types.hpp"

namespace mdplab::core {

template <class State>
class Environment {
 public:
  virtual ~Environment() = default;

  virtual State getCurrentState() const = 0;
  virtual const ActionList& getPossibleActions(const State& state) const = 0;
  // Acts from the current state; returns (next state, reward), next state first.
  virtual std::pair<State, Number> doAction(const Action& action) = 0;
  virtual void reset() = 0;
  // True when the current state offers no action.
  virtual bool isTerminal() const { return getPossibleActions(getCurrentState()).empty(); }
};

}  // namespace mdplab::core
