#include "mdplab/gridworld/samplingTables.hpp"

#include <stdexcept>

namespace mdplab::gridworld {

SamplingTables::SamplingTables(TilescapePtr mdp)
    : source_(std::move(mdp)),
      settingsChanged_(source_->settingsChanged()),
      width_(source_->grid().width),
      height_(source_->grid().height),
      shapes_(source_->shapes()),
      moveActions_(&moveActions()),
      exitActions_(&exitActions()),
      living_(source_->livingReward()),
      moves_(source_->noise()) {}

const ActionList& SamplingTables::actionsAt(std::size_t index) const {
  if (index == 0) return source_->getPossibleActions(TERMINAL_STATE);
  const auto height = static_cast<std::size_t>(source_->grid().height);
  return source_->getPossibleActions(
      State::cell(static_cast<int>((index - 1) / height), static_cast<int>((index - 1) % height)));
}

void SamplingTables::throwIllegalAction() { throw std::runtime_error("Illegal action!"); }

}  // namespace mdplab::gridworld
