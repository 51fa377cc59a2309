/*
 * Out-of-line members of Configuration and AgentState: their text forms, their hashes, and the
 * configuration after a move.
 */
#include "mdplab/board/agentState.hpp"

#include <cmath>
#include <stdexcept>

#include "mdplab/board/actions.hpp"
#include "mdplab/board/directions.hpp"
#include "mdplab/core/hashing.hpp"

namespace mdplab::board {

bool Configuration::isInteger() const {
  // An exact test: 2.0001 is not integer even though it is within Actions::TOLERANCE of a cell.
  return pos.first == std::trunc(pos.first) && pos.second == std::trunc(pos.second);
}

Configuration Configuration::generateSuccessor(const Vector& vector) const {
  Action heading = Actions::vectorToDirection(vector);
  // A zero vector maps to Stop; keeping the old heading means standing still does not lose the
  // direction.
  if (heading == Directions::STOP) heading = direction;
  return Configuration({pos.first + vector.first, pos.second + vector.second}, std::move(heading));
}

std::string Configuration::toString() const { return "(x,y)=" + positionText(pos) + ", " + direction; }

std::size_t Configuration::hash() const {
  // Combines the two hashes as a + 13 * b; equal configurations compare position and heading, so
  // they hash alike.
  return core::Hash{}(pos) + 13 * std::hash<std::string>{}(direction);
}

std::optional<Position> AgentState::getPosition() const {
  if (!configuration) return std::nullopt;
  return configuration->getPosition();
}

const Action& AgentState::getDirection() const {
  if (!configuration) throw std::runtime_error("an agent off the board has no direction");
  return configuration->getDirection();
}

std::string AgentState::toString() const {
  return (isRoamer ? "Roamer: " : "Ghost: ") + (configuration ? configuration->toString() : "(off the board)");
}

std::size_t AgentState::hash() const {
  // An agent off the board hashes as 0 for its configuration; the hash uses the same two fields as
  // operator==, so equal states hash alike.
  const std::size_t configurationHash = configuration ? configuration->hash() : 0;
  return configurationHash + 13 * std::hash<int>{}(scaredTimer);
}

std::ostream& operator<<(std::ostream& out, const Configuration& configuration) {
  return out << configuration.toString();
}

std::ostream& operator<<(std::ostream& out, const AgentState& agentState) { return out << agentState.toString(); }

}  // namespace mdplab::board
