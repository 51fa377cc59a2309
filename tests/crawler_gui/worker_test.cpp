// The learning worker on a thread of its own, without a window.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "mdplab/crawler/learningLoop.hpp"
#include "mdplab/framework/qlearningAgents.hpp"
#include "seeded.hpp"

using namespace crawler;
using Clock = std::chrono::steady_clock;

namespace {
struct Crawler {
  CrawlingRobot robot;
  CrawlingRobotEnvironment environment{robot};
  framework::QLearningAgent<State> agent{
      {.actionFn = [this](const State& s) -> const ActionList& { return environment.getPossibleActions(s); }}};
  std::ostringstream out, errors;
  LearningLoop loop{environment, agent, out, errors};
};

class NoActionAgent final : public framework::QLearningAgent<State> {
 public:
  framework::MaybeAction getAction(const State&) override { return std::nullopt; }
};

template <class Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
}  // namespace

TEST(LearningWorker, StepsUntilAskedToStopAndThenSetsStopped) {
  Seeded seed;
  Crawler c;
  c.loop.tickTime = 0.001;  // ten steps per 0.01 s cycle
  std::thread worker([&] { c.loop.run(); });
  ASSERT_TRUE(waitUntil([&] { return c.loop.cycles >= 3; }));
  c.loop.requestStop();
  worker.join();
  EXPECT_TRUE(c.loop.stopped);
  // Ten steps per whole cycle; a request in the middle of a cycle cuts it short.
  EXPECT_LE(c.loop.stepCount, 10 * c.loop.cycles);
  EXPECT_GT(c.loop.stepCount, 10 * (c.loop.cycles - 1));
  EXPECT_EQ(c.robot.getPositions().size(), std::min<std::size_t>(100, 2 + c.loop.stepCount));
  EXPECT_FALSE(c.agent.q_values.empty());
  EXPECT_EQ(c.out.str(), "");
  EXPECT_EQ(c.errors.str(), "");
}

// Ten "+" clicks make a delay of about 100 s; a stop request still ends
// the worker at once instead of after its sleep.
TEST(LearningWorker, AStopRequestCutsALongSleepShort) {
  Crawler c;
  c.loop.tickTime = 102.4;
  std::thread worker([&] { c.loop.run(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto asked = Clock::now();
  c.loop.requestStop();
  ASSERT_TRUE(waitUntil([&] { return c.loop.stopped.load(); }, std::chrono::seconds(5)));
  EXPECT_LT(secondsSince(asked), 0.5);
  worker.join();
  EXPECT_EQ(c.loop.stepCount, 0);  // no step after the request
}

// A delay halved towards 0 asks for billions of steps per cycle; the worker
// still notices a stop request between two steps.
TEST(LearningWorker, AStopRequestEndsACycleOfVeryManySteps) {
  Seeded seed;
  Crawler c;
  c.loop.tickTime = 1e-300;
  std::thread worker([&] { c.loop.run(); });
  ASSERT_TRUE(waitUntil([&] { return c.loop.stepCount > 1000; }));
  c.loop.requestStop();
  ASSERT_TRUE(waitUntil([&] { return c.loop.stopped.load(); }));
  worker.join();
  EXPECT_EQ(c.loop.cycles, 1);
}

TEST(LearningWorker, AnErrorInAStepEndsOnlyTheWorkerAndIsReported) {
  Crawler c;
  NoActionAgent agent;
  std::ostringstream errors;
  LearningLoop loop(c.environment, agent, std::cout, errors);
  loop.tickTime = 0.001;
  std::thread worker([&] { loop.run(); });
  worker.join();  // ends by itself
  EXPECT_EQ(errors.str(), "crawler: learning stopped: None action returned: Code Not Complete\n");
  EXPECT_FALSE(loop.stopped);
  EXPECT_TRUE(loop.running);
  EXPECT_EQ(loop.stepCount, 1);
}

TEST(LearningWorker, RatesChangedByAnotherThreadReachTheAgent) {
  Seeded seed;
  Crawler c;
  c.loop.tickTime = 0.001;
  std::thread worker([&] { c.loop.run(); });
  for (int i = 0; i < 200; ++i) {
    c.agent.setEpsilon(i % 2 ? 0.1 : 0.9);
    c.agent.setLearningRate(i % 2 ? 0.2 : 0.8);
    c.agent.setDiscount(i % 2 ? 0.5 : 0.95);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  c.loop.requestStop();
  worker.join();
  EXPECT_EQ(c.agent.epsilon, 0.1);
  EXPECT_GT(c.loop.stepCount, 0);
}
