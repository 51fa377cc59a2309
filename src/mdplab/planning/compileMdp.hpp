#pragma once
// Compiling an MDP for value iteration: through its interface (actions,
// transitions and rewards asked state by state), or by the MDP itself when
// it knows its own structure (DirectCompilation), into the same arrays.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/core/mdp.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/planning/compiledMdp.hpp"
#include "mdplab/planning/directCompilation.hpp"
#include "mdplab/planning/stateIndex.hpp"

namespace mdplab::planning {

namespace detail {

template <class State>
std::string text(const State& state) {
  std::ostringstream out;
  out << state;
  return out.str();
}

// The next state's index minus s, as a key word. Neighbouring states mostly
// share a shape, so the previous state's word at the same place is tried
// first; the hash lookup serves when it misses.
template <class State>
std::uint64_t offsetTo(const std::vector<State>& states, const State& nextState, std::size_t s,
                       const StateIndex<State>& index, const typename CompiledMdp<State>::ShapeKey& previousKey,
                       std::size_t place) {
  if (place < previousKey.size()) {
    const std::size_t guess = s + static_cast<std::size_t>(previousKey[place]);  // wraps like the subtraction
    if (guess < states.size() && states[guess] == nextState) return previousKey[place];
  }
  const auto next = index.find(nextState);
  if (next == StateIndex<State>::kNone)
    throw std::invalid_argument("value iteration: the state " + text(nextState) +
                                " is reachable but missing from getStates()");
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(next) - static_cast<std::int64_t>(s));
}

}  // namespace detail

// Compiles any MDP through its interface, state by state in its order.
template <class State>
CompiledMdp<State> compileThroughInterface(const core::MarkovDecisionProcess<State>& mdp) {
  using Compiled = CompiledMdp<State>;
  using Index = typename Compiled::Index;
  std::vector<State> states = mdp.getStates();
  const std::size_t n = states.size();
  typename Compiled::Builder builder(n);
  StateIndex<State> index(states);
  for (std::size_t s = 0; s < n; ++s)
    if (index.add(static_cast<Index>(s)) != StateIndex<State>::kNone)
      throw std::invalid_argument("value iteration: getStates() lists the state " + detail::text(states[s]) +
                                  " twice");

  // A state of its predecessor's shape (most cells) skips the hashing.
  typename Compiled::ShapeKey key, previousKey;
  Index previousShape = 0;
  std::vector<typename Compiled::Transition> transitions;
  for (std::size_t s = 0; s < n; ++s) {
    const State& state = states[s];
    key.clear();
    for (const core::Action& action : mdp.getPossibleActions(state)) {
      mdp.transitionsInto(state, action, transitions);
      key.push_back(transitions.size());
      for (const auto& [nextState, probability] : transitions) {
        const double reward = mdp.getReward(state, action, nextState).value();
        key.push_back(std::bit_cast<std::uint64_t>(probability));
        key.push_back(std::bit_cast<std::uint64_t>(reward));
        key.push_back(detail::offsetTo(states, nextState, s, index, previousKey, key.size()));
      }
    }
    if (s == 0 || key != previousKey) previousShape = builder.shape(key);
    builder.append(previousShape, mdp.isTerminal(state));
    key.swap(previousKey);
  }
  return std::move(builder).finish(std::move(states));
}

// The MDP compiled, by the MDP itself when it offers that, else through its
// interface.
template <class State>
CompiledMdp<State> compile(const core::MarkovDecisionProcess<State>& mdp) {
  if (const auto* direct = dynamic_cast<const DirectCompilation<State>*>(&mdp)) return direct->compiled();
  return compileThroughInterface(mdp);
}

}  // namespace mdplab::planning
