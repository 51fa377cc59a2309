#pragma once
// The board's coordinate vocabulary: (0, 0) is the lower left cell, x grows
// east and y grows north.
#include <string>
#include <utility>

#include "mdplab/core/types.hpp"

namespace mdplab::board {

using core::Action;
using core::ActionList;

// A point on the board; an agent may stand between cells while it moves.
using Position = std::pair<double, double>;
// A move as (dx, dy).
using Vector = std::pair<double, double>;
// A whole cell (x, y).
using Cell = std::pair<int, int>;

// "(1, 2)" for whole coordinates, "(2.5, 3)" otherwise.
std::string positionText(const Position& position);

}  // namespace mdplab::board
