// The Q-table's remembered rows, best values and last action against writes
// that come between them: each read sees the table as it is now.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mdplab/agents/qTable.hpp"
#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/gridworld/state.hpp"
#include "seeded.hpp"

using mdplab::core::ActionList;
using mdplab::agents::QLearningAgent;
using mdplab::gridworld::State;

namespace {

const State s = State::cell(2, 0);
const State t = State::cell(1, 0);

// s offers a and b, t offers c; every other state nothing.
const ActionList& legalActions(const State& state) {
  static const ActionList none, ab{"a", "b"}, c{"c"};
  if (state == s) return ab;
  if (state == t) return c;
  return none;
}


}  // namespace

TEST(QTable, ABestValueFollowsWritesThroughTheCounter) {
  Seeded seed;
  QLearningAgent<State> agent({.actionFn = legalActions, .epsilon = 0.0, .alpha = 0.5, .gamma = 1.0});
  EXPECT_EQ(agent.getValue(s), 0.0);
  agent.q_values[{s, "b"}] = 5.0;
  EXPECT_EQ(agent.getValue(s), 5.0);
  EXPECT_EQ(agent.getAction(s), "b");
}

// A step that stays in its state, the first from a state never met: the
// second update's target reads the value the first one wrote. Read through
// get(), which leaves the table as it is.
TEST(QTable, AnUpdateSeesTheValueTheLastUpdateWroteInItsNextState) {
  QLearningAgent<State> agent({.actionFn = legalActions, .epsilon = 0.0, .alpha = 0.5, .gamma = 1.0});
  agent.update(s, "a", s, 1.0);  // target 1 + best 0
  EXPECT_EQ(agent.q_values.get({s, "a"}), 0.5);
  agent.update(s, "a", s, 1.0);  // target 1 + best 0.5
  EXPECT_EQ(agent.q_values.get({s, "a"}), 1.0);
}

// The table replaced between the action and its update: the update writes
// the pair it names into the new table.
TEST(QTable, AnUpdateAfterTheTableIsReplacedWritesIntoTheNewTable) {
  Seeded seed;
  QLearningAgent<State> agent({.actionFn = legalActions, .epsilon = 0.0, .alpha = 0.5, .gamma = 1.0});
  agent.q_values[{s, "b"}] = 2.0;
  const auto action = agent.getAction(s);
  ASSERT_EQ(action, "b");
  mdplab::core::Counter<QLearningAgent<State>::QKey> replaced;
  replaced[{t, "c"}] = 6.0;
  replaced[{s, "a"}] = 1.0;
  agent.q_values = replaced;
  agent.update(s, *action, t, 0.0);  // target 0 + best of t 6
  EXPECT_EQ(agent.q_values.get({s, "b"}), 3.0);
  EXPECT_EQ(agent.q_values.get({s, "a"}), 1.0);
  EXPECT_EQ(agent.q_values.size(), 3u);
}

// Pairs written before their state's row holds its legal actions: the row
// takes their values, and the Counter keeps them where they were written,
// the other legal pairs after them in the legal order.
TEST(QTable, PairsWrittenBeforeTheirRowKeepTheirValueAndPlace) {
  mdplab::agents::QTable<State> table;
  table[{s, "b"}] = 2.0;
  table[{t, "c"}] = -1.0;
  const std::uint32_t row = table.rowAt(s);
  EXPECT_EQ(table.bestValueAt(row, s, legalActions(s)), 2.0);
  EXPECT_EQ(table.firstBestAt(row, s, legalActions(s)), 1u);
  using Key = mdplab::agents::QTable<State>::Key;
  const std::vector<Key> keys{{s, "b"}, {t, "c"}, {s, "a"}};
  EXPECT_EQ(table.keys(), keys);
  EXPECT_EQ(table.values(), (std::vector<double>{2.0, -1.0, 0.0}));
}

// A state's actions met in another list (a board game's states own theirs):
// the same actions keep their values where they are; other actions add
// their pairs, and the pairs left out keep their values in the Counter.
TEST(QTable, AStateMetWithAnotherListKeepsTheValuesOfItsActions) {
  mdplab::agents::QTable<State> table;
  const ActionList ab{"a", "b"}, sameAb{"a", "b"}, bc{"b", "c"};
  const std::uint32_t row = table.rowAt(s);
  (void)table.bestValueAt(row, s, ab);
  table[{s, "a"}] = 3.0;
  table[{s, "b"}] = 1.0;
  EXPECT_EQ(table.bestValueAt(row, s, sameAb), 3.0);
  EXPECT_EQ(table.bestValueAt(row, s, bc), 1.0);
  table.changeValue(row, s, "c", [](double& q) { q = 5.0; });
  EXPECT_EQ(table.bestValueAt(row, s, bc), 5.0);
  EXPECT_EQ(table.bestValueAt(row, s, ab), 3.0);
  EXPECT_EQ(table.values(), (std::vector<double>{3.0, 1.0, 5.0}));
}
