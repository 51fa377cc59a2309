#pragma once
// What a board layout of the game offers the engine: its size, walls, food,
// capsules and starting agents. Layouts belong to the game outside the engine.
#include <memory>
#include <utility>
#include <vector>

#include "mdplab/board/grid.hpp"
#include "mdplab/board/positions.hpp"

namespace mdplab::board {

class Layout {
 public:
  virtual ~Layout() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual const Grid& walls() const = 0;
  virtual const Grid& food() const = 0;
  virtual const std::vector<Cell>& capsules() const = 0;
  // (is-roamer, position) in agent order.
  virtual const std::vector<std::pair<bool, Position>>& agentPositions() const = 0;
  virtual std::unique_ptr<Layout> deepCopy() const = 0;
};

}  // namespace mdplab::board
