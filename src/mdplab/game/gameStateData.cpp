/*
 * A successor made by the constructor shares its food cells, layout and _eaten with its
 * predecessor, and deepCopy then replaces the food and layout with copies of its own. Food is held
 * either as a Grid or as PackedBits, and every read (picture, hash, equality, order) goes through
 * foodGrid, so both forms behave alike. initialize rebuilds the whole state from a layout.
 */
#include "mdplab/game/gameStateData.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "mdplab/board/directions.hpp"
#include "mdplab/core/hashing.hpp"
#include "mdplab/core/probability.hpp"

namespace mdplab::game {

using board::CharGrid;
using board::Configuration;
using board::Directions;
using board::positionText;
using board::reconstituteGrid;

GameStateData::GameStateData(const GameStateData* prevState) {
  if (!prevState) return;
  // A Grid is copied shallowly, so its cells stay shared; packed bits are copied as a value.
  if (const Grid* grid = std::get_if<Grid>(&prevState->food))
    food = grid->shallowCopy();
  else
    food = prevState->food;
  capsules = prevState->capsules;
  agentStates = copyAgentStates(prevState->agentStates);
  layout = prevState->layout;
  // The same vector is shared, not copied.
  _eaten = prevState->_eaten;
  score = prevState->score;
}

GameStateData GameStateData::deepCopy() const {
  GameStateData state(this);
  if (std::holds_alternative<Grid>(food)) state.food = std::get<Grid>(food).deepCopy();
  if (layout) state.layout = layout->deepCopy();
  // Only these four markers carry over; _lose, _win and scoreChange keep their defaults.
  state._foodEaten = _foodEaten;
  state._foodAdded = _foodAdded;
  state._capsuleEaten = _capsuleEaten;
  state._agentMoved = _agentMoved;
  return state;
}

std::vector<AgentState> GameStateData::copyAgentStates(const std::vector<AgentState>& agentStates) {
  std::vector<AgentState> copied;
  copied.reserve(agentStates.size());
  for (const AgentState& agentState : agentStates) copied.push_back(agentState.copy());
  return copied;
}

void GameStateData::initialize(std::shared_ptr<const Layout> newLayout, int numGhostAgents) {
  if (!newLayout) throw std::runtime_error("initialize needs a layout");
  food = newLayout->food().copy();
  capsules = newLayout->capsules();
  layout = std::move(newLayout);
  score = 0;
  scoreChange = 0;

  agentStates.clear();
  int numGhosts = 0;
  // Roamers are always kept, and ghosts only up to numGhostAgents: a layout with one roamer and 3
  // ghosts and numGhostAgents 2 yields the roamer and the first two ghosts in layout order.
  for (const auto& [isRoamer, position] : layout->agentPositions()) {
    if (!isRoamer) {
      if (numGhosts == numGhostAgents) continue;
      numGhosts += 1;
    }
    agentStates.emplace_back(Configuration(position, Directions::STOP), isRoamer);
  }
  // A new vector with one entry per agent state, replacing any shared one.
  _eaten = std::make_shared<std::vector<bool>>(agentStates.size(), false);
}

Grid GameStateData::foodGrid() const {
  if (const Grid* grid = std::get_if<Grid>(&food)) return grid->shallowCopy();
  // Packed food is rebuilt on every call, so each hash or comparison pays for it.
  return reconstituteGrid(std::get<PackedBits>(food));
}

char GameStateData::_foodWallStr(bool hasFood, bool hasWall) {
  if (hasFood) return '.';
  if (hasWall) return '%';
  return ' ';
}

char GameStateData::_roamerStr(const Action& direction) {
  if (direction == Directions::NORTH) return 'v';
  if (direction == Directions::SOUTH) return '^';
  if (direction == Directions::WEST) return '>';
  // Every other heading, STOP and EAST included, gives '<'.
  return '<';
}

char GameStateData::_ghostStr(const Action& /*direction*/) { return 'G'; }

std::string GameStateData::toString() const {
  if (!layout) throw std::runtime_error("a game state data without a layout has no picture");
  const int width = layout->width();
  const int height = layout->height();
  const Grid foodCells = foodGrid();
  const Grid& walls = layout->walls();
  CharGrid map(width, height, ' ');
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) map[x][y] = _foodWallStr(foodCells[x][y], walls[x][y]);

  const auto draw = [&](Cell cell, char symbol) {
    const auto [x, y] = cell;
    // Off-board cells throw here rather than writing outside the map.
    if (x < 0 || x >= width || y < 0 || y >= height)
      throw std::runtime_error("cannot draw " + std::string(1, symbol) + " at " + positionText(cell) +
                               ": off the board");
    map[x][y] = symbol;
  };
  for (const AgentState& agentState : agentStates) {
    // Agents without a configuration are not drawn.
    if (!agentState.configuration) continue;
    const Action& direction = agentState.configuration->getDirection();
    draw(core::nearestPoint(agentState.configuration->getPosition()),
         agentState.isRoamer ? _roamerStr(direction) : _ghostStr(direction));
  }
  // Capsules are drawn after the agents, so a capsule hides an agent standing on the same cell.
  for (const Cell& capsule : capsules) draw(capsule, 'o');

  // The score is truncated toward zero: -3.7 prints as -3.
  return map.toString() + "\nScore: " + std::to_string(static_cast<long long>(std::trunc(score))) + "\n";
}

std::string GameStateData::toString() {
  // Packed food is unpacked once and kept as a grid, so later reads skip rebuilding it.
  if (std::holds_alternative<PackedBits>(food)) food = foodGrid();
  return std::as_const(*this).toString();
}

std::size_t GameStateData::hash() const {
  std::size_t agents = 0;
  for (const AgentState& agentState : agentStates) agents = core::hashCombine(agents, agentState.hash());
  std::size_t capsuleHash = 0;
  for (const Cell& capsule : capsules) capsuleHash = core::hashCombine(capsuleHash, core::Hash{}(capsule));
  // The weighted sum may wrap around in size_t; the modulo keeps the result below 1048575.
  const std::size_t sum = agents + 13 * foodGrid().hash() + 113 * capsuleHash + 7 * std::hash<double>{}(score);
  return sum % 1048575;
}

bool operator==(const GameStateData& a, const GameStateData& b) {
  // Food is compared as grids, so a packed state and a grid state with the same cells compare
  // equal.
  return a.agentStates == b.agentStates && a.foodGrid() == b.foodGrid() && a.capsules == b.capsules &&
         a.score == b.score;
}

std::partial_ordering operator<=>(const GameStateData& a, const GameStateData& b) {
  // Lexicographic order: agent states, then food, then capsules, then score; a NaN score leaves
  // two states unordered.
  if (auto c = a.agentStates <=> b.agentStates; c != 0) return c;
  if (auto c = a.foodGrid() <=> b.foodGrid(); c != 0) return c;
  if (auto c = a.capsules <=> b.capsules; c != 0) return c;
  return a.score <=> b.score;
}

std::ostream& operator<<(std::ostream& out, const GameStateData& data) { return out << data.toString(); }

}  // namespace mdplab::game
