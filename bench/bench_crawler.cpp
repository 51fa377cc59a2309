// Headless learning speed of the crawler: the agent, the environment and the
// robot model without a window, stepped exactly as the worker steps them.
#include <benchmark/benchmark.h>

#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/crawler/crawler.hpp"
#include "mdplab/crawler/learningLoop.hpp"

namespace {

using mdplab::crawler::State;

// The window's starting rates: exploration 0.5, learning rate 0.8, discount 0.8.
struct HeadlessCrawler {
  mdplab::crawler::CrawlingRobot robot;
  mdplab::crawler::CrawlingRobotEnvironment environment{robot};
  mdplab::agents::QLearningAgent<State> agent{{.actionFn = [this](const State& s) -> const mdplab::core::ActionList& {
    return environment.getPossibleActions(s);
  }}};
  mdplab::crawler::LearningLoop loop{environment, agent};

  HeadlessCrawler() {
    agent.setEpsilon(0.5);
    agent.setLearningRate(0.8);
    agent.setDiscount(0.8);
    agent.startEpisode();
  }
};

void stepsPerSecond(benchmark::State& state, std::int64_t steps) {
  state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}

// One learning step of the worker: action, joint move, reward, Q-update.
void BM_LearningStep(benchmark::State& state) {
  mdplab::core::seedGenerator(1);
  HeadlessCrawler crawler;
  for (auto _ : state) crawler.loop.step();
  stepsPerSecond(state, state.iterations());
}
BENCHMARK(BM_LearningStep);

// The environment and the robot model alone, walking the best gait.
void BM_EnvironmentMove(benchmark::State& state) {
  mdplab::crawler::CrawlingRobot robot;
  mdplab::crawler::CrawlingRobotEnvironment environment(robot);
  // From (4, 2): the hand up five buckets, the arm down, the hand down five, the arm up.
  const mdplab::core::Action gait[] = {"hand-up",   "hand-up",   "hand-up",   "hand-up",   "hand-up",   "arm-down",
                                    "hand-down", "hand-down", "hand-down", "hand-down", "hand-down", "arm-up"};
  for (int i = 0; i < 4; ++i) environment.doAction("hand-down");
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(environment.doAction(gait[next]));
    next = next + 1 == std::size(gait) ? 0 : next + 1;
  }
  stepsPerSecond(state, state.iterations());
}
BENCHMARK(BM_EnvironmentMove);

}  // namespace

BENCHMARK_MAIN();
