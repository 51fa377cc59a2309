/*
 * Tests GameStateRef, the handle that agents and learners hold. Its equality, hash and ordering
 * follow the state data, not the pointer, so separately built states with the same data match as
 * keys in a Counter and an unordered_set. It also prints the data's picture, forwards the roamer's
 * queries and meets the concepts QLearningAgent requires.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/core/counter.hpp"
#include "tinyGame.hpp"

using mdplab::game::GameStateRef;

namespace {
std::shared_ptr<const tiny::TinyLayout> board() {
  return std::make_shared<tiny::TinyLayout>(std::vector<std::string>{"%%%%%", "%P..%", "%.%G%", "%%%%%"});
}
}  // namespace

TEST(GameStateRef, EqualityHashAndOrderFollowTheData) {
  const GameStateRef a = tiny::TinyState::start(board(), 1);
  const GameStateRef b = tiny::TinyState::start(board(), 1);  // built separately, same data
  // Two separate objects: everything below compares them by data.
  ASSERT_NE(a.shared(), b.shared());
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<GameStateRef>{}(a), a.data().hash());
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(a <=> b, std::partial_ordering::equivalent);

  const GameStateRef east = a.generateSuccessor(0, "East");
  EXPECT_NE(a, east);
  EXPECT_TRUE((a < east) != (east < a));
  EXPECT_EQ(a.deepCopy(), a);

  // An empty handle equals another empty one and orders before any state.
  const GameStateRef empty;
  EXPECT_EQ(empty, GameStateRef());
  EXPECT_NE(empty, a);
  EXPECT_LT(empty, a);
}

TEST(GameStateRef, PrintsThePictureOfItsData) {
  const GameStateRef state = tiny::TinyState::start(board(), 1);
  std::ostringstream out;
  out << state;
  EXPECT_EQ(out.str(), "%%%%%\n%<..%\n%.%G%\n%%%%%\nScore: 0\n");
  EXPECT_EQ(GameStateRef().toString(), "(no state)");
}

TEST(GameStateRef, ForwardsTheQuestionsOfAgentsAndExtractors) {
  const GameStateRef state = tiny::TinyState::start(board(), 1);
  // Rows count down from the top and y counts up from the bottom. So 'P' in row 1 of this 4-row
  // board is at y = 4 - 1 - 1 = 2.
  EXPECT_EQ(state.getRoamerPosition(), mdplab::board::Position(1, 2));
  EXPECT_EQ(state.getGhostPositions(), std::vector<mdplab::board::Position>{mdplab::board::Position(3, 1)});
  // From (1, 2) the walls leave only East and South, and Stop is not listed.
  EXPECT_EQ(state.getLegalActions(), (mdplab::board::ActionList{"East", "South"}));
  EXPECT_EQ(state.getFood().count(), 3);
  EXPECT_EQ(state.getWalls().width, 5);
  EXPECT_EQ(state.getScore(), 0);
  const GameStateRef ate = state.generateSuccessor(0, "East");
  // Eating one dot adds 10 to the score and leaves 2 of the 3 dots.
  EXPECT_EQ(ate.getScore(), 10);
  EXPECT_EQ(ate.getFood().count(), 2);
  EXPECT_EQ(state.getFood().count(), 3);  // the eater took its own copy of the food
}

TEST(GameStateRef, KeysCountersAndSortsForSampling) {
  const GameStateRef start = tiny::TinyState::start(board(), 1);
  const GameStateRef again = tiny::TinyState::start(board(), 1);
  mdplab::core::Counter<std::pair<GameStateRef, mdplab::board::Action>> q;
  // The entry is found through again, a separately built state, because keys match by data.
  q[{start, "East"}] = 1.5;
  EXPECT_EQ(q.get({again, "East"}), 1.5);
  EXPECT_EQ(q.size(), 1u);

  std::vector<GameStateRef> states = {start.generateSuccessor(0, "South"), start, start.generateSuccessor(0, "East")};
  std::sort(states.begin(), states.end());
  EXPECT_TRUE(std::is_sorted(states.begin(), states.end()));
  std::unordered_set<GameStateRef> distinct(states.begin(), states.end());
  // again equals start, so the set still holds 3 states.
  distinct.insert(again);
  EXPECT_EQ(distinct.size(), 3u);
}

TEST(GameStateRef, MeetsTheBoardGameAgentRequirements) {
  // These concept checks fail at compile time, so a handle that lost a needed member would not
  // build.
  static_assert(mdplab::features::ScoredState<GameStateRef>);
  static_assert(mdplab::agents::LegalActionsState<GameStateRef>);
  mdplab::agents::QLearningAgent<GameStateRef> agent;
  const GameStateRef state = tiny::TinyState::start(board(), 1);
  EXPECT_EQ(agent.getLegalActions(state), state.getLegalActions());
}
