// The learning worker on a thread of its own, without a window.
#include "mdplab/crawler/learningWorker.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "agents.hpp"
#include "mdplab/agents/qlearningAgents.hpp"
#include "notDefined.hpp"
#include "seeded.hpp"

using namespace mdplab::crawler;
using Clock = std::chrono::steady_clock;

namespace {
struct Crawler {
  CrawlingRobot robot;
  CrawlingRobotEnvironment environment{robot};
  mdplab::agents::QLearningAgent<State> agent{
      {.actionFn = [this](const State& s) -> const ActionList& { return environment.getPossibleActions(s); }}};
  std::ostringstream out, errors;
  LearningLoop loop{environment, agent, out};
};

class NoActionAgent final : public mdplab::agents::QLearningAgent<State> {
 public:
  mdplab::core::MaybeAction getAction(const State&) override { return std::nullopt; }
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

TEST(LearningWorker, StepsUntilAskedToStopAndThenSaysStopped) {
  Seeded seed;
  Crawler c;
  c.loop.tickTime = 0.001;  // ten steps per 0.01 s cycle
  LearningWorker worker(c.loop, c.errors);
  ASSERT_TRUE(waitUntil([&] { return c.loop.cycles >= 3; }));
  EXPECT_EQ(worker.status(), WorkerStatus::Running);
  worker.requestStop();
  ASSERT_TRUE(waitUntil([&] { return worker.status() != WorkerStatus::Running; }));
  EXPECT_EQ(worker.status(), WorkerStatus::Stopped);
  EXPECT_EQ(worker.failure(), "");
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
  LearningWorker worker(c.loop, c.errors);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto asked = Clock::now();
  worker.requestStop();
  ASSERT_TRUE(waitUntil([&] { return worker.status() == WorkerStatus::Stopped; }, std::chrono::seconds(5)));
  EXPECT_LT(secondsSince(asked), 0.5);
  EXPECT_EQ(c.loop.stepCount, 0);  // no step after the request
}

// The longest delay, then a "-" click: the worker leaves the long sleep at
// once and steps under the new delay.
TEST(LearningWorker, AChangeOfTheDelayWakesTheWorker) {
  Seeded seed;
  Crawler c;
  c.loop.setTickTime(LearningLoop::longestTickTime);
  LearningWorker worker(c.loop, c.errors);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto changed = Clock::now();
  c.loop.setTickTime(0.01);
  ASSERT_TRUE(waitUntil([&] { return c.loop.stepCount > 0; }, std::chrono::seconds(5)));
  EXPECT_LT(secondsSince(changed), 1.0);
}

// However often the delay is halved or doubled, it stays within its bounds,
// never 0 and never so long that its five-decimal label grows.
TEST(LearningWorker, TheDelayStaysWithinItsBounds) {
  Crawler c;
  for (int i = 0; i < 2000; ++i) c.loop.setTickTime(c.loop.tickTime * 0.5);
  EXPECT_EQ(c.loop.tickTime, LearningLoop::shortestTickTime);
  EXPECT_GT(c.loop.tickTime, 0.0);
  for (int i = 0; i < 2000; ++i) c.loop.setTickTime(c.loop.tickTime * 2);
  EXPECT_EQ(c.loop.tickTime, LearningLoop::longestTickTime);
}

// A delay halved towards 0 asks for billions of steps per cycle; the worker
// still notices a stop request between two steps.
TEST(LearningWorker, AStopRequestEndsACycleOfVeryManySteps) {
  Seeded seed;
  Crawler c;
  c.loop.tickTime = 1e-300;
  LearningWorker worker(c.loop, c.errors);
  ASSERT_TRUE(waitUntil([&] { return c.loop.stepCount > 1000; }));
  worker.requestStop();
  ASSERT_TRUE(waitUntil([&] { return worker.status() == WorkerStatus::Stopped; }));
  EXPECT_EQ(c.loop.cycles, 1);
}

// A failing step ends the worker only: the process goes on, and the failure
// is kept for the window and reported on the error stream. An operation left
// unimplemented, which would end the program on the main thread, is such a
// failure here; its report is printed as always.
TEST(LearningWorker, AFailingStepEndsOnlyTheWorker) {
  const struct {
    const char* what;
    std::function<std::unique_ptr<Learner>(mdplab::agents::ActionFn<State>)> makeAgent;
    testing::Matcher<std::string> failure;
    bool printsTheFailure;
  } cases[] = {
      {"no action", [](mdplab::agents::ActionFn<State>) { return std::make_unique<NoActionAgent>(); },
       testing::Eq("None action returned: Code Not Complete"), false},
      {"no learning rule", noLearningRule,
       testing::MatchesRegex(notImplementedPattern("update", "learningAgents.hpp")), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Crawler crawler;
    const std::unique_ptr<Learner> agent = c.makeAgent(
        [&crawler](const State& s) -> const ActionList& { return crawler.environment.getPossibleActions(s); });
    LearningLoop loop(crawler.environment, *agent);
    loop.tickTime = 0.001;
    std::ostringstream errors;
    testing::internal::CaptureStdout();
    LearningWorker worker(loop, errors);
    const bool ended = waitUntil([&] { return worker.status() != WorkerStatus::Running; });
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_EQ(worker.status(), WorkerStatus::Failed);
    EXPECT_THAT(worker.failure(), c.failure);
    EXPECT_EQ(errors.str(), "crawler: learning stopped: " + worker.failure() + "\n");
    EXPECT_EQ(printed, c.printsTheFailure ? worker.failure() + "\n" : "");
    EXPECT_EQ(loop.stepCount, 1);
  }
}

TEST(LearningWorker, RatesChangedByAnotherThreadReachTheAgent) {
  Seeded seed;
  Crawler c;
  c.loop.tickTime = 0.001;
  {
    LearningWorker worker(c.loop, c.errors);
    for (int i = 0; i < 200; ++i) {
      c.agent.setEpsilon(i % 2 ? 0.1 : 0.9);
      c.agent.setLearningRate(i % 2 ? 0.2 : 0.8);
      c.agent.setDiscount(i % 2 ? 0.5 : 0.95);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }  // stopped and joined
  EXPECT_EQ(c.agent.epsilon, 0.1);
  EXPECT_GT(c.loop.stepCount, 0);
}
