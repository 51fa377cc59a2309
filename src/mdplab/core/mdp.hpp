#pragma once
// The model interface that planners read: states, actions, transition
// probabilities and rewards.
#include <concepts>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "mdplab/core/types.hpp"

namespace mdplab::core {

// The largest reward magnitude a model takes, a grid world's living reward
// and a learner's reward alike: values and returns built from larger ones
// could overflow (to infinity, then to NaN where infinities meet), and
// within it they stay finite for any discount below 1 and far from the
// limits of the linear program's solver.
inline constexpr double kLargestReward = 1e100;

// What a state must offer: value semantics, equality, ordering (sampling
// sorts keys), a hash and a text form.
template <class S>
concept StateType = std::regular<S> && std::totally_ordered<S> && requires(const S& s, std::ostream& out) {
  { std::hash<S>{}(s) } -> std::convertible_to<std::size_t>;
  { out << s } -> std::same_as<std::ostream&>;
};

template <class State>
class MarkovDecisionProcess {
 public:
  using Transition = std::pair<State, double>;

  virtual ~MarkovDecisionProcess() = default;

  // Every state, in an order the implementation fixes and keeps.
  virtual std::vector<State> getStates() const = 0;
  virtual State getStartState() const = 0;
  // The actions allowed in the state; empty for a terminal state.
  virtual const ActionList& getPossibleActions(const State& state) const = 0;
  // (next state, probability) pairs; the probabilities add up to 1.
  virtual std::vector<Transition> getTransitionStatesAndProbs(const State& state, const Action& action) const = 0;
  // The same pairs into `out` (replacing its contents): an MDP may fill the
  // buffer in place, which saves compiling a large one an allocation per action.
  virtual void transitionsInto(const State& state, const Action& action, std::vector<Transition>& out) const {
    out = getTransitionStatesAndProbs(state, action);
  }
  virtual Number getReward(const State& state, const Action& action, const State& nextState) const = 0;
  virtual bool isTerminal(const State& state) const = 0;
};

}  // namespace mdplab::core
