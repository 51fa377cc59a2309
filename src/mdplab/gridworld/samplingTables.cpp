#include "mdplab/gridworld/samplingTables.hpp"

#include <stdexcept>

#include "mdplab/core/sameText.hpp"

namespace mdplab::gridworld {

SamplingTables::SamplingTables(TilescapePtr mdp)
    : source_(std::move(mdp)),
      settingsChanged_(source_->settingsChanged()),
      width_(source_->grid().width),
      height_(source_->grid().height),
      places_(1 + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {
  auto compile = [&](const State& state) {
    Place& place = places_[indexOf(state)];
    place.actions = &source_->getPossibleActions(state);
    if (place.actions->size() > place.moves.size()) throw std::logic_error("a grid cell offers at most four actions");
    if (place.actions->empty()) return;
    place.reward = source_->getReward(state, place.actions->front(), state);
    Transitions outcomes;
    for (std::size_t k = 0; k < place.actions->size(); ++k) {
      source_->transitionsInto(state, (*place.actions)[k], outcomes);
      Move& move = place.moves[k];
      move.count = outcomes.size();
      move.sound = outcomes.size();
      double sum = 0.0;
      for (std::size_t i = 0; i < outcomes.size(); ++i) {
        sum += outcomes.items[i].second;
        move.outcomes[i] = {outcomes.items[i].first, sum};
        if (sum > 1.0 && move.sound == move.count) move.sound = i;
      }
    }
  };
  compile(TERMINAL_STATE);
  for (int x = 0; x < width_; ++x)
    for (int y = 0; y < height_; ++y) compile(State::cell(x, y));
}

void SamplingTables::throwIllegalAction() { throw std::runtime_error("Illegal action!"); }

void SamplingTables::throwSampleFailure(const Move& move) {
  if (move.sound < move.count) throw std::runtime_error("Total transition probability more than one; sample failure.");
  throw std::runtime_error("Total transition probability less than one; sample failure.");
}

}  // namespace mdplab::gridworld
