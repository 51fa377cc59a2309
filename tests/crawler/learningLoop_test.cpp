/*
 * Checks LearningLoop: a step takes an action from the agent, applies it to the environment and
 * passes the result to the agent, resetting first when the current state offers no action. It also
 * checks the error when the agent gives no action and how many steps a display cycle runs for a
 * given delay.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/crawler/learningLoop.hpp"
#include "seeded.hpp"

using namespace mdplab::crawler;

namespace {
// An environment whose current state offers no action until it is reset.
class DeadEndEnvironment final : public mdplab::core::Environment<State> {
 public:
  State getCurrentState() const override { return state; }
  // Only states with arm 0 offer the action, so the start (1, 1) is a dead end and the reset state
  // (0, 0) is not; doAction always leads to (0, 1) with reward 2.5.
  const ActionList& getPossibleActions(const State& s) const override { return s.arm == 0 ? moves : none; }
  std::pair<State, Number> doAction(const Action&) override { return {state = State{0, 1}, Number(2.5)}; }
  void reset() override {
    state = State{0, 0};
    ++resets;
  }

  State state{1, 1};
  int resets = 0;
  ActionList moves{"go"};
  ActionList none;
};

struct Crawler {
  CrawlingRobot robot;
  CrawlingRobotEnvironment environment{robot};
  // The action function captures this, so it reads the environment of the object it was built in.
  mdplab::agents::QLearningAgent<State> agent{
      {.actionFn = [this](const State& s) -> const ActionList& { return environment.getPossibleActions(s); }}};
};

class NoActionAgent final : public mdplab::agents::QLearningAgent<State> {
 public:
  mdplab::core::MaybeAction getAction(const State&) override { return std::nullopt; }
};
}  // namespace

TEST(LearningLoop, AStepActsInTheEnvironmentAndTeachesTheAgent) {
  Seeded seed;
  Crawler c;
  c.agent.setEpsilon(1.0);  // every action at random
  c.agent.setLearningRate(1.0);
  LearningLoop loop(c.environment, c.agent);
  loop.step();
  EXPECT_EQ(loop.stepCount, 1);
  const State now = c.environment.getCurrentState();
  EXPECT_NE(now, (State{4, 6}));
  // One learnt entry for the start plus one per action offered in the new state.
  ASSERT_EQ(c.agent.q_values.size(), 1u + c.environment.getPossibleActions(now).size());
  // With a learning rate of 1 and nothing learnt yet, the Q-value is the reward.
  int learnt = 0;
  for (const auto& [key, value] : c.agent.q_values) {
    if (key.first != State{4, 6}) continue;
    ++learnt;
    // The reward is the displacement, x minus the starting 20.
    EXPECT_EQ(value, c.robot.getRobotPosition().first - 20);
  }
  EXPECT_EQ(learnt, 1);
  EXPECT_EQ(c.robot.getPositions().size(), 3u);
}

TEST(LearningLoop, AStateWithoutActionsResetsTheEnvironmentAndSaysSo) {
  Seeded seed;
  DeadEndEnvironment environment;
  mdplab::agents::QLearningAgent<State> agent(
      {.actionFn = [&](const State& s) -> const ActionList& { return environment.getPossibleActions(s); }});
  std::ostringstream out;
  LearningLoop loop(environment, agent, out);
  loop.step();
  EXPECT_EQ(out.str(), "Reset!\n");
  EXPECT_EQ(environment.resets, 1);
  // The expected 1.25 is half the reward of 2.5, learnt from a zero start.
  EXPECT_EQ(agent.q_values.get({State{0, 0}, "go"}), 0.5 * 2.5);
  loop.step();
  EXPECT_EQ(out.str(), "Reset!\n");  // (0, 1) offers an action again
}

TEST(LearningLoop, AnAgentWithoutAnActionFailsTheStep) {
  Crawler c;
  NoActionAgent agent;
  LearningLoop loop(c.environment, agent);
  try {
    loop.step();
    ADD_FAILURE() << "no error";
  } catch (const CrawlerError& error) {
    EXPECT_STREQ(error.what(), "None action returned: Code Not Complete");
  }
  EXPECT_EQ(c.environment.getCurrentState(), (State{4, 6}));
}

TEST(LearningLoop, StepsPerCycleFollowTheDelayBelowTheSleepFloor) {
  // The delay as the "-" button makes it: halved again and again from 0.1.
  const long long expected[] = {1, 1, 1, 1, 1, 3, 6, 12, 25, 51};
  double tick = 0.1;
  for (long long steps : expected) {
    // The counts fit the sleep divided by the tick, rounded down and at least 1: 0.01 / 0.003125 =
    // 3.2 gives 3 and 0.01 / 0.0015625 = 6.4 gives 6.
    EXPECT_EQ(LearningLoop::stepsPerCycle(std::max(LearningLoop::minimumSleep, tick), tick), steps) << tick;
    tick *= 0.5;
  }
  EXPECT_EQ(LearningLoop::stepsPerCycle(0.8, 0.8), 1);
  // A delay halved all the way to 0 gives a large but bounded number of steps.
  EXPECT_EQ(LearningLoop::stepsPerCycle(0.01, 0.0), 2147483647);
  // 5e-324 is the smallest positive double, so the quotient overflows; it and a zero tick both
  // give 2147483647, the largest 32-bit int.
  EXPECT_EQ(LearningLoop::stepsPerCycle(0.01, 5e-324), 2147483647);
}
