// Q-learning on BookGrid as whole episodes: agent, environment and episode
// runner, messages off. One benchmark iteration is one episode; the rate is
// environment steps per second. BM_IntegerLoop is the floor: the same
// learning with integer states and actions in flat arrays, the same rates
// and the same generator's draws, which no design of the agent gets under.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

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

// BookGrid compiled to integers: per state its actions, per action up to
// three (next state, probability, reward) outcomes, as the MDP lists them.
struct IntegerGrid {
  struct Outcome {
    std::uint32_t next;
    double probability;
    double reward;
  };
  std::vector<std::uint32_t> firstAction;  // state s's actions: [firstAction[s], firstAction[s + 1])
  std::vector<std::uint32_t> firstOutcome;  // action a's outcomes: [firstOutcome[a], firstOutcome[a + 1])
  std::vector<Outcome> outcomes;
  std::uint32_t start = 0;

  explicit IntegerGrid(const tilescape::Tilescape& mdp) {
    const std::vector<State> states = mdp.getStates();
    auto indexOf = [&](const State& s) {
      for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i] == s) return static_cast<std::uint32_t>(i);
      return std::uint32_t{0};
    };
    start = indexOf(mdp.getStartState());
    firstAction.push_back(0);
    firstOutcome.push_back(0);
    for (const State& s : states) {
      for (const auto& action : mdp.getPossibleActions(s)) {
        for (const auto& [next, p] : mdp.getTransitionStatesAndProbs(s, action))
          outcomes.push_back({indexOf(next), p, mdp.getReward(s, action, next).value()});
        firstOutcome.push_back(static_cast<std::uint32_t>(outcomes.size()));
      }
      firstAction.push_back(static_cast<std::uint32_t>(firstOutcome.size() - 1));
    }
  }
};

// Every episode a training episode, as BM_QLearningTraining.
void BM_IntegerLoop(benchmark::State& state) {
  framework::seedGenerator(1);
  std::mt19937& g = framework::generator();
  const IntegerGrid grid(*tilescape::getBookGrid());
  const double epsilon = 0.3, alpha = 0.5, gamma = 0.9;
  std::vector<double> q(grid.firstOutcome.size() - 1, 0.0);
  auto best = [&](std::uint32_t s) {
    double b = q[grid.firstAction[s]];
    for (std::uint32_t a = grid.firstAction[s] + 1; a < grid.firstAction[s + 1]; ++a) b = q[a] > b ? q[a] : b;
    return b;
  };
  long long steps = 0;
  for (auto _ : state) {
    std::uint32_t s = grid.start;
    while (grid.firstAction[s] != grid.firstAction[s + 1]) {
      const std::uint32_t first = grid.firstAction[s], count = grid.firstAction[s + 1] - first;
      std::uint32_t a;
      if (framework::uniformFrom(g) < epsilon) {
        a = first + static_cast<std::uint32_t>(framework::randomIndexFrom(g, count));
      } else {
        const double b = best(s);
        std::size_t candidates = 0;
        for (std::uint32_t i = 0; i < count; ++i) candidates += q[first + i] == b;
        std::size_t pick = framework::randomIndexFrom(g, candidates);
        a = first;
        while (q[a] != b || pick-- != 0) ++a;
      }
      const double r = framework::uniformFrom(g);
      double sum = 0.0;
      const IntegerGrid::Outcome* o = &grid.outcomes[grid.firstOutcome[a]];
      while (r >= (sum += o->probability)) ++o;
      const std::uint32_t next = o->next;
      const double target = o->reward + gamma * (grid.firstAction[next] == grid.firstAction[next + 1] ? 0.0 : best(next));
      q[a] = (1 - alpha) * q[a] + alpha * target;
      s = next;
      ++steps;
    }
    benchmark::DoNotOptimize(q.data());
  }
  state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["steps_per_episode"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IntegerLoop);

}  // namespace

BENCHMARK_MAIN();
