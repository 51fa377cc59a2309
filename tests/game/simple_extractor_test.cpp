/*
 * Tests SimpleExtractor's features on small text boards, the breadth-first closestFood helper and
 * its lookup by name, and one update of ApproximateQAgent built on that extractor, traced by hand.
 * Boards come from the tiny game, whose layout lists the roamer first, so every other agent is
 * started as a ghost. Features are compared as ordered lists of names and values, so the
 * extractor's insertion order is checked along with the values themselves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/features/approximateQAgent.hpp"
#include "mdplab/features/featureExtractors.hpp"
#include "seeded.hpp"
#include "tinyGame.hpp"

using mdplab::features::closestFood;
using mdplab::features::FeatureKey;
using mdplab::features::SimpleExtractor;
using mdplab::game::GameStateRef;

namespace {

using Entries = std::vector<std::pair<FeatureKey<GameStateRef>, double>>;

GameStateRef boardOf(std::vector<std::string> rows) {
  const auto layout = std::make_shared<tiny::TinyLayout>(rows);
  return tiny::TinyState::start(layout, static_cast<int>(layout->agents_.size()) - 1);
}

Entries features(const GameStateRef& state, const std::string& action) {
  const auto counter = SimpleExtractor<GameStateRef>().getFeatures(state, action);
  // Copies the counter in its iteration order, which the comparisons below rely on.
  return {counter.begin(), counter.end()};
}

Entries expected(std::initializer_list<std::pair<const char*, double>> entries) {
  Entries result;
  for (const auto& [name, value] : entries) result.emplace_back(std::string(name), value);
  return result;
}

}  // namespace

// Boards of width 5 and height 4, walls all round: the roamer P stands at
// (1, 2), '.' is food, G a ghost.
TEST(SimpleExtractor, BoardCases) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    const char* action;
    Entries features;
  };
  // Expected values are the raw features divided by 10: bias 1 becomes 0.1, and closest-food is
  // the distance divided by the 5 * 4 = 20 cells of the board, then by 10. eats-food appears only
  // when the target cell has food and no ghost stands next to it, and closest-food is left out
  // when no food can be reached.
  const Case cases[] = {
      {"the move leads onto food",
       {"%%%%%", "%P. %", "%   %", "%%%%%"},
       "East",
       expected({{"bias", 0.1}, {"#-of-ghosts-1-step-away", 0.0}, {"eats-food", 0.1}, {"closest-food", 0.0}})},
      {"the nearest food 3 steps from the target cell (1, 1)",
       {"%%%%%", "%P .%", "%   %", "%%%%%"},
       "South",
       expected({{"bias", 0.1}, {"#-of-ghosts-1-step-away", 0.0}, {"closest-food", 3.0 / 20 / 10.0}})},
      {"a ghost next to the target cell, which has food",
       {"%%%%%", "%P.G%", "%   %", "%%%%%"},
       "East",
       expected({{"bias", 0.1}, {"#-of-ghosts-1-step-away", 0.1}, {"closest-food", 0.0}})},
      {"a ghost two cells from the target cell",
       {"%%%%%", "%P. %", "%  G%", "%%%%%"},
       "East",
       expected({{"bias", 0.1}, {"#-of-ghosts-1-step-away", 0.0}, {"eats-food", 0.1}, {"closest-food", 0.0}})},
      {"two ghosts next to the target cell",
       {"%%%%%", "%P G%", "% G %", "%%%%%"},
       "East",
       expected({{"bias", 0.1}, {"#-of-ghosts-1-step-away", 0.2}})},
      {"food walled off out of reach",
       {"%%%%%", "%P%.%", "%  %%", "%%%%%"},
       "South",
       expected({{"bias", 0.1}, {"#-of-ghosts-1-step-away", 0.0}})},
      {"Stop keeps the target on the roamer's cell",
       {"%%%%%", "%P .%", "%G  %", "%%%%%"},
       "Stop",
       expected({{"bias", 0.1}, {"#-of-ghosts-1-step-away", 0.1}, {"closest-food", 2.0 / 20 / 10.0}})},
  };
  for (const Case& c : cases) EXPECT_EQ(features(boardOf(c.rows), c.action), c.features) << c.what;
}

// A ghost between cells stands on its nearest cell, a half rounding up.
TEST(SimpleExtractor, AGhostBetweenCellsCountsFromItsNearestCell) {
  const auto layout = std::make_shared<tiny::TinyLayout>(std::vector<std::string>{"%%%%%", "% P %", "%   %", "%%%%%"});
  layout->agents_.emplace_back(false, mdplab::board::Position(2.5, 1.0));  // nearest cell (3, 1), below the target (3, 2)
  const GameStateRef state = tiny::TinyState::start(layout, 1);
  const auto counter = SimpleExtractor<GameStateRef>().getFeatures(state, "East");
  // Rounded to (3, 1), the ghost is one step from the target and counts once, which scales to 0.1.
  EXPECT_EQ(counter.get(std::string("#-of-ghosts-1-step-away")), 0.1);
}

TEST(SimpleExtractor, AnUnknownActionIsNamedInTheFailure) {
  const GameStateRef state = boardOf({"%%%%%", "%P. %", "%   %", "%%%%%"});
  try {
    // Action names must match exactly: lower-case "north" is refused, and the failure text quotes
    // it.
    SimpleExtractor<GameStateRef>().getFeatures(state, "north");
    FAIL() << "accepted a Tilescape action";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("'north'"), std::string::npos) << error.what();
  }
}

TEST(ClosestFood, BreadthFirstThroughFreeCells) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    mdplab::board::Cell from;
    std::optional<int> distance;
  };
  // Rows count from the bottom, so in three-row boards the middle row is y 1. In "the nearer of
  // two", the food at (1, 2) is 3 steps from (4, 2) and the food at (5, 1) is 2; going around the
  // wall takes 4 steps: down, east twice, then up.
  const Case cases[] = {
      {"food on the start cell", {"%%%%%", "%P. %", "%%%%%"}, {2, 1}, 0},
      {"food next door", {"%%%%%", "%P. %", "%%%%%"}, {1, 1}, 1},
      {"the nearer of two", {"%%%%%%%", "%.  P %", "%    .%", "%%%%%%%"}, {4, 2}, 2},
      {"around a wall, not through it", {"%%%%%", "%P%.%", "%   %", "%%%%%"}, {1, 2}, 4},
      {"no food at all", {"%%%%%", "%P  %", "%%%%%"}, {1, 1}, std::nullopt},
      {"food walled off", {"%%%%%", "%P%.%", "%%%%%"}, {1, 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    const GameStateRef state = boardOf(c.rows);
    // Food that is missing or cannot be reached gives std::nullopt instead of a distance.
    EXPECT_EQ(closestFood(c.from, state.getFood(), state.getWalls()), c.distance) << c.what;
  }
}

TEST(ClosestFood, IsPublishedByName) {
  const mdplab::features::Binding& binding = mdplab::features::lookup("closestFood", mdplab::features::qlearningAgentsModule());
  // The binding is asked for closestFood's exact function-pointer type, and the test needs a
  // non-null result before it calls through it.
  const auto* function = binding.get<decltype(&closestFood)>();
  ASSERT_NE(function, nullptr);
  const GameStateRef state = boardOf({"%%%%%", "%P .%", "%%%%%"});
  // From (1, 1) the food at (3, 1) is two steps east.
  EXPECT_EQ((*function)({1, 1}, state.getFood(), state.getWalls()), 2);
}

// One transition by hand: every weight moves by alpha * reward * feature.
TEST(ApproximateQAgentOnTheBoardGame, LearnsFromSimpleFeatures) {
  Seeded seed;
  mdplab::features::ApproximateQAgent<GameStateRef> agent({"SimpleExtractor"});
  // The extractor is picked by its name, and the cast checks that this name produced a
  // SimpleExtractor.
  ASSERT_NE(dynamic_cast<SimpleExtractor<GameStateRef>*>(agent.featExtractor.get()), nullptr);

  const GameStateRef state = boardOf({"%%%%%", "%P. %", "%   %", "%%%%%"});
  const GameStateRef next = state.generateSuccessor(0, "East");
  agent.update(state, "East", next, 10);  // alpha 0.2: each weight gets 2 times its feature

  // Every weight is still 0, so both Q-values in the difference are 0 and the difference equals
  // the reward, 10.
  const Entries weights(agent.getWeights().begin(), agent.getWeights().end());
  EXPECT_EQ(weights, expected({{"bias", 2 * 0.1}, {"#-of-ghosts-1-step-away", 0.0}, {"eats-food", 2 * 0.1},
                               {"closest-food", 0.0}}));
  // Q is the dot product of the weights and the features: 0.2 * 0.1 for bias plus 0.2 * 0.1 for
  // eats-food gives 0.04.
  EXPECT_DOUBLE_EQ(agent.getQValue(state, "East"), 0.04);
  EXPECT_DOUBLE_EQ(agent.getQValue(state, "South"), 0.02);  // bias only: its closest-food weight is still 0

  // It plays: the default action function asks the state, and the move is recorded.
  const mdplab::core::MaybeAction move = agent.getAction(state);
  ASSERT_TRUE(move.has_value());
  // From (1, 2), North and West lead into walls and the tiny game drops Stop, so only East and
  // South are legal.
  EXPECT_TRUE(*move == "East" || *move == "South") << *move;
  EXPECT_EQ(agent.lastAction, move);
}
