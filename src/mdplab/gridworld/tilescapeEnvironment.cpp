/*
 * Keeps the current state of a Tilescape episode and moves it by sampling the MDP's transitions
 * from flat SamplingTables. The tables are built at construction and rebuilt by currentTables once
 * they no longer compile the MDP as it is set now. step draws its random number before it fetches
 * the tables. getRandomNextState is const, so on a stale table it samples from a temporary one and
 * leaves the stored one in place.
 */
#include "mdplab/gridworld/tilescapeEnvironment.hpp"

#include "mdplab/gridworld/samplingTables.hpp"

namespace mdplab::gridworld {

TilescapeEnvironment::TilescapeEnvironment(TilescapePtr mdp, core::MersenneTwister& generator)
    : tilescape(std::move(mdp)), compiled_(std::make_shared<const SamplingTables>(tilescape)), generator_(&generator) {
  // The episode starts at the MDP's start state.
  reset();
}

// One step from the current state: the draw first, then the tables for the
// MDP as it is now, then the walk.
template <class Named>
std::pair<State, Number> TilescapeEnvironment::step(Named action) {
  const double r = core::uniformFrom(*generator_);
  auto result = currentTables().sample(state, action, r);
  state = result.first;
  return result;
}

const SamplingTables& TilescapeEnvironment::currentTables() {
  // The old tables are replaced, not changed, because copies of the environment may share them.
  if (!compiled_->compiles(*tilescape)) compiled_ = std::make_shared<const SamplingTables>(tilescape);
  return *compiled_;
}

std::pair<State, Number> TilescapeEnvironment::doAction(const Action& action) { return step<const Action&>(action); }

std::pair<State, Number> TilescapeEnvironment::doAction(ActionRef action) { return step(action); }

std::pair<State, Number> TilescapeEnvironment::getRandomNextState(const State& from, const Action& action,
                                                                  core::RandomSource* random) const {
  const double r = random ? random->random() : core::uniformFrom(*generator_);
  if (compiled_->compiles(*tilescape)) return compiled_->sample(from, action, r);
  // A const call cannot replace compiled_, so stale tables here mean a table built for this one
  // sample.
  return SamplingTables(tilescape).sample(from, action, r);
}

}  // namespace mdplab::gridworld
