#pragma once
// Any MDP as a tabular model: states numbered in the MDP's order
// (getStates()), actions numbered as a given list names them (else in the
// order they first appear, state by state), every outcome kept in the MDP's
// order with its own reward, so that backups on the model perform the
// Counter-based Q-value's very operations and give its bits. The rows are
// shared by shape (the planners' storage: the grids' speed), built by the
// MDP itself when it knows its own structure (DirectCompilation), else
// through its interface; or in matrices per action where a caller asks for
// them.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mdplab/core/mdp.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/planning/directCompilation.hpp"
#include "mdplab/planning/sharedShapeRows.hpp"
#include "mdplab/planning/stateIndex.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

// How a compiled model stores its rows.
enum class RowStorage : std::uint8_t {
  sharedShapes,  // per distinct shape (the sweeps' storage)
  matrices,      // per action a matrix in compressed sparse rows
};

// A model built from an MDP and, where asked for, its states by index.
template <class State>
struct CompiledModel {
  TabularMdp model;
  std::vector<State> states;  // empty unless asked for
};

namespace detail {

template <class State>
std::string text(const State& state) {
  std::ostringstream out;
  out << state;
  return out.str();
}

}  // namespace detail

// The numbers of a model's actions: a given list's places, or numbered as
// they first appear.
class ActionNumbers {
 public:
  explicit ActionNumbers(const core::ActionList& given) : names_(given), fixed_(!given.empty()) {
    for (std::size_t a = 0; a < names_.size(); ++a) number_.emplace(names_[a], static_cast<std::uint32_t>(a));
  }
  // The action's number, a new one for an action first seen unless the list
  // was given; nothing for an action missing from a given list.
  std::optional<std::uint32_t> of(const core::Action& action) {
    const auto found = number_.find(action);
    if (found != number_.end()) return found->second;
    if (fixed_) return std::nullopt;
    names_.push_back(action);
    return number_.emplace(action, static_cast<std::uint32_t>(names_.size() - 1)).first->second;
  }
  // The actions numbered; one that no state offers when there are none,
  // since a model has at least one.
  std::size_t count() const { return std::max<std::size_t>(names_.size(), 1); }

 private:
  core::ActionList names_;
  bool fixed_;
  std::unordered_map<core::Action, std::uint32_t> number_;
};

namespace detail {

// What the builders say before each message.
inline const char* speaker(RowStorage storage) {
  return storage == RowStorage::sharedShapes ? "value iteration: " : "tabular model: ";
}

// The MDP's states indexed; refuses a state listed twice.
template <class State>
void indexStates(const std::vector<State>& states, StateIndex<State>& index, RowStorage storage) {
  for (std::size_t s = 0; s < states.size(); ++s)
    if (index.add(static_cast<typename StateIndex<State>::Index>(s)) != StateIndex<State>::kNone)
      throw std::invalid_argument(std::string(speaker(storage)) + "getStates() lists the state " + text(states[s]) +
                                  " twice");
}

template <class State>
[[noreturn]] void refuseMissing(const State& state, RowStorage storage) {
  throw std::invalid_argument(std::string(speaker(storage)) + "the state " + text(state) +
                              " is reachable but missing from getStates()");
}

template <class State>
[[noreturn]] void refuseAction(const State& state, const core::Action& action, RowStorage storage) {
  throw std::invalid_argument(std::string(speaker(storage)) + "the state " + text(state) + " offers the action \"" +
                              action + "\", which is not among the actions given");
}

// The next state's index minus s, as a key word. Neighbouring states mostly
// share a shape, so the previous state's word at the same place is tried
// first; the hash lookup serves when it misses.
template <class State>
std::uint64_t offsetTo(const std::vector<State>& states, const State& nextState, std::size_t s,
                       const StateIndex<State>& index, const SharedShapeRows::ShapeKey& previousKey,
                       std::size_t place) {
  if (place < previousKey.size()) {
    const std::size_t guess = s + static_cast<std::size_t>(previousKey[place]);  // wraps like the subtraction
    if (guess < states.size() && states[guess] == nextState) return previousKey[place];
  }
  const auto next = index.find(nextState);
  if (next == StateIndex<State>::kNone) refuseMissing(nextState, RowStorage::sharedShapes);
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(next) - static_cast<std::int64_t>(s));
}

// Rows shared by shape through the MDP interface, state by state in its order.
template <class State>
TabularMdp sharedShapesThroughInterface(const core::MarkovDecisionProcess<State>& mdp,
                                        const std::vector<State>& states, const StateIndex<State>& index,
                                        const core::ActionList& actionNames) {
  using Index = SharedShapeRows::Index;
  ActionNumbers numbers(actionNames);
  const std::size_t n = states.size();
  SharedShapeRows::Builder builder(n);
  // A state of its predecessor's shape (most cells) skips the hashing.
  SharedShapeRows::ShapeKey key, previousKey;
  Index previousShape = 0;
  std::vector<typename core::MarkovDecisionProcess<State>::Transition> transitions;
  for (std::size_t s = 0; s < n; ++s) {
    const State& state = states[s];
    key.clear();
    for (const core::Action& action : mdp.getPossibleActions(state)) {
      const std::optional<std::uint32_t> number = numbers.of(action);
      if (!number) refuseAction(state, action, RowStorage::sharedShapes);
      mdp.transitionsInto(state, action, transitions);
      key.push_back(*number);
      key.push_back(transitions.size());
      for (const auto& [nextState, probability] : transitions) {
        const double reward = mdp.getReward(state, action, nextState).value();
        key.push_back(std::bit_cast<std::uint64_t>(probability));
        key.push_back(std::bit_cast<std::uint64_t>(reward));
        key.push_back(offsetTo(states, nextState, s, index, previousKey, key.size()));
      }
    }
    if (s == 0 || key != previousKey) previousShape = builder.shape(key);
    builder.append(previousShape, mdp.isTerminal(state));
    key.swap(previousKey);
  }
  return TabularMdp(std::move(builder).finish(), numbers.count(), 0);
}

// Rows in matrices per action through the MDP interface, starting at the
// MDP's start state.
template <class State>
TabularMdp matricesThroughInterface(const core::MarkovDecisionProcess<State>& mdp, const std::vector<State>& states,
                                    const StateIndex<State>& index, const core::ActionList& actionNames) {
  auto indexOf = [&](const State& state) {
    const auto found = index.find(state);
    if (found == StateIndex<State>::kNone) refuseMissing(state, RowStorage::matrices);
    return static_cast<TabularIndex>(found);
  };
  // Numbered first, so that every action's matrix is there from the start.
  ActionNumbers numbers(actionNames);
  if (actionNames.empty())
    for (const State& state : states)
      for (const core::Action& action : mdp.getPossibleActions(state)) numbers.of(action);
  const std::size_t actionCount = numbers.count();

  struct Owned {
    std::vector<std::vector<TabularOffset>> rowStart;
    std::vector<std::vector<TabularIndex>> column;
    std::vector<std::vector<double>> probability, reward;
  };
  auto owned = std::make_shared<Owned>();
  owned->rowStart.assign(actionCount, {0});
  owned->column.resize(actionCount);
  owned->probability.resize(actionCount);
  owned->reward.resize(actionCount);
  std::vector<typename core::MarkovDecisionProcess<State>::Transition> outcomes;
  for (const State& state : states) {
    for (const core::Action& action : mdp.getPossibleActions(state)) {
      const std::optional<std::uint32_t> number = numbers.of(action);
      if (!number) refuseAction(state, action, RowStorage::matrices);
      const std::size_t a = *number;
      if (owned->column[a].size() != static_cast<std::size_t>(owned->rowStart[a].back()))
        throw std::invalid_argument("tabular model: the state " + text(state) + " offers the action \"" + action +
                                    "\" twice");
      mdp.transitionsInto(state, action, outcomes);
      for (const auto& [next, probability] : outcomes) {
        owned->column[a].push_back(indexOf(next));
        owned->probability[a].push_back(probability);
        owned->reward[a].push_back(mdp.getReward(state, action, next).value());
      }
    }
    for (std::size_t a = 0; a < actionCount; ++a)
      owned->rowStart[a].push_back(static_cast<TabularOffset>(owned->column[a].size()));
  }

  TabularArrays arrays{.states = states.size(), .actions = {}, .rewards = {}, .owner = {}, .keepTransitionRewards = true,
                       .start = static_cast<std::size_t>(indexOf(mdp.getStartState()))};
  for (std::size_t a = 0; a < actionCount; ++a)
    arrays.actions.push_back({.rowStart = owned->rowStart[a], .column = owned->column[a],
                              .probability = owned->probability[a], .reward = owned->reward[a]});
  arrays.owner = std::move(owned);
  return TabularMdp(std::move(arrays));
}

}  // namespace detail

// The model of the MDP through its interface, even where the MDP compiles
// itself: actions numbered as actionNames lists them (in order of first
// appearance when empty), its states by index when withStates. Rows shared
// by shape start at state 0 (the planners ask for no start); matrices at
// the MDP's start state.
template <class State>
CompiledModel<State> compileThroughInterface(const core::MarkovDecisionProcess<State>& mdp,
                                             const core::ActionList& actionNames = {},
                                             RowStorage storage = RowStorage::sharedShapes, bool withStates = true) {
  std::vector<State> states = mdp.getStates();
  SharedShapeRows::Builder::checkStates(states.size());
  StateIndex<State> index(states);
  detail::indexStates(states, index, storage);
  TabularMdp model = storage == RowStorage::sharedShapes
                         ? detail::sharedShapesThroughInterface(mdp, states, index, actionNames)
                         : detail::matricesThroughInterface(mdp, states, index, actionNames);
  if (!withStates) states = {};
  return {std::move(model), std::move(states)};
}

// The same, built by the MDP itself where it offers that (rows shared by
// shape only).
template <class State>
CompiledModel<State> compileMdp(const core::MarkovDecisionProcess<State>& mdp, const core::ActionList& actionNames = {},
                                RowStorage storage = RowStorage::sharedShapes, bool withStates = true) {
  if (storage == RowStorage::sharedShapes)
    if (const auto* direct = dynamic_cast<const DirectCompilation<State>*>(&mdp))
      return direct->compiled(actionNames, withStates);
  return compileThroughInterface(mdp, actionNames, storage, withStates);
}

}  // namespace mdplab::planning
