#pragma once
// The plain data of one moment of a board game: food, capsules, agents,
// layout, score and what the last move changed; with the rules of what a
// successor shares, equality, hash and a text picture of the board.
#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "mdplab/board/agentState.hpp"
#include "mdplab/board/grid.hpp"
#include "mdplab/board/layout.hpp"
#include "mdplab/board/positions.hpp"

namespace mdplab::game {

using core::Action;
using core::ActionList;

using board::AgentState;
using board::Cell;
using board::Grid;
using board::Layout;
using board::PackedBits;

class GameStateData {
 public:
  // A fresh state data, or the successor of prevState: it shares the layout,
  // _eaten and (through a shallow copy) the food cells, copies the agent
  // states and capsules, keeps the score, and resets the change markers.
  // Whoever changes a successor's food gives it its own copy first.
  explicit GameStateData(const GameStateData* prevState = nullptr);

  // A successor with food and layout of its own and this state's markers.
  GameStateData deepCopy() const;
  static std::vector<AgentState> copyAgentStates(const std::vector<AgentState>& agentStates);

  // Food and capsules copied from the layout, score 0, one agent state per
  // (is-roamer, position) of the layout, taking at most numGhostAgents ghosts.
  void initialize(std::shared_ptr<const Layout> layout, int numGhostAgents);

  // The food as a grid, rebuilt when it is held packed.
  Grid foodGrid() const;

  // The board, top row first ("%" wall, "." food, "o" capsule, "G" ghost,
  // the roamer by heading), then "\nScore: %d\n". Needs a layout.
  std::string toString() const;
  // The same picture; packed food is rebuilt and kept as a grid.
  std::string toString();

  // (agent states + 13 food + 113 capsules + 7 score) mod 1048575.
  std::size_t hash() const;

  // Agent states, food, capsules and score; nothing else takes part.
  friend bool operator==(const GameStateData& a, const GameStateData& b);
  friend std::partial_ordering operator<=>(const GameStateData& a, const GameStateData& b);

  std::variant<Grid, PackedBits> food = Grid(0, 0);
  std::vector<Cell> capsules;
  std::vector<AgentState> agentStates;
  std::shared_ptr<const Layout> layout;
  std::shared_ptr<std::vector<bool>> _eaten = std::make_shared<std::vector<bool>>();
  double score = 0;

  // What the last move changed; what they hold is up to the game's rules.
  std::optional<Cell> _foodEaten;
  std::optional<Cell> _foodAdded;
  std::optional<Cell> _capsuleEaten;
  std::optional<int> _agentMoved;
  bool _lose = false;
  bool _win = false;
  double scoreChange = 0;

 private:
  static char _foodWallStr(bool hasFood, bool hasWall);
  static char _roamerStr(const Action& direction);
  static char _ghostStr(const Action& direction);
};

std::ostream& operator<<(std::ostream& out, const GameStateData& data);

}  // namespace mdplab::game

template <>
struct std::hash<mdplab::game::GameStateData> {
  std::size_t operator()(const mdplab::game::GameStateData& data) const { return data.hash(); }
};
