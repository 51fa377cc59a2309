/*
 * Converts between direction names and their unit vectors and lists a position's legal moves and
 * free neighbours. It snaps the position to its nearest cell and tests each direction's target
 * against the board's bounds and its walls. Every loop follows directionsAsList's order, so
 * results come out West, Stop, East, North, South.
 */
#include "mdplab/board/actions.hpp"

#include <cmath>
#include <stdexcept>

#include "mdplab/board/directions.hpp"

namespace mdplab::board {

namespace {
// Rounds to the nearest cell: a half goes up (coordinates on a board are not negative).
Cell nearestCell(const Position& position) {
  // trunc of x + 0.5 rounds half up only for coordinates that are not negative: 2.5 gives 3,
  // 2.4999 gives 2.
  return {static_cast<int>(std::trunc(position.first + 0.5)), static_cast<int>(std::trunc(position.second + 0.5))};
}

// Tested before walls[x][y] is read, so a target off the board is never indexed.
bool onBoard(int x, int y, const Grid& walls) { return x >= 0 && x < walls.width && y >= 0 && y < walls.height; }
}  // namespace

const std::vector<std::pair<Action, Vector>>& Actions::directionsAsList() {
  // A function-local static, built once on the first call.
  static const std::vector<std::pair<Action, Vector>> table = {{Directions::WEST, {-1, 0}},
                                                              {Directions::STOP, {0, 0}},
                                                              {Directions::EAST, {1, 0}},
                                                              {Directions::NORTH, {0, 1}},
                                                              {Directions::SOUTH, {0, -1}}};
  return table;
}

Action Actions::reverseDirection(const Action& action) {
  if (action == Directions::NORTH) return Directions::SOUTH;
  if (action == Directions::SOUTH) return Directions::NORTH;
  if (action == Directions::EAST) return Directions::WEST;
  if (action == Directions::WEST) return Directions::EAST;
  return action;
}

Action Actions::vectorToDirection(const Vector& vector) {
  const auto [dx, dy] = vector;
  // A diagonal such as (1, 1) gives North, since the vertical part is tested first.
  if (dy > 0) return Directions::NORTH;
  if (dy < 0) return Directions::SOUTH;
  if (dx < 0) return Directions::WEST;
  if (dx > 0) return Directions::EAST;
  return Directions::STOP;
}

Vector Actions::directionToVector(const Action& direction, double speed) {
  // A linear search over the five entries; the speed scales both parts, so speed 2 turns East into
  // (2, 0).
  for (const auto& [name, vector] : directionsAsList())
    if (name == direction) return {vector.first * speed, vector.second * speed};
  throw std::runtime_error("'" + direction + "' is not a direction (North, South, East, West or Stop)");
}

ActionList Actions::getPossibleActions(const Configuration& config, const Grid& walls) {
  const Position& pos = config.getPosition();
  const auto [x, y] = nearestCell(pos);
  // Off a cell's centre only the heading is kept: (2.3, 4) is 0.3 from (2, 4), more than
  // TOLERANCE.
  if (std::abs(pos.first - x) + std::abs(pos.second - y) > TOLERANCE) return {config.getDirection()};
  ActionList possible;
  for (const auto& [direction, vector] : directionsAsList()) {
    const int nextX = x + static_cast<int>(vector.first);
    const int nextY = y + static_cast<int>(vector.second);
    // Stop's vector (0, 0) targets the cell itself, so Stop is offered only when that cell is
    // free.
    if (onBoard(nextX, nextY, walls) && !walls[nextX][nextY]) possible.push_back(direction);
  }
  return possible;
}

std::vector<Cell> Actions::getLegalNeighbors(const Position& position, const Grid& walls) {
  const auto [x, y] = nearestCell(position);
  std::vector<Cell> neighbors;
  for (const auto& [direction, vector] : directionsAsList()) {
    const int nextX = x + static_cast<int>(vector.first);
    const int nextY = y + static_cast<int>(vector.second);
    if (onBoard(nextX, nextY, walls) && !walls[nextX][nextY]) neighbors.emplace_back(nextX, nextY);
  }
  return neighbors;
}

Position Actions::getSuccessor(const Position& position, const Action& action) {
  // An unknown action throws through directionToVector.
  const auto [dx, dy] = directionToVector(action);
  return {position.first + dx, position.second + dy};
}

}  // namespace mdplab::board
