// Q-learning on BookGrid as whole episodes: agent, environment and episode
// runner, messages off. One benchmark iteration is one episode; the rate is
// environment steps per second.
#include <benchmark/benchmark.h>

#include <limits>

#include "mdplab/framework/qlearningAgents.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/framework/random.hpp"

namespace {

using tilescape::State;

// The agent of `tilescape -a q` with its defaults (discount 0.9, learning
// rate 0.5, epsilon 0.3), trained for numTraining episodes.
void runEpisodes(benchmark::State& state, long long numTraining) {
  framework::seedGenerator(1);
  const auto mdp = tilescape::getBookGrid();
  tilescape::TilescapeEnvironment environment(mdp);
  framework::QLearningAgent<State> agent(
      {.actionFn = [mdp](const State& s) -> const framework::ActionList& { return mdp->getPossibleActions(s); },
       .numTraining = numTraining,
       .epsilon = 0.3,
       .alpha = 0.5,
       .gamma = 0.9});
  struct CountingDecision {
    framework::QLearningAgent<State>& agent;
    long long& steps;
    framework::MaybeAction operator()(const State& s) const {
      ++steps;
      return agent.getAction(s);
    }
  };
  long long steps = 0;
  int episode = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(tilescape::runEpisode(&agent, environment, 0.9, CountingDecision{agent, steps},
                                                   tilescape::NoDisplay{}, tilescape::NoMessages{},
                                                   tilescape::NoPause{}, ++episode));
  state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["steps_per_episode"] = static_cast<double>(steps) / static_cast<double>(episode);
}

// As `tilescape -a q` runs: 100 training episodes, then greedy test episodes.
void BM_QLearningEpisodes(benchmark::State& state) { runEpisodes(state, 100); }
BENCHMARK(BM_QLearningEpisodes);

// Every episode a training episode: exploring and learning throughout.
void BM_QLearningTraining(benchmark::State& state) { runEpisodes(state, std::numeric_limits<int>::max()); }
BENCHMARK(BM_QLearningTraining);

}  // namespace

BENCHMARK_MAIN();
