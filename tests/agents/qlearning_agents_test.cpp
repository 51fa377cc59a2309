#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/gridworld/episodeRunner.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"
#include "seeded.hpp"

using mdplab::core::Action;
using mdplab::core::ActionList;
using mdplab::core::MaybeAction;
using mdplab::agents::QLearningAgent;
using mdplab::gridworld::State;

namespace {

State cell(int x, int y) { return State::cell(x, y); }

// Legal actions by state: (0, 0) offers north, east, south; (1, 0) a and b
// and c; (2, 0) a and b; every other state nothing.
const ActionList& legalActions(const State& s) {
  static const ActionList none, three{"north", "east", "south"}, abc{"a", "b", "c"}, ab{"a", "b"};
  if (s == cell(0, 0)) return three;
  if (s == cell(1, 0)) return abc;
  if (s == cell(2, 0)) return ab;
  return none;
}

mdplab::agents::ReinforcementOptions<State> options(double alpha, double gamma, double epsilon = 0.0) {
  return {.actionFn = legalActions, .epsilon = epsilon, .alpha = alpha, .gamma = gamma};
}

// How often each answer comes back in n calls.
template <class F>
std::map<std::string, int> tally(int n, F&& call) {
  std::map<std::string, int> counts;
  for (int i = 0; i < n; ++i) {
    const MaybeAction action = call();
    ++counts[action.value_or("nothing")];
  }
  return counts;
}

// The same agent with getQValue overridden: it takes the plain path that
// asks getQValue for every Q-value, as a subclass with its own Q-function does.
class PlainQAgent : public QLearningAgent<State> {
 public:
  explicit PlainQAgent(mdplab::agents::ReinforcementOptions<State> options)
      : QLearningAgent<State>(std::move(options), 0, {.getQValue = true}) {}
  double getQValue(const State& state, const Action& action) override {
    return QLearningAgent<State>::getQValue(state, action);
  }
};

// A learning rate that decays with every update: a subclass that changes
// only update, and so keeps the table's path.
template <class Base>
class Decaying : public Base {
 public:
  using Base::Base;
  void update(const State& state, const Action& action, const State& nextState, double reward) override {
    Base::update(state, action, nextState, reward);
    this->alpha = this->alpha * 0.99;
  }
};

}  // namespace

TEST(QLearningAgent, FreshAgentValuesZeroAndPicksEveryActionAlike) {
  Seeded seed;
  QLearningAgent<State> agent(options(0.5, 1.0));
  EXPECT_EQ(agent.getValue(cell(0, 0)), 0.0);
  for (const Action& a : legalActions(cell(0, 0))) EXPECT_EQ(agent.getQValue(cell(0, 0), a), 0.0);
  const auto counts = tally(3000, [&] { return agent.getPolicy(cell(0, 0)); });
  ASSERT_EQ(counts.size(), 3u);
  for (const auto& [action, count] : counts) EXPECT_NEAR(count, 1000, 100) << action;
}

TEST(QLearningAgent, WithoutLegalActionsAnswersNothingAndDrawsNothing) {
  Seeded seed;
  QLearningAgent<State> agent(options(0.5, 1.0, 0.5));
  const mdplab::core::MersenneTwister before = mdplab::core::generator();
  EXPECT_EQ(agent.getAction(cell(5, 5)), std::nullopt);
  EXPECT_EQ(agent.getPolicy(cell(5, 5)), std::nullopt);
  EXPECT_EQ(agent.getValue(cell(5, 5)), 0.0);
  EXPECT_TRUE(mdplab::core::generator() == before);
}

TEST(QLearningAgent, GetActionMakesExactlyTwoDraws) {
  Seeded seed;
  for (double epsilon : {0.0, 0.4, 1.0}) {
    QLearningAgent<State> agent(options(0.5, 1.0, epsilon));
    agent.q_values[{cell(1, 0), "c"}] = 2.0;  // a single best action: one candidate, still one draw
    for (int i = 0; i < 50; ++i) {
      mdplab::core::MersenneTwister replay = mdplab::core::generator();
      const MaybeAction action = agent.getAction(cell(1, 0));
      const bool random = mdplab::core::uniformFrom(replay) < epsilon;
      const std::size_t index = mdplab::core::randomIndexFrom(replay, random ? 3 : 1);
      EXPECT_EQ(action, random ? legalActions(cell(1, 0))[index] : "c");
      EXPECT_TRUE(mdplab::core::generator() == replay) << "epsilon " << epsilon;
    }
  }
}

TEST(QLearningAgent, RepeatedExitRewardsApproachTheReward) {
  QLearningAgent<State> agent(options(0.5, 1.0));
  for (double expected : {5.0, 7.5, 8.75}) {
    agent.update(cell(2, 0), "a", mdplab::gridworld::TERMINAL_STATE, 10);
    EXPECT_EQ(agent.getQValue(cell(2, 0), "a"), expected);
  }
}

TEST(QLearningAgent, TargetUsesTheBestValueOfTheNextState) {
  QLearningAgent<State> agent(options(0.5, 0.9));
  agent.q_values[{cell(2, 0), "a"}] = 4;
  agent.q_values[{cell(2, 0), "b"}] = 2;
  EXPECT_EQ(agent.getValue(cell(2, 0)), 4.0);
  agent.update(cell(1, 0), "a", cell(2, 0), 0);
  EXPECT_DOUBLE_EQ(agent.getQValue(cell(1, 0), "a"), 1.8);
  EXPECT_EQ(agent.getQValue(cell(1, 0), "a"), (1 - 0.5) * 0.0 + 0.5 * (0 + 0.9 * 4.0));
}

TEST(QLearningAgent, BreaksTiesAtRandomAmongTheBestOnly) {
  Seeded seed;
  QLearningAgent<State> agent(options(0.5, 1.0));
  agent.q_values[{cell(1, 0), "a"}] = 3;
  agent.q_values[{cell(1, 0), "b"}] = 3;
  agent.q_values[{cell(1, 0), "c"}] = 1;
  const auto counts = tally(2000, [&] { return agent.getPolicy(cell(1, 0)); });
  EXPECT_EQ(counts.count("c"), 0u);
  EXPECT_NEAR(counts.at("a"), 1000, 100);
  EXPECT_NEAR(counts.at("b"), 1000, 100);
}

// chooseAction makes getAction's draws and choice, as its place in the legal
// list.
TEST(QLearningAgent, ChooseActionLendsGetActionsChoiceFromTheLegalList) {
  Seeded seed;
  QLearningAgent<State> agent(options(0.5, 1.0, 0.4));
  agent.q_values[{cell(1, 0), "c"}] = 2.0;
  const ActionList& legal = legalActions(cell(1, 0));
  for (int i = 0; i < 50; ++i) {
    mdplab::core::MersenneTwister replay = mdplab::core::generator();
    const mdplab::core::ActionRef lent = agent.chooseAction(cell(1, 0));
    ASSERT_TRUE(lent);
    ASSERT_TRUE(lent.placeIn(legal));
    const bool random = mdplab::core::uniformFrom(replay) < 0.4;
    const std::size_t index = mdplab::core::randomIndexFrom(replay, random ? 3 : 1);
    EXPECT_EQ(*lent, random ? legal[index] : "c");
    EXPECT_TRUE(mdplab::core::generator() == replay);
  }
  EXPECT_FALSE(agent.chooseAction(cell(5, 5)));
}

TEST(QLearningAgent, AfterTrainingItNeitherExploresNorLearns) {
  Seeded seed;
  QLearningAgent<State> agent({.actionFn = legalActions, .numTraining = 1, .epsilon = 1.0, .alpha = 0.5});
  agent.q_values[{cell(1, 0), "b"}] = 2;
  agent.startEpisode();
  agent.stopEpisode();
  EXPECT_EQ(agent.epsilon, 0.0);
  EXPECT_EQ(agent.alpha, 0.0);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(agent.getAction(cell(1, 0)), "b");
  agent.update(cell(1, 0), "b", mdplab::gridworld::TERMINAL_STATE, 100);
  agent.update(cell(1, 0), "a", mdplab::gridworld::TERMINAL_STATE, 100);
  EXPECT_EQ(agent.getQValue(cell(1, 0), "b"), 2.0);
  EXPECT_EQ(agent.getQValue(cell(1, 0), "a"), 0.0);
}

TEST(QLearningAgent, ReadingAMissingPairInsertsItWithZero) {
  QLearningAgent<State> agent(options(0.5, 1.0));
  EXPECT_EQ(agent.getValue(cell(1, 0)), 0.0);
  const std::vector<QLearningAgent<State>::QKey> keys{{cell(1, 0), "a"}, {cell(1, 0), "b"}, {cell(1, 0), "c"}};
  EXPECT_EQ(agent.q_values.keys(), keys);
}

// A subclass with a Q-function of its own is asked for every Q-value, also
// by update: its target and its old value.
TEST(QLearningAgent, ValuesPoliciesAndUpdatesComeFromAnOverriddenGetQValue) {
  class Fixed : public QLearningAgent<State> {
   public:
    explicit Fixed(mdplab::agents::ReinforcementOptions<State> options)
        : QLearningAgent<State>(std::move(options), 0, {.getQValue = true}) {}
    double getQValue(const State&, const Action& action) override { return action == "b" ? 7.0 : 1.0; }
  };
  Seeded seed;
  Fixed agent(options(0.5, 1.0));
  EXPECT_EQ(agent.getValue(cell(1, 0)), 7.0);
  EXPECT_EQ(agent.getPolicy(cell(1, 0)), "b");
  EXPECT_EQ(agent.getAction(cell(1, 0)), "b");
  agent.update(cell(2, 0), "a", cell(1, 0), 0);
  EXPECT_EQ(agent.q_values.get({cell(2, 0), "a"}), (1 - 0.5) * 1.0 + 0.5 * (0 + 1.0 * 7.0));
}

// The table's fast path (agent Fast) against the plain one (agent Plain) on
// whole Tilescape runs: the same moves, draws and Q-table, keys in the same
// order, values bit for bit, also after the Q-table is replaced by one in
// another order. With `lent`, Fast's actions come from chooseAction, as
// places in the legal lists, as the programs' runners take them.
template <class Fast, class Plain>
void expectTablePathBehavesAsThePlainPath(bool lent) {
  for (const std::string& name : mdplab::gridworld::layoutNames()) {
    SCOPED_TRACE(name);
    const auto mdp = mdplab::gridworld::makeLayout(name);
    auto actionFn = [mdp](const State& s) -> const ActionList& { return mdp->getPossibleActions(s); };
    // Training throughout: a greedy agent that no longer learns can stay
    // for ever in a cell whose every exit is a wall (MazeGrid has one).
    const mdplab::agents::ReinforcementOptions<State> settings{
        .actionFn = actionFn, .numTraining = 1000, .epsilon = 0.3, .alpha = 0.5, .gamma = 0.9};
    Fast fast(settings);
    Plain plain(settings);
    mdplab::gridworld::TilescapeEnvironment environment(mdp);

    auto run = [&](QLearningAgent<State>& agent, std::uint32_t seed, int episodes) {
      mdplab::core::seedGenerator(seed);
      std::vector<std::string> moves;
      auto copied = [&](const State& s) {
        MaybeAction a = agent.getAction(s);
        moves.push_back(a.value_or("nothing"));
        return a;
      };
      auto lending = [&](const State& s) {
        const mdplab::core::ActionRef a = agent.chooseAction(s);
        moves.push_back(a ? *a : "nothing");
        return a;
      };
      auto play = [&](auto decision, int episode) {
        mdplab::gridworld::runEpisode(&agent, environment, 0.9, decision, mdplab::gridworld::NoDisplay{}, mdplab::gridworld::NoMessages{},
                              mdplab::gridworld::NoPause{}, episode);
      };
      for (int episode = 1; episode <= episodes; ++episode)
        lent && &agent == &fast ? play(lending, episode) : play(copied, episode);
      moves.push_back(std::to_string(mdplab::core::generator()()));
      return moves;
    };
    auto expectSameTables = [&] {
      ASSERT_EQ(fast.q_values.size(), plain.q_values.size());
      auto p = plain.q_values.begin();
      for (const auto& [key, value] : fast.q_values) {
        EXPECT_EQ(key, p->first);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(p->second));
        ++p;
      }
    };
    EXPECT_EQ(run(fast, 7, 40), run(plain, 7, 40));
    expectSameTables();

    // Replaced by its own entries in reverse order, values changed.
    mdplab::core::Counter<QLearningAgent<State>::QKey> reversed;
    for (auto it = plain.q_values.end(); it != plain.q_values.begin();) {
      --it;
      reversed[it->first] = it->second / 2 + 1;
    }
    fast.q_values = reversed;
    plain.q_values = reversed;
    EXPECT_EQ(run(fast, 8, 20), run(plain, 8, 20));
    expectSameTables();
  }
}

TEST(QLearningAgent, TablePathBehavesExactlyAsThePlainPath) {
  for (bool lent : {false, true}) {
    SCOPED_TRACE(lent ? "lent" : "copied");
    expectTablePathBehavesAsThePlainPath<QLearningAgent<State>, PlainQAgent>(lent);
  }
}

TEST(QLearningAgent, AnAgentChangingOnlyUpdateBehavesExactlyAsThePlainPath) {
  for (bool lent : {false, true}) {
    SCOPED_TRACE(lent ? "lent" : "copied");
    expectTablePathBehavesAsThePlainPath<Decaying<QLearningAgent<State>>, Decaying<PlainQAgent>>(lent);
  }
}
