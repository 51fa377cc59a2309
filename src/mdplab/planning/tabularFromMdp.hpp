#pragma once
// Any MDP as a tabular model: states numbered in the MDP's order
// (getStates()), actions numbered as a given list names them (else in the
// order they first appear, state by state), every outcome kept in the MDP's
// order with its own reward. Backups on the model then perform the MDP's
// compiled backups' very operations, and give their bits.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mdplab/core/mdp.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/planning/compileMdp.hpp"
#include "mdplab/planning/stateIndex.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

// The MDP's actions in the order they first appear, state by state.
template <class State>
core::ActionList actionsInOrder(const core::MarkovDecisionProcess<State>& mdp) {
  core::ActionList names;
  for (const State& state : mdp.getStates())
    for (const core::Action& action : mdp.getPossibleActions(state))
      if (std::find(names.begin(), names.end(), action) == names.end()) names.push_back(action);
  return names;
}

// The model with actions numbered as actionNames lists them (actionsInOrder()
// when empty).
template <class State>
TabularMdp tabularFromMdp(const core::MarkovDecisionProcess<State>& mdp, const core::ActionList& actionNames = {}) {
  using Index = typename StateIndex<State>::Index;
  const std::vector<State> states = mdp.getStates();
  StateIndex<State> index(states);
  for (std::size_t s = 0; s < states.size(); ++s)
    if (index.add(static_cast<Index>(s)) != StateIndex<State>::kNone)
      throw std::invalid_argument("tabular model: getStates() lists the state " + detail::text(states[s]) + " twice");
  auto indexOf = [&](const State& state) {
    const Index found = index.find(state);
    if (found == StateIndex<State>::kNone)
      throw std::invalid_argument("tabular model: the state " + detail::text(state) +
                                  " is reachable but missing from getStates()");
    return static_cast<TabularIndex>(found);
  };

  core::ActionList names = actionNames.empty() ? actionsInOrder(mdp) : actionNames;
  if (names.empty()) names.push_back("none");  // no state offers anything: one action, never offered
  std::unordered_map<core::Action, std::size_t> number;
  for (std::size_t a = 0; a < names.size(); ++a) number.emplace(names[a], a);

  struct Owned {
    std::vector<std::vector<TabularOffset>> rowStart;
    std::vector<std::vector<TabularIndex>> column;
    std::vector<std::vector<double>> probability, reward;
  };
  auto owned = std::make_shared<Owned>();
  const std::size_t actionCount = names.size();
  owned->rowStart.assign(actionCount, {0});
  owned->column.resize(actionCount);
  owned->probability.resize(actionCount);
  owned->reward.resize(actionCount);
  std::vector<typename core::MarkovDecisionProcess<State>::Transition> outcomes;
  for (const State& state : states) {
    for (const core::Action& action : mdp.getPossibleActions(state)) {
      const auto found = number.find(action);
      if (found == number.end())
        throw std::invalid_argument("tabular model: the state " + detail::text(state) + " offers the action \"" +
                                    action + "\", which is not among the actions given");
      const std::size_t a = found->second;
      if (owned->column[a].size() != static_cast<std::size_t>(owned->rowStart[a].back()))
        throw std::invalid_argument("tabular model: the state " + detail::text(state) + " offers the action \"" +
                                    action + "\" twice");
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

}  // namespace mdplab::planning
