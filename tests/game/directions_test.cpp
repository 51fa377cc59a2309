/*
 * Tests the board geometry of the game. It covers direction turn tables, conversion between
 * direction names and vectors, configurations and their successors, legal actions and neighbours
 * on a wall grid, and AgentState copying, equality and text. Positions are (x, y) with North
 * increasing y, and a wall grid is indexed [x][y]. Positions within a small tolerance of a cell
 * count as on it; anywhere else only the current heading is offered.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mdplab/game/game.hpp"
#include "tinyGame.hpp"

using mdplab::board::Actions;
using mdplab::board::AgentState;
using mdplab::board::Cell;
using mdplab::board::Configuration;
using mdplab::board::Directions;
using mdplab::board::Grid;

// A board whose walls are the given cells.
constexpr auto wallsAt = tiny::gridWith;

// Stop maps to itself in every table, and a size of 5 leaves no other entries.
TEST(Directions, TurnTables) {
  struct Row {
    const char* direction;
    const char* left;
    const char* right;
    const char* reverse;
  };
  const std::vector<Row> table = {{"North", "West", "East", "South"},
                                  {"South", "East", "West", "North"},
                                  {"East", "North", "South", "West"},
                                  {"West", "South", "North", "East"},
                                  {"Stop", "Stop", "Stop", "Stop"}};
  for (const Row& row : table) {
    SCOPED_TRACE(row.direction);
    EXPECT_EQ(Directions::LEFT.at(row.direction), row.left);
    EXPECT_EQ(Directions::RIGHT.at(row.direction), row.right);
    EXPECT_EQ(Directions::REVERSE.at(row.direction), row.reverse);
  }
  EXPECT_EQ(Directions::RIGHT.size(), 5u);
}

// When both parts are nonzero the vertical part wins: (1, 1) is North and (-1, -1) is South;
// fractional parts count, so (0.5, 0) is East.
TEST(Actions, VectorToDirectionLetsTheVerticalPartDecideFirst) {
  const std::vector<std::pair<mdplab::board::Vector, std::string>> table = {
      {{1, 1}, "North"}, {{-1, 0}, "West"}, {{0, 0}, "Stop"},  {{1, 0}, "East"},
      {{0, -1}, "South"}, {{-1, -1}, "South"}, {{0.5, 0}, "East"}, {{0, 0.25}, "North"}};
  for (const auto& [vector, direction] : table) EXPECT_EQ(Actions::vectorToDirection(vector), direction);
}

TEST(Actions, DirectionVectorsAndReversal) {
  EXPECT_EQ(Actions::directionToVector("West"), mdplab::board::Vector(-1, 0));
  // The speed scales the unit vector: South at 0.5 gives (0, -0.5), and Stop stays (0, 0) at any
  // speed.
  EXPECT_EQ(Actions::directionToVector("South", 0.5), mdplab::board::Vector(0, -0.5));
  EXPECT_EQ(Actions::directionToVector("Stop", 2), mdplab::board::Vector(0, 0));
  EXPECT_EQ(Actions::reverseDirection("North"), "South");
  EXPECT_EQ(Actions::reverseDirection("West"), "East");
  EXPECT_EQ(Actions::reverseDirection("Stop"), "Stop");
  // An unknown name passes through reverseDirection unchanged, while directionToVector throws for
  // one.
  EXPECT_EQ(Actions::reverseDirection("Sideways"), "Sideways");
  try {
    Actions::directionToVector("north");
    FAIL() << "a lower-case name is not a direction";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "'north' is not a direction (North, South, East, West or Stop)");
  }
  // Adds the North vector: (1, 2) becomes (1, 3).
  EXPECT_EQ(Actions::getSuccessor({1, 2}, "North"), mdplab::board::Position(1.0, 3.0));
}

TEST(Configuration, SuccessorHeadingAndTextForm) {
  const Configuration east({1, 2}, Directions::EAST);
  // A zero vector keeps the heading East; (0, -1) moves to (1, 1) and turns the heading South.
  EXPECT_EQ(east.generateSuccessor({0, 0}), Configuration({1, 2}, "East"));
  EXPECT_EQ(east.generateSuccessor({0, -1}), Configuration({1, 1}, "South"));
  EXPECT_EQ(east.toString(), "(x,y)=(1, 2), East");
  EXPECT_EQ(Configuration({2.5, 3}, "West").toString(), "(x,y)=(2.5, 3), West");
  EXPECT_TRUE(east.isInteger());
  EXPECT_FALSE(Configuration({2.5, 3}, "West").isInteger());
  EXPECT_EQ(east.hash(), Configuration({1, 2}, "East").hash());
  // An empty optional differs from a present one.
  EXPECT_NE(std::optional<Configuration>(), std::optional<Configuration>(east));
  EXPECT_NE(east, Configuration({1, 2}, "West"));
}

TEST(Actions, BetweenCellsOnlyTheHeadingGoesOn) {
  const Grid walls(5, 5, true);  // walls everywhere do not matter between cells
  EXPECT_EQ(Actions::getPossibleActions(Configuration({2.5, 3}, "East"), walls), mdplab::board::ActionList{"East"});
  // An offset of 0.002 from the cell is beyond the tolerance, so it still counts as between cells.
  EXPECT_EQ(Actions::getPossibleActions(Configuration({2.002, 3}, "North"), walls), mdplab::board::ActionList{"North"});
}

TEST(Actions, WithinToleranceCountsAsOnTheCell) {
  // Free cells: (2, 3) itself, (3, 3) east and (2, 4) north.
  Grid walls(5, 5, true);
  // Only West of (2, 3) stays walled, so the cell offers Stop, East and North.
  walls[2][3] = walls[3][3] = walls[2][4] = false;
  const mdplab::board::ActionList expected = {"Stop", "East", "North"};
  // 2.0005 and 1.9995 both lie within tolerance of x = 2, so each is treated as standing on (2,
  // 3).
  EXPECT_EQ(Actions::getPossibleActions(Configuration({2.0005, 3}, "West"), walls), expected);
  EXPECT_EQ(Actions::getPossibleActions(Configuration({1.9995, 3}, "West"), walls), expected);
}

TEST(Actions, EnclosedCell) {
  // All eight cells around (1, 1) are walls, leaving only Stop and the cell itself.
  const Grid walls = wallsAt(3, 3, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}});
  EXPECT_EQ(Actions::getPossibleActions(Configuration({1, 1}, "Stop"), walls), mdplab::board::ActionList{"Stop"});
  EXPECT_EQ(Actions::getLegalNeighbors({1, 1}, walls), (std::vector<Cell>{{1, 1}}));
}

TEST(Actions, NeighboursStayOnTheBoardInDirectionOrder) {
  const Grid open(3, 3);
  struct Case {
    mdplab::board::Position position;
    std::vector<Cell> neighbours;
  };
  // Neighbours come in the order west, self, east, north, south, with off-board cells dropped: (0,
  // 0) keeps only itself, east and north.
  const std::vector<Case> cases = {
      {{0, 0}, {{0, 0}, {1, 0}, {0, 1}}},
      {{2, 2}, {{1, 2}, {2, 2}, {2, 1}}},
      {{1, 1}, {{0, 1}, {1, 1}, {2, 1}, {1, 2}, {1, 0}}},
      {{1.6, 0.4}, {{1, 0}, {2, 0}, {2, 1}}},  // rounds to (2, 0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(mdplab::board::positionText(c.position));
    EXPECT_EQ(Actions::getLegalNeighbors(c.position, open), c.neighbours);
  }
  // The walls at (0, 1) and (1, 2) remove the west and north neighbours.
  EXPECT_EQ(Actions::getLegalNeighbors({1, 1}, wallsAt(3, 3, {{0, 1}, {1, 2}})),
            (std::vector<Cell>{{1, 1}, {2, 1}, {1, 0}}));
}

TEST(Actions, MovesOffAnOpenBoardAreNotOffered) {
  // At (0, 0) on a 2 by 2 board, West and South would leave the board.
  EXPECT_EQ(Actions::getPossibleActions(Configuration({0, 0}, "Stop"), Grid(2, 2)),
            (mdplab::board::ActionList{"Stop", "East", "North"}));
}

TEST(AgentState, EqualityIgnoresCarriedFoodButNotTheScaredTimer) {
  const AgentState base(Configuration({1, 1}, "Stop"), true);
  struct Case {
    const char* change;
    void (*apply)(AgentState&);
    bool equal;
  };
  // Each case changes one field of a copy; changes that keep equality must also keep the hash.
  const std::vector<Case> cases = {
      {"numCarrying", [](AgentState& s) { s.numCarrying = 3; }, true},
      {"numReturned", [](AgentState& s) { s.numReturned = 2; }, true},
      {"start", [](AgentState& s) { s.start = Configuration({5, 5}, "North"); }, true},
      {"isRoamer", [](AgentState& s) { s.isRoamer = false; }, true},
      {"scaredTimer", [](AgentState& s) { s.scaredTimer = 1; }, false},
      {"configuration", [](AgentState& s) { s.configuration = Configuration({1, 2}, "North"); }, false},
      {"no configuration", [](AgentState& s) { s.configuration.reset(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // A copy, so base stays unchanged for every case.
    AgentState changed = base.copy();
    c.apply(changed);
    EXPECT_EQ(changed == base, c.equal);
    if (c.equal) {
      EXPECT_EQ(changed.hash(), base.hash());
    }
  }
}

TEST(AgentState, CopyPositionDirectionAndText) {
  AgentState ghost(Configuration({2.5, 3}, "East"), false);
  ghost.scaredTimer = 4;
  ghost.numCarrying = 2;
  ghost.numReturned = 1;
  const AgentState copied = ghost.copy();
  EXPECT_EQ(copied.start, ghost.start);
  EXPECT_EQ(copied.configuration, ghost.configuration);
  EXPECT_EQ(copied.numCarrying, 2);
  EXPECT_EQ(copied.numReturned, 1);
  EXPECT_EQ(copied.scaredTimer, 4);
  EXPECT_FALSE(copied.isRoamer);
  EXPECT_EQ(ghost.toString(), "Ghost: (x,y)=(2.5, 3), East");
  EXPECT_EQ(AgentState(Configuration({1, 2}, "North"), true).toString(), "Roamer: (x,y)=(1, 2), North");
  EXPECT_EQ(ghost.getPosition(), mdplab::board::Position(2.5, 3));
  EXPECT_EQ(ghost.getDirection(), "East");

  // Without a configuration, getPosition is empty, the text says off the board, and getDirection
  // throws runtime_error.
  ghost.configuration.reset();
  EXPECT_EQ(ghost.getPosition(), std::nullopt);
  EXPECT_EQ(ghost.toString(), "Ghost: (off the board)");
  EXPECT_THROW(ghost.getDirection(), std::runtime_error);
}
