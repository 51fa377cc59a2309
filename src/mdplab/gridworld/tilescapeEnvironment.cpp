#include "mdplab/gridworld/tilescapeEnvironment.hpp"


#include "mdplab/gridworld/samplingTables.hpp"

namespace mdplab::gridworld {

TilescapeEnvironment::TilescapeEnvironment(TilescapePtr mdp)
    : tilescape(std::move(mdp)), compiled_(std::make_shared<const SamplingTables>(tilescape)) {
  reset();
}

std::pair<State, Number> TilescapeEnvironment::doAction(const Action& action) {
  const double r = core::random();
  if (!compiled_->compiles(*tilescape)) compiled_ = std::make_shared<const SamplingTables>(tilescape);
  auto result = compiled_->sample(state, action, r);
  state = result.first;
  return result;
}

std::pair<State, Number> TilescapeEnvironment::doAction(ActionRef action) {
  const double r = core::random();
  if (!compiled_->compiles(*tilescape)) compiled_ = std::make_shared<const SamplingTables>(tilescape);
  auto result = compiled_->sample(state, action, r);
  state = result.first;
  return result;
}

std::pair<State, Number> TilescapeEnvironment::getRandomNextState(const State& from, const Action& action,
                                                                  core::RandomSource* random) const {
  const double r = random ? random->random() : core::random();
  if (compiled_->compiles(*tilescape)) return compiled_->sample(from, action, r);
  return SamplingTables(tilescape).sample(from, action, r);
}

}  // namespace mdplab::gridworld
