// The grid world compiled straight from its board into rows shared by
// shape: the rows the generic builder makes through the MDP interface, bit
// for bit, without text actions or transition lists per state.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mdplab/core/hashing.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/planning/compileMdp.hpp"

namespace mdplab::gridworld {

namespace {

using Rows = planning::SharedShapeRows;
using Index = Rows::Index;
constexpr Index kWall = std::numeric_limits<Index>::max();

std::uint64_t word(double x) { return std::bit_cast<std::uint64_t>(x); }
std::uint64_t word(std::int64_t offset) { return static_cast<std::uint64_t>(offset); }

// The key of a cell that moves: per move its number and its outcomes by the
// transition rule, a blocked step staying in place (offset 0).
Rows::ShapeKey moveKey(const std::array<std::int64_t, 4>& offsets, const std::array<std::uint32_t, 4>& numbers,
                       double noise, double livingReward) {
  Rows::ShapeKey key;
  for (std::size_t move = 0; move < kMoveSteps.size(); ++move) {
    const auto merged = moveOutcomes(move, offsets, noise);
    key.push_back(numbers[move]);
    key.push_back(merged.count);
    for (std::size_t i = 0; i < merged.count; ++i) {
      key.push_back(word(merged.items[i].second));
      key.push_back(word(livingReward));
      key.push_back(word(merged.items[i].first));
    }
  }
  return key;
}

// A moving cell's four neighbour offsets, which alone decide its key.
using Offsets = std::array<std::int64_t, 4>;

struct OffsetsHash {
  std::size_t operator()(const Offsets& offsets) const {
    std::size_t h = 0;
    for (const std::int64_t offset : offsets) h = core::hashCombine(h, std::hash<std::int64_t>{}(offset));
    return h;
  }
};

// The states in the order getStates() lists them (the terminal state, then
// the open cells column by column, each column from y = 0 up), built here
// with their indices: each column's indices are known from the counts of
// the columns before it. Without withStates the list is not kept.
planning::CompiledModel<State> compileBoard(const Tilescape& tilescape, const ActionList& actionNames,
                                            bool withStates) {
  const Grid& grid = tilescape.grid();
  const std::size_t height = static_cast<std::size_t>(grid.height);
  std::vector<Index> columnStart{1};
  for (int x = 0; x < grid.width; ++x) {
    const Grid::Column& column = grid[x];
    Index open = 0;
    for (const Cell& cell : column) open += cell.isWall() ? 0 : 1;
    columnStart.push_back(columnStart.back() + open);
  }
  std::vector<State> states;
  if (withStates) {
    core::reserveHuge(states, columnStart.back());
    states.push_back(TERMINAL_STATE);
  }

  // The state indices of column x's cells, kWall for walls and off the board.
  auto indices = [&](int x, std::vector<Index>& out) {
    out.assign(height, kWall);
    if (x < 0 || x >= grid.width) return;
    Index next = columnStart[static_cast<std::size_t>(x)];
    const Grid::Column& column = grid[x];
    for (std::size_t y = 0; y < height; ++y)
      if (!column[y].isWall()) out[y] = next++;
  };
  std::vector<Index> west, here, east;
  indices(-1, west);
  indices(0, here);

  // A moving cell's key follows from its four neighbours' offsets: cells
  // with the offsets of the cell before share its shape unhashed, and
  // offsets met before find their shape without building the key again.
  // The actions numbered as the generic builder numbers them: on first
  // sight, a state's in the order of its list.
  planning::ActionNumbers numbers(actionNames);
  auto numberOf = [&](const Action& action, int x, std::size_t y) {
    const std::optional<std::uint32_t> number = numbers.of(action);
    if (!number) planning::detail::refuseAction(State::cell(x, static_cast<int>(y)), action,
                                                planning::RowStorage::sharedShapes);
    return *number;
  };
  std::optional<std::uint32_t> exitNumber;
  std::optional<std::array<std::uint32_t, 4>> moveNumbers;

  Rows::Builder builder(columnStart.back());
  builder.append(builder.shape({}), true);
  Offsets offsets{}, previousOffsets{};
  Index previousMoveShape = kWall;
  std::unordered_map<Offsets, Index, OffsetsHash> moveShapes;
  for (int x = 0; x < grid.width; ++x) {
    indices(x + 1, east);
    const Grid::Column& column = grid[x];
    for (std::size_t y = 0; y < height; ++y) {
      if (here[y] == kWall) continue;
      const auto own = std::int64_t{here[y]};
      if (withStates) states.push_back(State::cell(x, static_cast<int>(y)));
      if (column[y].isExit()) {
        const double reward = core::Number(column[y].reward()).value();
        if (!exitNumber) exitNumber = numberOf(exitActions().front(), x, y);
        builder.append(builder.shape({*exitNumber, 1, word(1.0), word(reward), word(-own)}), false);
        continue;
      }
      const std::array<Index, 4> neighbours{y + 1 < height ? here[y + 1] : kWall, west[y],
                                            y > 0 ? here[y - 1] : kWall, east[y]};
      for (std::size_t d = 0; d < 4; ++d) offsets[d] = neighbours[d] == kWall ? 0 : std::int64_t{neighbours[d]} - own;
      if (previousMoveShape == kWall || offsets != previousOffsets) {
        const auto [known, added] = moveShapes.try_emplace(offsets, kWall);
        if (!moveNumbers)
          moveNumbers = {numberOf(moveActions()[0], x, y), numberOf(moveActions()[1], x, y),
                         numberOf(moveActions()[2], x, y), numberOf(moveActions()[3], x, y)};
        if (added)
          known->second = builder.shape(moveKey(offsets, *moveNumbers, tilescape.noise(), tilescape.livingReward()));
        previousMoveShape = known->second;
        previousOffsets = offsets;
      }
      builder.append(previousMoveShape, false);
    }
    west.swap(here);
    here.swap(east);
  }
  return {planning::TabularMdp(std::move(builder).finish(), numbers.count(), 0), std::move(states)};
}

}  // namespace

planning::CompiledModel<State> Tilescape::compiled(const ActionList& actionNames, bool withStates) const {
  return compileBoard(*this, actionNames, withStates);
}

}  // namespace mdplab::gridworld
