#pragma once
// The Tilescape environment: the current state, and steps sampled from the
// MDP's transitions with its generator, the process-wide one unless its
// owner gives another (or with a given source).
#include <memory>
#include <utility>

#include "mdplab/core/environment.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"

namespace mdplab::gridworld {

class SamplingTables;

// A Tilescape's legal actions as an agent's action function. An agent given
// this one, rather than any function answering the same, tells the episode
// runner that its legal lists are the MDP's own, state for state.
struct TilescapeActions {
  TilescapePtr mdp;
  const ActionList& operator()(const State& s) const { return mdp->getPossibleActions(s); }
};

class TilescapeEnvironment final : public core::Environment<State> {
 public:
  // generator: what every step draws from; it must outlive the environment.
  explicit TilescapeEnvironment(TilescapePtr tilescape, core::MersenneTwister& generator = core::generator());

  State getCurrentState() const override { return state; }
  const ActionList& getPossibleActions(const State& s) const override { return tilescape->getPossibleActions(s); }
  std::pair<State, Number> doAction(const Action& action) override;
  // The same by the action's place (as a decision hands it over): a place in
  // the state's own legal list needs no search by name.
  std::pair<State, Number> doAction(ActionRef action);
  void reset() override { state = tilescape->getStartState(); }

  // Samples one outcome: the draw comes first (from the given source, or the
  // environment's generator), then the outcomes are walked with a running sum.
  std::pair<State, Number> getRandomNextState(const State& state, const Action& action,
                                              core::RandomSource* random = nullptr) const;

  // The sampling tables for the MDP as it is now (compiled again when its
  // noise or living reward was set since): what a step walks.
  const SamplingTables& currentTables();
  core::MersenneTwister& generator() const { return *generator_; }

  TilescapePtr tilescape;
  State state;

 private:
  // doAction by text or by place.
  template <class Named>
  std::pair<State, Number> step(Named action);

  // The MDP's transitions as flat tables, compiled again when the MDP, its
  // noise or its living reward is no longer the one compiled. Shared and
  // never changed in place, so copies of the environment may share it.
  std::shared_ptr<const SamplingTables> compiled_;
  core::MersenneTwister* generator_;
};

}  // namespace mdplab::gridworld
