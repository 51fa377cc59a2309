// Replaying the 3045 records of "4-discountgrid" into a tabular and two
// feature-based Q-learners, and the breadth-first food search of the board
// game's extractor.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "mdplab/features/approximateQAgent.hpp"
#include "mdplab/features/featureExtractors.hpp"
#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/recordings/experiences.hpp"

namespace {

using mdplab::gridworld::State;
using Record = mdplab::recordings::Experience<State>;

// Loads the records once, on the first call, through a static set by a lambda; every benchmark
// shares this vector, and replay calls it before its timed loop, so loading is never timed.
const std::vector<Record>& discountRecords() {
  static const std::vector<Record> records = [] {
    mdplab::recordings::Experiences<State> experiences("4-discountgrid");
    std::vector<Record> all;
    // Reads size() records, one get_experience call for each, in the order they come back.
    for (std::size_t i = 0; i < experiences.size(); ++i) all.push_back(experiences.get_experience());
    return all;
  }();
  return records;
}

// Exit cells offer "exit", every other cell the four moves.
const mdplab::core::ActionList& actionsOf(const State& state) {
  // Terminal states get this empty static list; being static, the returned reference stays valid
  // after the call.
  static const mdplab::core::ActionList none;
  if (state.isTerminal()) return none;
  // Column x = 0 plus cells (2, 2) and (2, 4) are exits; (2, 3), for example, gets the four moves.
  const bool isExit = state.x == 0 || (state.x == 2 && (state.y == 2 || state.y == 4));
  return isExit ? mdplab::gridworld::exitActions() : mdplab::gridworld::moveActions();
}

// The agent is never reset, so each iteration keeps learning on top of the Q-values left by the
// one before.
template <class Agent>
void replay(benchmark::State& bench, Agent& agent) {
  const std::vector<Record>& records = discountRecords();
  for (auto _ : bench) {
    for (const Record& r : records) agent.observeTransition(r.state, r.action, r.nextState, r.reward);
    benchmark::ClobberMemory();
  }
  // Items are records fed, e.g. 10 iterations of 3045 records report 30450.
  bench.SetItemsProcessed(bench.iterations() * static_cast<long>(records.size()));
}

void BM_QLearningReplay(benchmark::State& bench) {
  mdplab::agents::QLearningAgent<State> agent({.actionFn = actionsOf, .numTraining = 0, .epsilon = 0.0, .alpha = 0.2, .gamma = 0.8});
  replay(bench, agent);
}
BENCHMARK(BM_QLearningReplay);

void BM_ApproximateReplay(benchmark::State& bench, const char* extractor) {
  mdplab::features::ApproximateQAgent<State> agent(
      {.extractor = extractor,
       .roamer = {.actionFn = actionsOf, .numTraining = 0, .epsilon = 0.0, .alpha = 0.2, .gamma = 0.8}});
  replay(bench, agent);
}
// Both captures replay the same records and differ only in the extractor name passed to the agent.
BENCHMARK_CAPTURE(BM_ApproximateReplay, identity, "IdentityExtractor");
BENCHMARK_CAPTURE(BM_ApproximateReplay, coordinate, "CoordinateExtractor");

// A 20 by 11 board, walls all round and a comb of inner walls; the only food
// in the far corner.
void BM_ClosestFood(benchmark::State& bench) {
  mdplab::board::Grid walls(20, 11);
  mdplab::board::Grid food(20, 11);
  for (int x = 0; x < 20; ++x) walls[x][0] = walls[x][10] = true;
  for (int y = 0; y < 11; ++y) walls[0][y] = walls[19][y] = true;
  // Inner walls at x = 3, 6, 9, 12, 15: odd columns cover y 1 to 8, leaving a gap at y = 9; even
  // columns cover y 2 to 9, leaving a gap at y = 1, so the path from (1, 1) to (18, 9) snakes
  // between them.
  for (int x = 3; x < 18; x += 3)
    for (int y = (x % 2 ? 1 : 2); y < (x % 2 ? 9 : 10); ++y) walls[x][y] = true;
  food[18][9] = true;
  for (auto _ : bench) benchmark::DoNotOptimize(mdplab::features::closestFood({1, 1}, food, walls));
}
BENCHMARK(BM_ClosestFood);

}  // namespace

BENCHMARK_MAIN();
