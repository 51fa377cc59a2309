// The bandit testbed's runner on one thread: the classic 2000 runs x 1000
// steps on 10 arms, one benchmark iteration a whole testbed; the rate is
// agent steps (choose, pull, learn, sum) per second. Pin it to one core:
//   taskset -c 0 build/default/bench/bench_bandits
#include <benchmark/benchmark.h>

#include "mdplab/bandits/runner.hpp"

namespace {

namespace bandits = mdplab::bandits;

void runTestbed(benchmark::State& state, const bandits::TestbedSettings& testbed, const bandits::AgentSettings& agent) {
  const bandits::RunPlan plan{.runs = 2000, .steps = 1000, .seed = 1, .threads = 1};
  for (auto _ : state) benchmark::DoNotOptimize(bandits::runTestbed(testbed, agent, plan));
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * plan.runs * plan.steps,
                                                 benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(runTestbed, epsilon_greedy, bandits::TestbedSettings{}, bandits::EpsilonGreedySettings{.epsilon = 0.1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runTestbed, epsilon_greedy_nonstationary, bandits::TestbedSettings{.nonstationary = true},
                  bandits::EpsilonGreedySettings{.epsilon = 0.1, .alpha = 0.1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runTestbed, ucb, bandits::TestbedSettings{}, bandits::UcbSettings{.c = 2.0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runTestbed, gradient, bandits::TestbedSettings{.mean = 4.0}, bandits::GradientSettings{.alpha = 0.1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runTestbed, thompson_gaussian, bandits::TestbedSettings{}, bandits::ThompsonGaussianSettings{})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runTestbed, thompson_bernoulli, bandits::TestbedSettings{.family = bandits::ArmFamily::Bernoulli},
                  bandits::ThompsonBernoulliSettings{})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
