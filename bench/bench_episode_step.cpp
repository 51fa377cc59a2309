// One episode step of tilescape: the random agent's choice, the
// environment's sample and the runner's bookkeeping, messages off.
#include <benchmark/benchmark.h>

#include "mdplab/gridworld/tilescape.hpp"

namespace {

void BM_RandomAgentEpisodes(benchmark::State& state, const char* layout) {
  framework::seedGenerator(1);
  auto mdp = tilescape::makeLayout(layout);
  tilescape::TilescapeEnvironment environment(mdp);
  tilescape::RandomAgent agent(mdp);
  std::int64_t steps = 0;
  for (auto _ : state) {
    double result = tilescape::runEpisode(
        &agent, environment, 0.9,
        [&](const tilescape::State& s) {
          ++steps;
          return agent.getAction(s);
        },
        tilescape::NoDisplay{}, tilescape::NoMessages{}, tilescape::NoPause{}, 1);
    benchmark::DoNotOptimize(result);
  }
  state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["steps_per_episode"] =
      benchmark::Counter(static_cast<double>(steps) / static_cast<double>(state.iterations()));
}

void BM_EnvironmentSample(benchmark::State& state) {
  framework::seedGenerator(1);
  auto mdp = tilescape::getBookGrid();
  tilescape::TilescapeEnvironment environment(mdp);
  const tilescape::State from = tilescape::State::cell(2, 0);
  const framework::Action north = "north";
  for (auto _ : state) benchmark::DoNotOptimize(environment.getRandomNextState(from, north));
  state.counters["samples_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(BM_RandomAgentEpisodes, BookGrid, "BookGrid");
BENCHMARK_CAPTURE(BM_RandomAgentEpisodes, MazeGrid, "MazeGrid");
BENCHMARK(BM_EnvironmentSample);
BENCHMARK_MAIN();
