// One episode step of tilescape: the random agent's choice, the
// environment's sample and the runner's bookkeeping, messages off.
#include <benchmark/benchmark.h>

#include "mdplab/core/gridActions.hpp"
#include "mdplab/gridworld/episodeRunner.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/randomAgent.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"

namespace {

void BM_RandomAgentEpisodes(benchmark::State& state, const char* layout) {
  // A fixed seed makes the episode sequence the same on every run.
  mdplab::core::seedGenerator(1);
  auto mdp = mdplab::gridworld::makeLayout(layout);
  mdplab::gridworld::TilescapeEnvironment environment(mdp);
  mdplab::gridworld::RandomAgent agent(mdp);
  std::int64_t steps = 0;
  // Each iteration is one whole episode, run to its end.
  for (auto _ : state) {
    double result = mdplab::gridworld::runEpisode(
        &agent, environment, 0.9,
        [&](const mdplab::gridworld::State& s) {
          // Counted in the decision callback, so each action chosen adds one; the count
          // accumulates over all iterations.
          ++steps;
          return agent.getAction(s);
        },
        mdplab::gridworld::NoDisplay{}, mdplab::gridworld::NoMessages{}, mdplab::gridworld::NoPause{}, 1);
    benchmark::DoNotOptimize(result);
  }
  state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  // Average episode length, e.g. 500 steps over 20 iterations gives 25.
  state.counters["steps_per_episode"] =
      benchmark::Counter(static_cast<double>(steps) / static_cast<double>(state.iterations()));
}

void BM_EnvironmentSample(benchmark::State& state) {
  mdplab::core::seedGenerator(1);
  auto mdp = mdplab::gridworld::getBookGrid();
  mdplab::gridworld::TilescapeEnvironment environment(mdp);
  // The same state and action on every iteration, so only the environment's sampling is timed.
  const mdplab::gridworld::State from = mdplab::gridworld::State::cell(2, 0);
  const mdplab::core::Action north(mdplab::core::kNorth);
  // Only the sampled next state is kept from being optimised away; the environment's state is not
  // reset between iterations.
  for (auto _ : state) benchmark::DoNotOptimize(environment.getRandomNextState(from, north));
  state.counters["samples_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(BM_RandomAgentEpisodes, BookGrid, "BookGrid");
BENCHMARK_CAPTURE(BM_RandomAgentEpisodes, MazeGrid, "MazeGrid");
BENCHMARK(BM_EnvironmentSample);
BENCHMARK_MAIN();
