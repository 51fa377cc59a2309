/*
 * Formats a position as "(x, y)" text.
 */
#include "mdplab/board/positions.hpp"

#include <cmath>

#include "mdplab/core/numbers.hpp"

namespace mdplab::board {

namespace {
std::string coordinateText(double value) {
  // Only finite whole values under 1e15 in size print as integers, so 3.0 gives "3"; the rest go
  // to formatDouble.
  if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
    return std::to_string(static_cast<long long>(value));
  return core::formatDouble(value);
}
}  // namespace

std::string positionText(const Position& position) {
  return "(" + coordinateText(position.first) + ", " + coordinateText(position.second) + ")";
}

}  // namespace mdplab::board
