// Batch value iteration on generated open grids (noise 0.2, four exits):
// state backups per second of the sweeps alone and of the whole agent
// (compiling the MDP, the sweeps, publishing `values`), and the agent's
// memory per state beyond the MDP.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "mdplab/agents/valueIterationAgents.hpp"
#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/planning/compileMdp.hpp"

// Heap accounting: bytes in use now and the peak since the last reset.
namespace {
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  const std::size_t now = liveBytes += malloc_usable_size(p);
  std::size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void release(void* p) noexcept {
  if (!p) return;
  liveBytes -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

using mdplab::gridworld::State;

// A side x side open board: start in the bottom left corner, exits +1 and
// -1 near the top right, and unless cornerExitsOnly +1 and -1 near the middle.
std::shared_ptr<const mdplab::gridworld::Tilescape> openGrid(int side, bool cornerExitsOnly = false) {
  mdplab::gridworld::Grid grid(side, side);
  grid[0][0] = mdplab::gridworld::Cell("S");
  grid[side - 1][static_cast<std::size_t>(side - 1)] = mdplab::gridworld::Cell(1);
  grid[side - 1][static_cast<std::size_t>(side - 2)] = mdplab::gridworld::Cell(-1);
  if (!cornerExitsOnly) {
    grid[side / 2][static_cast<std::size_t>(side / 2)] = mdplab::gridworld::Cell(1);
    grid[side / 2 + 1][static_cast<std::size_t>(side / 2)] = mdplab::gridworld::Cell(-1);
  }
  auto mdp = std::make_shared<mdplab::gridworld::Tilescape>(grid);
  mdp->setNoise(0.2);
  return mdp;
}

void BM_BatchSweeps(benchmark::State& state) {
  const auto mdp = openGrid(static_cast<int>(state.range(0)));
  const mdplab::planning::TabularMdp model = mdplab::planning::compileMdp<State>(*mdp).model;
  std::vector<double> current(model.size(), 0.0), next(model.size(), 0.0);
  for (auto _ : state) {
    model.sweep(0.9, current, next);
    current.swap(next);
    benchmark::DoNotOptimize(current.data());
  }
  const double backups = static_cast<double>(model.size()) * static_cast<double>(state.iterations());
  state.counters["backups_per_second"] = benchmark::Counter(backups, benchmark::Counter::kIsRate);
  state.counters["states"] = static_cast<double>(model.size());
  state.counters["compiled_bytes_per_state"] =
      static_cast<double>(model.memoryBytes()) / static_cast<double>(model.size());
}
BENCHMARK(BM_BatchSweeps)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// Compiles the grid side x side with compile(mdp) and counts states per second.
template <class Compile>
void compileRate(benchmark::State& state, Compile compile) {
  const auto mdp = openGrid(static_cast<int>(state.range(0)));
  std::size_t states = 0;
  for (auto _ : state) {
    const mdplab::planning::CompiledModel<State> compiled = compile(*mdp);
    states = compiled.states.size();
    benchmark::DoNotOptimize(compiled.model.sharedShapes().shapes());
  }
  state.counters["states_per_second"] =
      benchmark::Counter(static_cast<double>(states) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// Compiling the MDP alone: what the agent pays once before its sweeps (the
// grid world compiles itself from its board).
void BM_CompileMdp(benchmark::State& state) {
  compileRate(state, [](const mdplab::gridworld::Tilescape& mdp) { return mdplab::planning::compileMdp<State>(mdp); });
}
BENCHMARK(BM_CompileMdp)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same through the MDP interface, as any other MDP compiles.
void BM_CompileMdpGeneric(benchmark::State& state) {
  compileRate(state, [](const mdplab::gridworld::Tilescape& mdp) { return mdplab::planning::compileThroughInterface<State>(mdp); });
}
BENCHMARK(BM_CompileMdpGeneric)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The whole agent with its default 100 iterations.
void BM_BatchAgent(benchmark::State& state) {
  const auto mdp = openGrid(static_cast<int>(state.range(0)));
  const double states = static_cast<double>(mdp->getStates().size());
  double retained = 0, peak = 0;
  for (auto _ : state) {
    const std::size_t before = liveBytes;
    peakBytes = before;
    auto agent = std::make_unique<mdplab::agents::ValueIterationAgent<State>>(mdp, 0.9, 100);
    retained = static_cast<double>(liveBytes - before);
    peak = static_cast<double>(peakBytes - before);
    benchmark::DoNotOptimize(agent->values.size());
  }
  state.counters["backups_per_second"] =
      benchmark::Counter(states * 100 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["retained_bytes_per_state"] = retained / states;
  state.counters["peak_bytes_per_state"] = peak / states;
}
BENCHMARK(BM_BatchAgent)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// The whole agent with a given number of sweeps and threads at 1000x1000:
// 20 sweeps show what compiling costs a short run; two threads the gain of
// sharing each sweep.
void BM_BatchAgentSweepsThreads(benchmark::State& state) {
  const auto mdp = openGrid(1000);
  const int sweeps = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const double states = static_cast<double>(mdp->getStates().size());
  for (auto _ : state) {
    mdplab::agents::ValueIterationAgent<State> agent(mdp, 0.9, sweeps, {.tolerance = std::nullopt, .threads = threads});
    benchmark::DoNotOptimize(agent.values.size());
  }
  state.counters["backups_per_second"] =
      benchmark::Counter(states * sweeps * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchAgentSweepsThreads)
    ->ArgsProduct({{20, 100}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Converging a 300x300 grid at discount 0.99 to a largest change below 1e-6,
// compiling included, on one or two threads. With the exits in the far
// corner only (second argument 1) the values take 780 sweeps to settle;
// with the middle exits as well (0), 421.
void BM_ConvergeAgent(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const auto mdp = openGrid(300, state.range(1) == 1);
  long long sweeps = 0;
  for (auto _ : state) {
    mdplab::agents::ValueIterationAgent<State> agent(mdp, 0.99, 100000, {.tolerance = 1e-6, .threads = threads});
    sweeps = agent.report().iterations;
    if (!agent.report().converged) state.SkipWithError("did not converge");
  }
  state.counters["sweeps"] = static_cast<double>(sweeps);
}
BENCHMARK(BM_ConvergeAgent)
    ->ArgsProduct({{1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
