/*
 * Builds the walk tables once per MDP. The constructor copies the board's size, shape bytes,
 * action lists and living reward, then turns each of the 16 × 4 ShapeMoves entries and the exit
 * move into the compact Move that the inline walk reads. It takes the settings counter at the same
 * time, so compiles() turns false once noise or living reward is set again.
 */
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
      living_(source_->livingReward()) {
  // This ShapeMoves lives only for the loop below; only the walked copies stay, fixed to this
  // noise.
  const ShapeMoves shapes(source_->noise());
  for (std::uint8_t blocked = 0; blocked < 16; ++blocked)
    for (std::size_t move = 0; move < 4; ++move) moves_[blocked * 4 + move] = walked(shapes.move(blocked, move));
  exitMove_ = walked(shapes.exit());
}

SamplingTables::Move SamplingTables::walked(const SampledMove& move) {
  // A step's move by Step, then none for staying.
  constexpr std::array<std::array<std::int8_t, 2>, 5> kOffsets{{{0, 1}, {-1, 0}, {0, -1}, {1, 0}, {0, 0}}};
  Move walk{.outcomes = {}, .count = move.count, .sound = move.sound};
  for (std::size_t i = 0; i < move.count; ++i) {
    const std::uint8_t going = move.going[i];
    const bool leaves = going == SampledMove::kLeave;
    // kLeave (5) lies past kOffsets, so a leaving outcome takes offsets 0 0 and the leaves flag
    // instead of an index into the table.
    walk.outcomes[i] = {move.reach[i], leaves ? std::int8_t{0} : kOffsets[going][0],
                        leaves ? std::int8_t{0} : kOffsets[going][1], leaves};
  }
  return walk;
}

// Inverts indexOf, where index is 1 + x · height + y: with height 3, index 5 gives cell (1, 1).
const ActionList& SamplingTables::actionsAt(std::size_t index) const {
  if (index == 0) return source_->getPossibleActions(TERMINAL_STATE);
  const auto height = static_cast<std::size_t>(source_->grid().height);
  return source_->getPossibleActions(
      State::cell(static_cast<int>((index - 1) / height), static_cast<int>((index - 1) % height)));
}

void SamplingTables::throwIllegalAction() { throw std::runtime_error("Illegal action!"); }

}  // namespace mdplab::gridworld
