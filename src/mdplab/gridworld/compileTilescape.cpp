#include "mdplab/gridworld/compileTilescape.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace tilescape {

namespace {

using Compiled = framework::CompiledMdp<State>;
using Index = Compiled::Index;
constexpr Index kWall = std::numeric_limits<Index>::max();

// Steps in the order of the moves "north", "west", "south", "east".
enum Step { North, West, South, East };

// Per move: the intended step, then the two sideways ones, as the move's
// outcomes are listed.
constexpr std::array<std::array<Step, 3>, 4> kMoveSteps{{
    {North, West, East},
    {West, North, South},
    {South, West, East},
    {East, North, South},
}};

std::uint64_t word(double x) { return std::bit_cast<std::uint64_t>(x); }
std::uint64_t word(std::int64_t offset) { return static_cast<std::uint64_t>(offset); }

// The key of a cell that moves: per move its outcomes, a blocked step
// staying in place (offset 0) and a next state met twice merged into its
// first place, probabilities added as the transition rule adds them.
Compiled::ShapeKey moveKey(const std::array<std::int64_t, 4>& offsets, double noise, double livingReward) {
  const double intended = 1 - noise;
  const double side = noise / 2.0;
  Compiled::ShapeKey key;
  for (const auto& steps : kMoveSteps) {
    std::array<std::pair<std::int64_t, double>, 3> merged;
    std::size_t count = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::int64_t next = offsets[steps[k]];
      const double probability = k == 0 ? intended : side;
      std::size_t i = 0;
      while (i < count && merged[i].first != next) ++i;
      if (i < count) merged[i].second += probability;
      else merged[count++] = {next, 0.0 + probability};
    }
    key.push_back(count);
    for (std::size_t i = 0; i < count; ++i) {
      key.push_back(word(merged[i].second));
      key.push_back(word(livingReward));
      key.push_back(word(merged[i].first));
    }
  }
  return key;
}

}  // namespace

framework::CompiledMdp<State> compileTilescape(const Tilescape& tilescape) {
  const Grid& grid = tilescape.grid();
  const std::size_t width = static_cast<std::size_t>(grid.width), height = static_cast<std::size_t>(grid.height);
  Compiled::Builder builder(tilescape.getStates());
  const std::vector<State>& states = builder.states();

  // Each cell's state index, walls kWall; a border of walls around the
  // board spares the bounds checks.
  const std::size_t rows = height + 2;
  std::vector<Index> at((width + 2) * rows, kWall);
  auto slot = [&](int x, int y) { return (static_cast<std::size_t>(x) + 1) * rows + static_cast<std::size_t>(y) + 1; };
  Index terminalIndex = kWall;
  for (std::size_t s = 0; s < states.size(); ++s) {
    if (states[s].terminal) terminalIndex = static_cast<Index>(s);
    else at[slot(states[s].x, states[s].y)] = static_cast<Index>(s);
  }

  // A moving cell's key follows from its four neighbours' offsets: cells
  // with the offsets of the cell before share its shape unhashed.
  std::array<std::int64_t, 4> offsets{}, previousOffsets{};
  Index previousMoveShape = kWall;
  for (std::size_t s = 0; s < states.size(); ++s) {
    const State& state = states[s];
    if (state.terminal) {
      builder.append(builder.shape({}), true);
      continue;
    }
    const Cell& cell = grid[state.x][static_cast<std::size_t>(state.y)];
    const auto own = static_cast<std::int64_t>(s);
    if (cell.isExit()) {
      const double reward = framework::Number(cell.reward()).value();
      builder.append(builder.shape({1, word(1.0), word(reward), word(std::int64_t{terminalIndex} - own)}), false);
      continue;
    }
    const std::size_t here = slot(state.x, state.y);
    const std::array<std::size_t, 4> neighbours{here + 1, here - rows, here - 1, here + rows};
    for (std::size_t d = 0; d < 4; ++d) {
      const Index next = at[neighbours[d]];
      offsets[d] = next == kWall ? 0 : std::int64_t{next} - own;
    }
    if (previousMoveShape == kWall || offsets != previousOffsets) {
      previousMoveShape = builder.shape(moveKey(offsets, tilescape.noise, tilescape.livingReward));
      previousOffsets = offsets;
    }
    builder.append(previousMoveShape, false);
  }
  return std::move(builder).finish();
}

framework::CompiledMdp<State> Tilescape::compiled() const { return compileTilescape(*this); }

}  // namespace tilescape
