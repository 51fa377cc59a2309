#pragma once
// Operations on moves: the direction vectors, turning vectors into
// directions and back, and the legal moves and neighbours of a cell.
#include <utility>
#include <vector>

#include "mdplab/board/agentState.hpp"
#include "mdplab/board/grid.hpp"
#include "mdplab/board/positions.hpp"

namespace mdplab::board {

class Actions {
 public:
  Actions() = delete;

  // The largest distance (|dx| + |dy|) from a cell's centre at which an agent
  // still stands on that cell.
  static constexpr double TOLERANCE = 0.001;

  // West, Stop, East, North, South with their vectors: the order every walk
  // over the directions follows.
  static const std::vector<std::pair<Action, Vector>>& directionsAsList();

  // North <-> South, East <-> West; any other text comes back unchanged.
  static Action reverseDirection(const Action& action);
  // The vertical part decides first: North, South, then West, East, else Stop.
  static Action vectorToDirection(const Vector& vector);
  // Fails with a message naming the text when it is not one of the five directions.
  static Vector directionToVector(const Action& direction, double speed = 1.0);

  // Between cells only the current heading; on a cell every direction whose
  // target is not a wall (Stop included when the cell is free). A target off
  // the board counts as a wall.
  static ActionList getPossibleActions(const Configuration& config, const Grid& walls);
  // The free cells among the cell itself and its four neighbours, inside the board.
  static std::vector<Cell> getLegalNeighbors(const Position& position, const Grid& walls);
  // One step of the action at speed 1; no legality test.
  static Position getSuccessor(const Position& position, const Action& action);
};

}  // namespace mdplab::board
