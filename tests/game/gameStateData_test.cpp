/*
 * Tests GameStateData: its text picture, how initialize builds agent states from a layout, which
 * fields equality and hash ignore, and food stored packed. It also checks how a successor built
 * from a pointer shares food, layout and _eaten with its source, while a deep copy has food cells
 * and a layout of its own. smallBoard makes a 4 by 3 board whose two inner cells can be set, and
 * initialised wraps initialize for the tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mdplab/game/game.hpp"
#include "tinyGame.hpp"

using mdplab::game::GameStateData;
using tiny::TinyLayout;

namespace {
// 4 wide, 3 high, walls on the outer ring, food at (2, 1), the roamer at (1, 1).
std::vector<std::string> smallBoard(char atOneOne = 'P', char atTwoOne = '.') {
  // On this 3-row board, the middle row is y 1 whichever end rows are counted from. The two inner
  // cells are x 1 and x 2.
  return {"%%%%", std::string("%") + atOneOne + atTwoOne + "%", "%%%%"};
}

GameStateData initialised(std::shared_ptr<const TinyLayout> layout, int numGhosts = 5) {
  GameStateData data;
  data.initialize(std::move(layout), numGhosts);
  return data;
}
}  // namespace

TEST(GameStateData, PictureOfTheSmallBoard) {
  GameStateData data = initialised(std::make_shared<TinyLayout>(smallBoard()));
  // The roamer starts heading Stop, which is drawn '<', and the food cell is '.'. The score line
  // follows the board.
  EXPECT_EQ(data.toString(), "%%%%\n%<.%\n%%%%\nScore: 0\n");
}

TEST(GameStateData, GhostsCoverFoodAndCapsulesCoverAgents) {
  auto layout = std::make_shared<TinyLayout>(smallBoard());
  layout->agents_.emplace_back(false, mdplab::board::Position(2, 1));
  // The added ghost stands on the food cell, and 'G' hides the '.'.
  EXPECT_EQ(initialised(layout).toString(), "%%%%\n%<G%\n%%%%\nScore: 0\n");

  GameStateData withCapsule = initialised(layout);
  withCapsule.capsules.emplace_back(1, 1);
  // A capsule on the roamer's cell is drawn as 'o' in place of '<'.
  EXPECT_EQ(withCapsule.toString(), "%%%%\n%oG%\n%%%%\nScore: 0\n");
}

TEST(GameStateData, RoamerIsDrawnByHeadingAndLaterAgentsCoverEarlierOnes) {
  const std::vector<std::pair<std::string, char>> headings = {
      {"North", 'v'}, {"South", '^'}, {"West", '>'}, {"East", '<'}, {"Stop", '<'}};
  GameStateData data = initialised(std::make_shared<TinyLayout>(smallBoard()));
  for (const auto& [heading, symbol] : headings) {
    data.agentStates[0].configuration = mdplab::board::Configuration({2, 1}, heading);
    EXPECT_EQ(data.toString(), std::string("%%%%\n% ") + symbol + "%\n%%%%\nScore: 0\n") << heading;
  }
  // A ghost listed after the roamer on the same cell covers it, and the
  // rounding puts an agent between cells on its nearest cell.
  data.agentStates.emplace_back(mdplab::board::Configuration({1.6, 0.7}, "West"), false);
  EXPECT_EQ(data.toString(), "%%%%\n% G%\n%%%%\nScore: 0\n");
}

TEST(GameStateData, ScoreLineTruncatesTowardsZero) {
  GameStateData data = initialised(std::make_shared<TinyLayout>(smallBoard()));
  data.score = -2.7;
  // -2.7 prints as -2, not -3, and a whole score such as 512 prints as it is.
  EXPECT_EQ(data.toString(), "%%%%\n%<.%\n%%%%\nScore: -2\n");
  data.score = 512;
  EXPECT_EQ(data.toString(), "%%%%\n%<.%\n%%%%\nScore: 512\n");
}

TEST(GameStateData, InitializeTakesAtMostTheGhostsAllowed) {
  auto layout = std::make_shared<TinyLayout>(std::vector<std::string>{"%%%%%%", "%    %", "%%%%%%"});
  // The layout order is kept. With numGhosts 1, the first ghost and the roamer are kept and the
  // last two ghosts are dropped, each starting with heading Stop. With 0 ghosts, only the roamer
  // is left.
  layout->agents_ = {{false, {1, 1}}, {true, {2, 1}}, {false, {3, 1}}, {false, {4, 1}}};
  const GameStateData data = initialised(layout, 1);
  ASSERT_EQ(data.agentStates.size(), 2u);
  EXPECT_FALSE(data.agentStates[0].isRoamer);
  EXPECT_EQ(data.agentStates[0].start, mdplab::board::Configuration({1, 1}, "Stop"));
  EXPECT_TRUE(data.agentStates[1].isRoamer);
  EXPECT_EQ(data.agentStates[1].configuration, mdplab::board::Configuration({2, 1}, "Stop"));
  // There is one false entry per kept agent.
  EXPECT_EQ(*data._eaten, std::vector<bool>(2, false));
  EXPECT_EQ(data.layout, layout);
  EXPECT_EQ(initialised(layout, 0).agentStates.size(), 1u);
}

TEST(GameStateData, ChangeMarkersFlagsAndScoreChangeTakeNoPartInEquality) {
  const GameStateData a = initialised(std::make_shared<TinyLayout>(smallBoard()));
  // b differs from a only in scoreChange, the eaten-food and moved-agent markers, the win and lose
  // flags, and a layout without food. Since they are still equal and hash the same, none of these
  // fields take part.
  GameStateData b = a.deepCopy();
  b.scoreChange = 10;
  b._foodEaten = mdplab::board::Cell(2, 1);
  b._agentMoved = 0;
  b._win = true;
  b._lose = true;
  b.layout = std::make_shared<TinyLayout>(smallBoard('P', ' '));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());

  struct Case {
    const char* change;
    void (*apply)(GameStateData&);
  };
  // Each of these fields, changed on its own, makes the copy unequal.
  const std::vector<Case> differences = {
      {"score", [](GameStateData& d) { d.score = 1; }},
      {"food", [](GameStateData& d) { std::get<mdplab::board::Grid>(d.food)[2][1] = false; }},
      {"capsules", [](GameStateData& d) { d.capsules.emplace_back(1, 1); }},
      {"agent", [](GameStateData& d) { d.agentStates[0].scaredTimer = 2; }},
  };
  for (const Case& c : differences) {
    GameStateData changed = a.deepCopy();
    c.apply(changed);
    EXPECT_NE(a, changed) << c.change;
  }
}

TEST(GameStateData, HashStaysBelowItsModulus) {
  GameStateData data = initialised(std::make_shared<TinyLayout>(smallBoard()));
  // Covers zero, negative, fractional and very large scores.
  for (double score : {0.0, 1.0, -7.5, 1e9}) {
    data.score = score;
    EXPECT_LT(data.hash(), 1048575u);
  }
}

TEST(GameStateData, SuccessorsShareFoodAndEatenDeepCopiesDoNot) {
  GameStateData first = initialised(std::make_shared<TinyLayout>(smallBoard()));
  first._foodEaten = mdplab::board::Cell(1, 1);
  first._win = true;
  first.scoreChange = 5;
  first.score = 7;

  // A successor built from a pointer keeps the food cells, _eaten, layout and score of its source.
  // It clears the food marker, the win flag and scoreChange.
  const GameStateData successor(&first);
  const mdplab::board::Grid& firstFood = std::get<mdplab::board::Grid>(first.food);
  EXPECT_TRUE(std::get<mdplab::board::Grid>(successor.food).sharesCellsWith(firstFood));
  EXPECT_EQ(successor._eaten, first._eaten);
  EXPECT_EQ(successor.layout, first.layout);
  EXPECT_EQ(successor.score, 7);
  EXPECT_EQ(successor._foodEaten, std::nullopt);
  EXPECT_FALSE(successor._win);
  EXPECT_EQ(successor.scoreChange, 0);

  // A deep copy has its own food cells and layout but equal values. It keeps the food marker and
  // drops the win flag and scoreChange, and it compares equal to its source.
  const GameStateData deep = first.deepCopy();
  EXPECT_FALSE(std::get<mdplab::board::Grid>(deep.food).sharesCellsWith(firstFood));
  EXPECT_EQ(std::get<mdplab::board::Grid>(deep.food), firstFood);
  EXPECT_EQ(deep._eaten, first._eaten);
  EXPECT_NE(deep.layout, first.layout);
  EXPECT_EQ(deep._foodEaten, mdplab::board::Cell(1, 1));
  EXPECT_FALSE(deep._win);
  EXPECT_EQ(deep.scoreChange, 0);
  EXPECT_EQ(deep, first);

  // A change to the shared cells shows in the successor, not in the deep copy.
  std::get<mdplab::board::Grid>(first.food)[2][1] = false;
  EXPECT_FALSE(std::get<mdplab::board::Grid>(successor.food)[2][1]);
  EXPECT_TRUE(std::get<mdplab::board::Grid>(deep.food)[2][1]);
}

TEST(GameStateData, PackedFoodPrintsTheSamePictureAndIsKeptUnpacked) {
  GameStateData data = initialised(std::make_shared<TinyLayout>(smallBoard()));
  const std::string picture = data.toString();
  const std::size_t hash = data.hash();
  GameStateData packed = data.deepCopy();
  packed.food = std::get<mdplab::board::Grid>(data.food).packBits();
  EXPECT_EQ(packed, data);
  // Packed food compares and hashes the same as the grid it came from.
  EXPECT_EQ(packed.hash(), hash);
  // Through the const overload, toString gives the same picture and leaves the food packed. The
  // non-const call after it turns the food back into a Grid equal to the original.
  EXPECT_EQ(std::as_const(packed).toString(), picture);
  EXPECT_TRUE(std::holds_alternative<mdplab::board::PackedBits>(packed.food));
  EXPECT_EQ(packed.toString(), picture);
  ASSERT_TRUE(std::holds_alternative<mdplab::board::Grid>(packed.food));
  EXPECT_EQ(std::get<mdplab::board::Grid>(packed.food), std::get<mdplab::board::Grid>(data.food));
}

TEST(GameStateData, CopyAgentStatesKeepsTheOrder) {
  const std::vector<mdplab::board::AgentState> states = {{mdplab::board::Configuration({1, 1}, "Stop"), true},
                                               {mdplab::board::Configuration({2, 1}, "West"), false}};
  const auto copied = GameStateData::copyAgentStates(states);
  EXPECT_EQ(copied, states);
  EXPECT_TRUE(copied[0].isRoamer);
  EXPECT_FALSE(copied[1].isRoamer);
}
