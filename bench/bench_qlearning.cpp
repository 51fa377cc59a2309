// Q-learning on BookGrid as whole episodes: agent, environment and episode
// runner, messages off. One benchmark iteration is one episode; the rate is
// environment steps per second. BM_IntegerLoop is the floor: the same
// learning with integer states and actions in flat arrays, the same rates
// and the same generator's draws, which no design of the agent gets under.
// Each Q-learning run also reports of_integer_loop: its rate over the
// integer loop's, the loop timed right after it for as long: a ratio that a
// loaded machine disturbs less than the rates themselves.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mdplab/agents/learnerFactory.hpp"
#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/gridworld/episodeRunner.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"

namespace {

using mdplab::gridworld::State;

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

  explicit IntegerGrid(const mdplab::gridworld::Tilescape& mdp) {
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

// The integer learner: every episode a training episode, as
// BM_QLearningTraining.
class IntegerLearner {
 public:
  IntegerLearner() : grid_(*mdplab::gridworld::getBookGrid()), q_(grid_.firstOutcome.size() - 1, 0.0) {}

  // Plays one episode; returns its steps.
  long long episode(mdplab::core::MersenneTwister& g) {
    const double epsilon = 0.3, alpha = 0.5, gamma = 0.9;
    long long steps = 0;
    std::uint32_t s = grid_.start;
    while (grid_.firstAction[s] != grid_.firstAction[s + 1]) {
      const std::uint32_t first = grid_.firstAction[s], count = grid_.firstAction[s + 1] - first;
      std::uint32_t a;
      if (mdplab::core::uniformFrom(g) < epsilon) {
        a = first + static_cast<std::uint32_t>(mdplab::core::randomIndexFrom(g, count));
      } else {
        const double b = best(s);
        std::size_t candidates = 0;
        for (std::uint32_t i = 0; i < count; ++i) candidates += q_[first + i] == b;
        std::size_t pick = mdplab::core::randomIndexFrom(g, candidates);
        a = first;
        while (q_[a] != b || pick-- != 0) ++a;
      }
      const double r = mdplab::core::uniformFrom(g);
      double sum = 0.0;
      const IntegerGrid::Outcome* o = &grid_.outcomes[grid_.firstOutcome[a]];
      while (r >= (sum += o->probability)) ++o;
      const std::uint32_t next = o->next;
      const double target =
          o->reward + gamma * (grid_.firstAction[next] == grid_.firstAction[next + 1] ? 0.0 : best(next));
      q_[a] = (1 - alpha) * q_[a] + alpha * target;
      s = next;
      ++steps;
    }
    benchmark::DoNotOptimize(q_.data());
    return steps;
  }

 private:
  double best(std::uint32_t s) const {
    double b = q_[grid_.firstAction[s]];
    for (std::uint32_t a = grid_.firstAction[s] + 1; a < grid_.firstAction[s + 1]; ++a) b = q_[a] > b ? q_[a] : b;
    return b;
  }

  IntegerGrid grid_;
  std::vector<double> q_;
};

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The integer loop's steps per thread-CPU second over about `seconds`, run
// right after the measured loop, with a generator of its own.
double integerLoopRate(double seconds) {
  mdplab::core::MersenneTwister g(1);
  IntegerLearner learner;
  long long steps = 0;
  const double started = threadSeconds();
  double elapsed = 0;
  do {
    for (int i = 0; i < 1000; ++i) steps += learner.episode(g);
    elapsed = threadSeconds() - started;
  } while (elapsed < seconds);
  return static_cast<double>(steps) / elapsed;
}

// The agent of `tilescape -a q` with its defaults (discount 0.9, learning
// rate 0.5, epsilon 0.3), trained for numTraining episodes.
void runEpisodes(benchmark::State& state, long long numTraining) {
  mdplab::core::seedGenerator(1);
  const auto mdp = mdplab::gridworld::getBookGrid();
  mdplab::gridworld::TilescapeEnvironment environment(mdp);
  mdplab::agents::QLearningAgent<State> agent({.actionFn = mdplab::gridworld::TilescapeActions{mdp},
                                               .numTraining = numTraining,
                                               .epsilon = 0.3,
                                               .alpha = 0.5,
                                               .gamma = 0.9});
  long long steps = 0;
  int episode = 0;
  mdplab::gridworld::EpisodeRecord record;
  const double started = threadSeconds();
  for (auto _ : state) {
    benchmark::DoNotOptimize(mdplab::gridworld::runEpisode(&agent, environment, 0.9, mdplab::gridworld::AgentsChoice{},
                                                           mdplab::gridworld::NoDisplay{},
                                                           mdplab::gridworld::NoMessages{},
                                                           mdplab::gridworld::NoPause{}, ++episode, &record));
    steps += record.steps;
  }
  const double seconds = threadSeconds() - started;
  state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["steps_per_episode"] = static_cast<double>(steps) / static_cast<double>(episode);
  state.counters["of_integer_loop"] = static_cast<double>(steps) / seconds / integerLoopRate(seconds);
}

// As `tilescape -a q` runs: 100 training episodes, then greedy test episodes.
void BM_QLearningEpisodes(benchmark::State& state) { runEpisodes(state, 100); }
BENCHMARK(BM_QLearningEpisodes);

// Every episode a training episode: exploring and learning throughout.
void BM_QLearningTraining(benchmark::State& state) { runEpisodes(state, std::numeric_limits<int>::max()); }
BENCHMARK(BM_QLearningTraining);

void BM_IntegerLoop(benchmark::State& state) {
  mdplab::core::seedGenerator(1);
  mdplab::core::MersenneTwister& g = mdplab::core::generator();
  IntegerLearner learner;
  long long steps = 0;
  for (auto _ : state) steps += learner.episode(g);
  state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["steps_per_episode"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IntegerLoop);

// ---- The other tabular learners, on the same episodes ----

// A learner by kind (its index in agents::kLearnerNames) with tilescape's
// defaults, every episode a training one, as BM_QLearningTraining; Dyna-Q
// with its default 10 planning steps, so its rate per real step and per
// update (real and planned) are both reported.
void BM_LearnerTraining(benchmark::State& state) {
  const auto& [name, kind] = mdplab::agents::kLearnerNames[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(name));
  mdplab::core::seedGenerator(1);
  const auto mdp = mdplab::gridworld::getBookGrid();
  mdplab::gridworld::TilescapeEnvironment environment(mdp);
  const mdplab::agents::LearnerSettings settings{};
  const auto agent = mdplab::agents::makeLearner<State>(
      kind,
      {.actionFn = mdplab::gridworld::TilescapeActions{mdp},
       .numTraining = std::numeric_limits<int>::max(),
       .epsilon = 0.3,
       .alpha = 0.5,
       .gamma = 0.9},
      settings);
  long long steps = 0;
  int episode = 0;
  mdplab::gridworld::EpisodeRecord record;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mdplab::gridworld::runEpisode(agent.get(), environment, 0.9,
                                                           mdplab::gridworld::AgentsChoice{},
                                                           mdplab::gridworld::NoDisplay{},
                                                           mdplab::gridworld::NoMessages{},
                                                           mdplab::gridworld::NoPause{}, ++episode, &record));
    steps += record.steps;
  }
  state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["steps_per_episode"] = static_cast<double>(steps) / static_cast<double>(episode);
  if (kind == mdplab::agents::LearnerKind::DynaQ)
    state.counters["updates_per_second"] = benchmark::Counter(
        static_cast<double>(steps * (1 + settings.planningSteps)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LearnerTraining)->DenseRange(0, static_cast<int>(mdplab::agents::kLearnerNames.size()) - 1);

}  // namespace

BENCHMARK_MAIN();
