/*
 * Fills the step tables GridDynamics reads: per-Step offsets into the column-major cell arrays,
 * and for each shape the sampled move of each action, built once from the world's noise.
 */
#include "mdplab/gridworld/gridDynamics.hpp"

namespace mdplab::gridworld {

GridDynamics::GridDynamics(const Tilescape& world, const std::vector<std::uint32_t>& cells,
                           const std::vector<int>& indices)
    : world_(&world),
      cells_(cells.data()),
      indices_(indices.data()),
      shapes_(world.shapes()),
      height_(static_cast<std::size_t>(world.grid().height)),
      stateCount_(static_cast<int>(cells.size())),
      livingReward_(world.livingReward()) {
  const auto height = static_cast<std::ptrdiff_t>(height_);
  // A cell is x * height + y, so north (y + 1) is the next entry and east is a whole column
  // further on.
  offsets_[North] = 1;
  offsets_[West] = -height;
  offsets_[South] = -1;
  offsets_[East] = height;
  const ShapeMoves moves(world.noise());
  for (std::size_t shape = 0; shape < kShapes; ++shape) {
    SampledMove* byAction = &moves_[shape * kActions];
    // An exit shape fills only the last action, exit, and leaves its four moves empty; any other
    // shape leaves the exit slot empty.
    if (shape & Tilescape::kExitShape) {
      byAction[kActions - 1] = moves.exit();
      continue;
    }
    for (std::size_t move = 0; move < 4; ++move) byAction[move] = moves.move(static_cast<std::uint8_t>(shape), move);
  }
}

}  // namespace mdplab::gridworld
