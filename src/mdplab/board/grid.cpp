/*
 * Refuses negative grid sizes and rebuilds a boolean grid from its packed form.
 */
#include "mdplab/board/grid.hpp"

#include <string>

namespace mdplab::board {

namespace detail {
void checkGridSize(int width, int height) {
  if (width < 0 || height < 0)
    throw std::runtime_error("a grid's width and height must not be negative, not " + std::to_string(width) +
                             " by " + std::to_string(height));
}
}  // namespace detail

Grid reconstituteGrid(const PackedBits& bitRep) {
  if (bitRep.size() < 2) throw std::runtime_error("a packed grid starts with its width and height");
  // Width and height come from the first two numbers, and the cells from the rest; with no rest,
  // every cell stays false.
  return Grid(static_cast<int>(bitRep[0]), static_cast<int>(bitRep[1]), false,
              PackedBits(bitRep.begin() + 2, bitRep.end()));
}

}  // namespace mdplab::board
