/*
 * Tests the gridworld MDP: the named layouts and their maps, the noisy transition model, actions
 * and rewards, the grid's copy rules, the environment that samples steps, the random agent and the
 * small keys of states. Boards are indexed as grid[x][y] with y = 0 at the bottom, while pictures
 * and makeGrid rows list the top row first. Sampled steps are made comparable by scripting the
 * draw or by seeding the generator.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/agents/stateRows.hpp"
#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/randomAgent.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"
#include "seeded.hpp"

using namespace mdplab::gridworld;
using Outcomes = std::vector<std::pair<State, double>>;

namespace {
State at(int x, int y) { return State::cell(x, y); }
}  // namespace

TEST(Layouts, StateCountsStartsAndNames) {
  struct Case {
    std::string name;
    std::size_t states;
    State start;
    int width, height;
  };
  const Case cases[] = {
      {"BookGrid", 12, at(0, 0), 4, 3},     {"BridgeGrid", 18, at(1, 1), 7, 3},
      {"CliffGrid", 16, at(0, 1), 5, 3},    {"CliffGrid2", 16, at(1, 1), 5, 3},
      {"DiscountGrid", 23, at(0, 1), 5, 5}, {"MazeGrid", 15, at(0, 0), 4, 5},
  };
  // The layout list must hold exactly these six names, so a layout added without a case here
  // fails.
  ASSERT_EQ(layoutNames().size(), std::size(cases));
  for (const auto& test : cases) {
    auto mdp = makeLayout(test.name);
    ASSERT_TRUE(mdp) << test.name;
    EXPECT_EQ(mdp->getStates().size(), test.states) << test.name;
    EXPECT_EQ(mdp->getStartState(), test.start) << test.name;
    EXPECT_EQ(mdp->grid().width, test.width);
    EXPECT_EQ(mdp->grid().height, test.height);
    EXPECT_EQ(mdp->livingReward(), 0.0);
    EXPECT_EQ(mdp->noise(), 0.2);
  }
  // Names match exactly, case included, and an unknown name gives a null pointer rather than an
  // exception.
  EXPECT_EQ(makeLayout("bookgrid"), nullptr);
}

TEST(Layouts, BookGridStateOrderIsTerminalThenColumnByColumn) {
  const std::vector<State> expected{TERMINAL_STATE, at(0, 0), at(0, 1), at(0, 2), at(1, 0), at(1, 2),
                                    at(2, 0),       at(2, 1), at(2, 2), at(3, 0), at(3, 1), at(3, 2)};
  // The terminal state comes first, then x by x with y rising; the wall (1, 1) has no state, which
  // gives 1 + 11 = 12.
  EXPECT_EQ(getBookGrid()->getStates(), expected);
}

TEST(Layouts, MapsMatchTheirPictures) {
  // Pictures print the top row first, one line per row with no trailing newline, with # for walls,
  // S for the start and the reward for exits.
  EXPECT_EQ(getBookGrid()->grid().toString(), "   1\n # -1\nS   ");
  EXPECT_EQ(getMazeGrid()->grid().toString(), "   1\n## #\n #  \n ## \nS   ");
  auto bridge = getBridgeGrid();
  // Indexing is [x][y] with y counted from the bottom, so [0][1] is the first cell of the middle
  // row in a board of height 3.
  EXPECT_EQ(bridge->grid()[0][1].reward(), 1);
  EXPECT_EQ(bridge->grid()[6][1].reward(), 10);
  EXPECT_EQ(bridge->grid()[3][0].reward(), -100);
  EXPECT_TRUE(bridge->grid()[6][2].isWall());
  auto discount = getDiscountGrid();
  EXPECT_TRUE(discount->grid()[1][3].isWall());
  EXPECT_EQ(discount->grid()[2][2].reward(), 1);
  EXPECT_EQ(discount->grid()[4][0].reward(), -10);
}

TEST(Transitions, BookGridExamplesBounceAndMerge) {
  auto mdp = getBookGrid();
  struct Case {
    State state;
    std::string action;
    Outcomes expected;
  };
  // Outcomes list the intended direction first, then the two perpendicular ones at half the noise
  // each. A move into an edge or a wall stays put, and outcomes with the same destination merge at
  // the first one's place. For (0, 0) west, the stay at 0.8 and the southern bounce at 0.1 merge
  // into 0.9, ahead of north's 0.1.
  const Case cases[] = {
      {at(0, 0), "north", {{at(0, 1), 0.8}, {at(0, 0), 0.1}, {at(1, 0), 0.1}}},
      {at(0, 0), "west", {{at(0, 0), 0.9}, {at(0, 1), 0.1}}},
      {at(1, 0), "north", {{at(1, 0), 0.8}, {at(0, 0), 0.1}, {at(2, 0), 0.1}}},
      {at(3, 2), "exit", {{TERMINAL_STATE, 1.0}}},
      {at(3, 1), "exit", {{TERMINAL_STATE, 1.0}}},
      // Both perpendicular directions bounce off the edges; the intended one moves.
      {at(0, 1), "north", {{at(0, 2), 0.8}, {at(0, 1), 0.2}}},
  };
  for (const auto& test : cases) {
    const Outcomes actual = mdp->getTransitionStatesAndProbs(test.state, test.action);
    ASSERT_EQ(actual.size(), test.expected.size()) << test.state << " " << test.action;
    for (std::size_t i = 0; i < actual.size(); ++i) {
      EXPECT_EQ(actual[i].first, test.expected[i].first) << test.state << " " << test.action;
      EXPECT_DOUBLE_EQ(actual[i].second, test.expected[i].second) << test.state << " " << test.action;
    }
  }
  // The raw probabilities are computed as 1 - 0.2 and 0.2 / 2.0.
  EXPECT_EQ(mdp->getTransitionStatesAndProbs(at(0, 0), "north")[0].second, 1 - 0.2);
  // Exact equality pins the summing order: the merged stay starts from 0.0 and adds the intended
  // 0.8 before the bounced 0.1.
  EXPECT_EQ(mdp->getTransitionStatesAndProbs(at(0, 0), "west")[0].second, 0.0 + (1 - 0.2) + 0.2 / 2.0);
}

TEST(Transitions, NoiseZeroKeepsZeroEntriesAndNoiseOneKeepsTheIntendedFirst) {
  auto mdp = getBookGrid();
  mdp->setNoise(0.0);
  // With no noise the perpendicular outcomes stay in the list at probability 0, so the list still
  // has three entries.
  const Outcomes still = mdp->getTransitionStatesAndProbs(at(2, 0), "north");
  ASSERT_EQ(still.size(), 3u);
  EXPECT_EQ(still[0], (std::pair{at(2, 1), 1.0}));
  EXPECT_EQ(still[1], (std::pair{at(1, 0), 0.0}));
  EXPECT_EQ(still[2], (std::pair{at(3, 0), 0.0}));

  mdp->setNoise(1.0);
  const Outcomes slip = mdp->getTransitionStatesAndProbs(at(2, 0), "north");
  ASSERT_EQ(slip.size(), 3u);
  // With full noise the intended move keeps its first place at 0.0, and each side gets 1.0 / 2.
  EXPECT_EQ(slip[0], (std::pair{at(2, 1), 0.0}));
  EXPECT_EQ(slip[1], (std::pair{at(1, 0), 0.5}));
}

TEST(Tilescape, ActionsRewardsAndTheTerminalState) {
  auto mdp = getBookGrid();
  mdp->setLivingReward(-0.04);
  const ActionList moves{"north", "west", "south", "east"};
  // The terminal state offers nothing and an exit offers only exit; open cells, the start and wall
  // positions all offer the same four moves in the same order.
  EXPECT_TRUE(mdp->getPossibleActions(TERMINAL_STATE).empty());
  EXPECT_TRUE(mdp->isTerminal(TERMINAL_STATE));
  EXPECT_FALSE(mdp->isTerminal(at(3, 2)));
  EXPECT_EQ(mdp->getPossibleActions(at(3, 2)), ActionList{"exit"});
  EXPECT_EQ(mdp->getPossibleActions(at(0, 0)), moves) << "the start is an ordinary open cell";
  EXPECT_EQ(mdp->getPossibleActions(at(1, 1)), moves) << "a wall position answers the four moves";

  // The terminal state pays 0, an exit pays its cell's reward whatever next state is given, and a
  // move pays the living reward. The integer cell reward -1 prints as "-1".
  EXPECT_EQ(mdp->getReward(TERMINAL_STATE, "exit", TERMINAL_STATE), mdplab::core::Number(0.0));
  EXPECT_EQ(mdp->getReward(at(3, 2), "exit", TERMINAL_STATE), mdplab::core::Number(1));
  EXPECT_EQ(mdp->getReward(at(3, 1), "exit", at(0, 0)).toString(), "-1");
  EXPECT_EQ(mdp->getReward(at(0, 0), "north", at(0, 0)).toString(), "-0.04");

  for (const char* action : {"north", "exit"}) {
    // Any action from the terminal state fails with the same message, move or exit alike; a move
    // from an exit and exit from an open cell throw as well.
    try {
      mdp->getTransitionStatesAndProbs(TERMINAL_STATE, action);
      ADD_FAILURE() << "expected Illegal action!";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Illegal action!");
    }
  }
  EXPECT_THROW(mdp->getTransitionStatesAndProbs(at(3, 2), "north"), std::runtime_error);
  EXPECT_THROW(mdp->getTransitionStatesAndProbs(at(0, 0), "exit"), std::runtime_error);
}

TEST(Tilescape, GridWithoutStartFails) {
  Tilescape mdp(std::vector<std::vector<Cell>>{{" ", 1}});
  try {
    mdp.getStartState();
    ADD_FAILURE() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Grid has no start state");
  }
}

TEST(Grid, CopiesAreIndependentAndShallowCopiesShare) {
  // Rows are given top first, so the input's second row becomes y = 0, with the wall at (0, 0) and
  // the exit 5 at (1, 0).
  Grid grid = makeGrid({{" ", "S"}, {"#", 5}});
  EXPECT_EQ(grid[0][1], Cell(" ")) << "row 0 of the input is the top row";
  EXPECT_EQ(grid[1][0], Cell(5));
  Grid copy = grid.copy();
  Grid shared = grid.shallowCopy();
  copy[0][0] = Cell("S");
  // copy() gave the copy cells of its own, so the wall at (0, 0) remains; shallowCopy() shares
  // them, so writing 7 through it shows in the original.
  EXPECT_TRUE(grid[0][0].isWall());
  shared[0][0] = Cell(7);
  EXPECT_EQ(grid[0][0], Cell(7));
  // After the shared write, the original holds 7 at (0, 0) and the independent copy holds S, so
  // they differ.
  EXPECT_FALSE(grid == copy);
  // A short row would lose cells (an exit among them) without a word.
  EXPECT_THROW(makeGrid({{"S", " ", 1}, {"#"}}), std::invalid_argument);
}

// Every way of copying the MDP's board gives the copy cells of its own:
// changing them leaves the board, and so the MDP every agent sees, as it was.
TEST(Grid, ChangingACopyLeavesTheOriginalAndTheMdp) {
  const std::pair<const char*, Grid (*)(const Grid&)> copies[] = {
      {"copy construction", [](const Grid& board) { return Grid(board); }},
      {"copy assignment",
       [](const Grid& board) {
         // Assignment starts from a 1x1 grid, so the resulting board must also take the source's
         // size, as the 4 by 3 picture below requires.
         Grid copy(1, 1);
         copy = board;
         return copy;
       }},
      {"copy()", [](const Grid& board) { return board.copy(); }},
      {"deepCopy()", [](const Grid& board) { return board.deepCopy(); }},
  };
  for (const auto& [how, makeCopy] : copies) {
    const std::shared_ptr<const Tilescape> mdp = getBookGrid();
    Grid copy = makeCopy(mdp->grid());
    // The storage check comes first; the writes below must then leave the MDP's board, start, exit
    // reward and state count as they were.
    EXPECT_FALSE(copy.sharesCellsWith(mdp->grid())) << how;
    copy[0][0] = Cell("#");
    copy[3][2] = Cell(-7);
    // setColumn replaces all three cells of column x = 1, the wall (1, 1) included, so the copy
    // reads 5 down its second column.
    copy.setColumn(1, Grid::Column(3, Cell(5)));
    EXPECT_EQ(copy.toString(), " 5 -7\n 5 -1\n#5  ") << how;
    EXPECT_EQ(mdp->grid().toString(), "   1\n # -1\nS   ") << how;
    EXPECT_EQ(mdp->getStartState(), at(0, 0)) << how;
    EXPECT_EQ(mdp->getReward(at(3, 2), "exit", TERMINAL_STATE).toString(), "1") << how;
    EXPECT_EQ(mdp->getStates().size(), 12u) << how;
  }
}

TEST(Environment, SamplesByRunningSumWithTheDrawFirst) {
  auto mdp = getBookGrid();
  TilescapeEnvironment env(mdp);
  // A fresh environment starts at the MDP's start state.
  EXPECT_EQ(env.getCurrentState(), at(0, 0));
  struct Case {
    double draw;
    State next;
  };
  // (0, 0) north: (0, 1) 0.8, (0, 0) 0.1, (1, 0) 0.1.
  for (const Case& test : {Case{0.0, at(0, 1)}, Case{0.79, at(0, 1)}, Case{0.8, at(0, 0)}, Case{0.95, at(1, 0)}}) {
    ScriptedRandom draw{test.draw};
    EXPECT_EQ(env.getRandomNextState(at(0, 0), "north", &draw).first, test.next) << test.draw;
  }
  ScriptedRandom exitDraw{0.5};
  // The exit's single outcome takes the draw, and the reward is the cell's -1.
  const auto [next, reward] = env.getRandomNextState(at(3, 1), "exit", &exitDraw);
  EXPECT_EQ(next, TERMINAL_STATE);
  EXPECT_EQ(reward.toString(), "-1");
}

TEST(Environment, SamplingFailuresNameTheCause) {
  auto mdp = getBookGrid();
  TilescapeEnvironment env(mdp);
  // 0.85 + 0.075 + 0.075 adds up to the largest double below 1, which a draw
  // can equal: no tolerance.
  mdp->setNoise(0.15);
  // The draw is not below the total, so no outcome is picked and sampling throws.
  ScriptedRandom shortDraw{0.9999999999999999};
  try {
    env.getRandomNextState(at(2, 0), "north", &shortDraw);
    ADD_FAILURE() << "expected a sample failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Total transition probability less than one; sample failure.");
  }
  mdp->setNoise(0.2);
  ScriptedRandom draw{0.1};
  // The terminal state offers no actions, so even exit fails there.
  EXPECT_THROW(env.getRandomNextState(TERMINAL_STATE, "exit", &draw), std::runtime_error);
}

// An action may come by its place in the state's own legal list or as a
// text: the same outcome either way. A place in any other list counts by the
// text there, even where the list holds equal texts in another order.
TEST(Environment, PlacesAndTextsStepAlike) {
  auto mdp = getBookGrid();
  TilescapeEnvironment env(mdp);
  const ActionList& legal = mdp->getPossibleActions(at(0, 0));  // north, west, south, east
  const ActionList reordered{legal.rbegin(), legal.rend()};
  // Reseeding before each step gives every variant the same random draws, and resetting the state
  // starts each step from (0, 0).
  auto step = [&](auto action, std::uint32_t seed) {
    mdplab::core::seedGenerator(seed);
    env.state = at(0, 0);
    return env.doAction(action);
  };
  for (std::size_t k = 0; k < legal.size(); ++k)
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
      const auto byText = step(Action(legal[k]), seed);
      EXPECT_EQ(step(mdplab::core::ActionRef(legal, k), seed), byText) << legal[k] << " " << seed;
      // In the reversed list, index size - 1 - k holds the same text as legal[k], so the outcome
      // must match.
      EXPECT_EQ(step(mdplab::core::ActionRef(reordered, legal.size() - 1 - k), seed), byText) << legal[k];
    }
  const ActionList& exitOfAnotherCell = mdp->getPossibleActions(at(3, 2));
  // Index 0 of the exit cell's list is "exit", which (0, 0) does not offer, so the step throws.
  EXPECT_THROW(step(mdplab::core::ActionRef(exitOfAnotherCell, 0), 1), std::runtime_error);
}

TEST(Environment, DoActionMovesAndResetReturnsToStart) {
  Seeded seed;
  auto mdp = getBookGrid();
  // With no noise, east goes to (1, 0) on every draw.
  mdp->setNoise(0.0);
  TilescapeEnvironment env(mdp);
  const auto [next, reward] = env.doAction("east");
  EXPECT_EQ(next, at(1, 0));
  EXPECT_EQ(env.getCurrentState(), at(1, 0));
  // The living reward 0.0 prints in its floating form, unlike the "-1" of an integer cell reward.
  EXPECT_EQ(reward.toString(), "0.0");
  env.doAction("east");
  // reset returns to the start from wherever the second step ended.
  env.reset();
  EXPECT_EQ(env.getCurrentState(), at(0, 0));
  EXPECT_FALSE(env.isTerminal());
}

TEST(RandomAgent, ExitCellsAlwaysExitAndMovesAreUniform) {
  Seeded seed;
  auto mdp = getBookGrid();
  RandomAgent agent(mdp);
  // An exit cell offers only exit, so every draw picks it.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(agent.getAction(at(3, 2)), "exit");
  std::map<std::string, int> counts;
  for (int i = 0; i < 8000; ++i) ++counts[*agent.getAction(at(0, 0))];
  ASSERT_EQ(counts.size(), 4u);
  // 8000 draws over four moves expect 2000 each; 200 either side leaves room for the spread of the
  // seeded draws.
  for (const auto& [action, n] : counts) EXPECT_NEAR(n, 2000, 200) << action;
  EXPECT_EQ(agent.getPolicy(at(0, 0)), "random");
  EXPECT_EQ(agent.getValue(at(0, 0)), 0.0);
  EXPECT_EQ(agent.getQValue(at(0, 0), "north"), 0.0);
}

// Learners' tables find a state by its small key alone: two states sharing
// one would share a row of Q-values.
TEST(StateSmallKey, DistinctBelowTheBoundAndNoneOutside) {
  using mdplab::gridworld::State;
  // kSmallKeys is both the table size and the key that means "no small key", so valid keys lie in
  // [0, kSmallKeys).
  constexpr std::uint32_t none = mdplab::agents::kSmallKeys;
  std::vector<bool> taken(none, false);
  std::vector<State> named;
  // All 4096 cells of a 64 by 64 square must get distinct keys inside the bound.
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y) named.push_back(State::cell(x, y));
  for (const State& s : named) {
    const std::uint32_t key = s.smallKey();
    ASSERT_LT(key, none) << s;
    EXPECT_FALSE(taken[key]) << s << " shares key " << key;
    taken[key] = true;
  }
  // Coordinates of 64 or more, negative coordinates and the terminal state all fall outside and
  // get the no-key value.
  for (const State& s : {State::cell(64, 0), State::cell(0, 64), State::cell(-1, 0), State::cell(0, -1),
                         State::cell(1000, 3), mdplab::gridworld::TERMINAL_STATE})
    EXPECT_EQ(s.smallKey(), none) << s;
}
