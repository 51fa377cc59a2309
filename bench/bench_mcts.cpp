// Monte Carlo tree search (UCT) over compiled grid worlds: simulations per
// second of one search of 1000 simulations from the start, the tree built
// afresh each time, with random rollouts and the default depth. BookGrid
// (discount 0.9) and a 30 x 30 open board whose exits lie in the far corner
// (discount 0.99, so rollouts mostly run to the depth limit). Pin it:
//   taskset -c 0 build/default/bin/bench_mcts
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <memory>

#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/planning/compileMdp.hpp"
#include "mdplab/planning/generativeModel.hpp"
#include "mdplab/planning/mcts.hpp"

namespace {

namespace planning = mdplab::planning;
using mdplab::gridworld::State;

constexpr long long kSimulations = 1000;

// A side x side board with no walls: start bottom left, +1 and -1 top right.
std::shared_ptr<const mdplab::gridworld::Tilescape> openGrid(int side) {
  mdplab::gridworld::Grid grid(side, side);
  grid[0][0] = mdplab::gridworld::Cell("S");
  grid[side - 1][static_cast<std::size_t>(side - 1)] = mdplab::gridworld::Cell(1);
  grid[side - 1][static_cast<std::size_t>(side - 2)] = mdplab::gridworld::Cell(-1);
  auto mdp = std::make_shared<mdplab::gridworld::Tilescape>(grid);
  mdp->setNoise(0.2);
  return mdp;
}

void searchRate(benchmark::State& state, const mdplab::gridworld::Tilescape& mdp, double discount) {
  const planning::CompiledModel<State> compiled = planning::compileMdp<State>(mdp);
  const planning::TabularMdp& model = compiled.model;
  const auto start = std::find(compiled.states.begin(), compiled.states.end(), mdp.getStartState());
  const auto root = static_cast<std::size_t>(start - compiled.states.begin());
  const planning::TabularGenerativeModel generative(model);
  mdplab::core::MersenneTwister generator(1);
  std::size_t nodes = 0;
  for (auto _ : state) {
    planning::Mcts search(generative, {.discount = discount, .simulations = kSimulations}, generator);
    benchmark::DoNotOptimize(search.search(root));
    nodes = search.size();
  }
  state.counters["simulations/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kSimulations), benchmark::Counter::kIsRate);
  state.counters["tree_nodes"] = static_cast<double>(nodes);
}

void BM_MctsBookGrid(benchmark::State& state) { searchRate(state, *mdplab::gridworld::getBookGrid(), 0.9); }
BENCHMARK(BM_MctsBookGrid)->Unit(benchmark::kMillisecond);

void BM_MctsOpenGrid30(benchmark::State& state) { searchRate(state, *openGrid(30), 0.99); }
BENCHMARK(BM_MctsOpenGrid30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
