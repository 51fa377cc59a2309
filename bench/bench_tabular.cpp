// Tabular models on random sparse MDPs (A = 4 actions, 8 random successors
// per pair, uniform rewards in [0, 1)): transitions per second of one sweep
// beside a plain streaming read of the same arrays (the memory-bandwidth
// bound) and a plain sparse product with the values (what the gathers cost),
// for one matrix per action (what Python's sparse input gives) and
// one matrix of all pairs; and each solver to a residual of 1e-8, with its
// sweeps and its memory beyond the model.
//
//   taskset -c 0 build/default/bin/bench_tabular --benchmark_filter='Read|Product|Sweep'
//     --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
//     --benchmark_report_aggregates_only=true
//   taskset -c 0 build/default/bin/bench_tabular --benchmark_filter='BM_Solve/1000000/9[59]/[34]/' 
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "mdplab/planning/solvers/linearProgramming.hpp"
#include "mdplab/planning/solvers/modifiedPolicyIteration.hpp"
#include "mdplab/planning/solvers/policyIteration.hpp"
#include "mdplab/planning/solvers/valueIteration.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace {

namespace planning = mdplab::planning;
using planning::TabularIndex;
using planning::TabularMdp;
using planning::TabularOffset;

constexpr std::size_t kActions = 4;
constexpr std::size_t kSuccessors = 8;

// The random model's arrays, row s * A + a holding pair (s, a)'s successors.
struct PairRows {
  std::vector<TabularOffset> rowStart;
  std::vector<TabularIndex> column;
  std::vector<double> probability, rewards;
};

std::shared_ptr<const PairRows> randomRows(std::size_t states) {
  static std::map<std::size_t, std::shared_ptr<const PairRows>> made;
  auto& rows = made[states];
  if (rows) return rows;
  auto fresh = std::make_shared<PairRows>();
  std::mt19937_64 words(states);
  std::uniform_int_distribution<TabularIndex> next(0, static_cast<TabularIndex>(states - 1));
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const std::size_t pairs = states * kActions;
  fresh->rowStart.resize(pairs + 1);
  fresh->column.resize(pairs * kSuccessors);
  fresh->probability.resize(pairs * kSuccessors);
  fresh->rewards.resize(pairs);
  for (std::size_t pair = 0; pair < pairs; ++pair) {
    fresh->rowStart[pair] = static_cast<TabularOffset>(pair * kSuccessors);
    double total = 0.0;
    for (std::size_t k = pair * kSuccessors; k < (pair + 1) * kSuccessors; ++k) {
      fresh->column[k] = next(words);
      total += fresh->probability[k] = 0.05 + uniform(words);
    }
    for (std::size_t k = pair * kSuccessors; k < (pair + 1) * kSuccessors; ++k) fresh->probability[k] /= total;
    fresh->rewards[pair] = uniform(words);
  }
  fresh->rowStart[pairs] = static_cast<TabularOffset>(pairs * kSuccessors);
  rows = std::move(fresh);
  return rows;
}

// The same model as one matrix per action.
struct ActionMatrices {
  std::vector<std::vector<TabularOffset>> rowStart;
  std::vector<std::vector<TabularIndex>> column;
  std::vector<std::vector<double>> probability;
  std::vector<double> rewards;
};

TabularMdp perActionModel(std::size_t states) {
  const auto rows = randomRows(states);
  auto m = std::make_shared<ActionMatrices>();
  m->rewards = rows->rewards;
  m->rowStart.assign(kActions, {0});
  m->column.resize(kActions);
  m->probability.resize(kActions);
  for (std::size_t s = 0; s < states; ++s)
    for (std::size_t a = 0; a < kActions; ++a) {
      const std::size_t pair = s * kActions + a;
      for (auto k = rows->rowStart[pair]; k < rows->rowStart[pair + 1]; ++k) {
        m->column[a].push_back(rows->column[static_cast<std::size_t>(k)]);
        m->probability[a].push_back(rows->probability[static_cast<std::size_t>(k)]);
      }
      m->rowStart[a].push_back(static_cast<TabularOffset>(m->column[a].size()));
    }
  planning::TabularArrays arrays{.states = states, .actions = {}, .rewards = m->rewards, .owner = {}};
  for (std::size_t a = 0; a < kActions; ++a)
    arrays.actions.push_back({.rowStart = m->rowStart[a], .column = m->column[a], .probability = m->probability[a]});
  arrays.owner = m;
  return TabularMdp(std::move(arrays));
}

TabularMdp pairModel(std::size_t states) {
  const auto rows = randomRows(states);
  return TabularMdp::fromPairRows(states, kActions, rows->rowStart, rows->column, rows->probability, rows->rewards,
                                  rows);
}

const TabularMdp& model(std::size_t states, bool perAction) {
  static std::map<std::pair<std::size_t, bool>, std::unique_ptr<TabularMdp>> made;
  auto& m = made[{states, perAction}];
  if (!m) m = std::make_unique<TabularMdp>(perAction ? perActionModel(states) : pairModel(states));
  return *m;
}

void countTransitions(benchmark::State& state, const TabularMdp& m) {
  state.counters["transitions_per_second"] = benchmark::Counter(
      static_cast<double>(m.transitions()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The bits of n words of T xor-ed together: a read the compiler vectorises,
// bound by memory alone.
template <class T>
std::uint64_t xorOf(const T* words, std::size_t n) {
  std::uint64_t acc = 0;
  for (std::size_t i = 0; i < n; ++i) acc ^= std::bit_cast<std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>>(words[i]);
  return acc;
}

// Reads every array a sweep reads, once, in order, without the gathers of values.
void BM_StreamingRead(benchmark::State& state) {
  const TabularMdp& m = model(static_cast<std::size_t>(state.range(0)), state.range(1) == 1);
  for (auto _ : state) {
    std::uint64_t acc = xorOf(m.rewards(), m.states() * m.actions());
    for (std::size_t a = 0; a < m.actions(); ++a) {
      if (a > 0 && m.columns(a) == m.columns(0)) continue;  // one matrix of all pairs: read once
      const bool all = m.rowStride(a) > 1;
      const std::size_t rows = all ? m.states() * m.actions() + 1 : m.states() + 1;
      const std::size_t entries = all ? m.transitions() : static_cast<std::size_t>(m.rowStarts(a)[m.states()]);
      acc ^= xorOf(m.rowStarts(a), rows) ^ xorOf(m.columns(a), entries) ^ xorOf(m.probabilities(a), entries);
    }
    benchmark::DoNotOptimize(acc);
  }
  countTransitions(state, m);
}

std::vector<double> startValues(std::size_t n) {
  std::vector<double> v(n);
  for (std::size_t s = 0; s < n; ++s) v[s] = static_cast<double>(s % 97) * 0.01;
  return v;
}

// The plain product of every (state, action) row with the values, as a
// sparse-matrix product in C does it: the same reads as a sweep, gathers
// included, without the rewards and the maximum. No sweep of these arrays
// can beat it by much; it shows what the gathers alone cost.
void BM_PlainProduct(benchmark::State& state) {
  const TabularMdp& m = model(static_cast<std::size_t>(state.range(0)), state.range(1) == 1);
  std::vector<double> v = startValues(m.states()), out(m.states() * m.actions());
  for (auto _ : state) {
    for (std::size_t a = 0; a < m.actions(); ++a) {
      const TabularOffset* start = m.rowStarts(a);
      const TabularIndex* column = m.columns(a);
      const double* p = m.probabilities(a);
      const std::size_t stride = m.rowStride(a);
      for (std::size_t s = 0; s < m.states(); ++s) {
        double sum = 0.0;
        for (TabularOffset k = start[s * stride]; k < start[s * stride + 1]; ++k) sum += p[k] * v[column[k]];
        out[s * m.actions() + a] = sum;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  countTransitions(state, m);
}

void BM_JacobiSweep(benchmark::State& state) {
  const TabularMdp& m = model(static_cast<std::size_t>(state.range(0)), state.range(1) == 1);
  std::vector<double> v = startValues(m.states()), out(m.states());
  for (auto _ : state) {
    m.sweep<true>(0.95, v.data(), out.data(), 0, m.states());
    benchmark::DoNotOptimize(out.data());
  }
  countTransitions(state, m);
}

void BM_GaussSeidelSweep(benchmark::State& state) {
  const TabularMdp& m = model(static_cast<std::size_t>(state.range(0)), state.range(1) == 1);
  std::vector<double> v = startValues(m.states());
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.sweepInPlace(0.95, v.data()));
    for (double& x : v) x *= 0.5;  // kept from growing
  }
  countTransitions(state, m);
}

const std::vector<std::int64_t> kStates = {10000, 100000, 1000000};

BENCHMARK(BM_StreamingRead)->ArgsProduct({kStates, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainProduct)->ArgsProduct({kStates, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JacobiSweep)->ArgsProduct({kStates, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussSeidelSweep)->ArgsProduct({kStates, {1}})->Unit(benchmark::kMillisecond);

// Peak resident memory since the last reset, and the reset (Linux).
long long residentKib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size()));
  return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

enum Solver { kValueIteration, kSpanRule, kGaussSeidel, kPolicyIteration, kModifiedPolicyIteration, kLinearProgram };

// Each solver to a residual of 1e-8 on the per-action model. Counters:
// sweeps (passes over the model), iterations, the residual reached, and the
// model's arrays plus the memory the solve adds, over the model's arrays.
void BM_Solve(benchmark::State& state) {
  const auto states = static_cast<std::size_t>(state.range(0));
  const double discount = static_cast<double>(state.range(1)) / 100.0;
  const auto solver = static_cast<Solver>(state.range(2));
  if (solver == kLinearProgram && (states > 10000 || !planning::linearProgrammingAvailable())) {
    state.SkipWithError("linear programming: only on 10^4 states, with GLPK");
    return;
  }
  const TabularMdp& m = model(states, true);
  planning::Solution solution;
  double extraBytes = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const long long before = residentKib("VmRSS:");
    resetPeak();
    switch (solver) {
      case kValueIteration:
        solution = planning::valueIteration(
            m, discount, {.sweeps = 1000000, .tolerance = 1e-8, .stopping = planning::Stopping::change});
        break;
      case kSpanRule:
        solution = planning::valueIteration(
            m, discount, {.sweeps = 1000000, .tolerance = 1e-8, .stopping = planning::Stopping::span});
        break;
      case kGaussSeidel:
        solution = planning::gaussSeidelValueIteration(m, discount, {.sweeps = 1000000, .tolerance = 1e-8});
        break;
      case kPolicyIteration: solution = planning::policyIteration(m, discount); break;
      case kModifiedPolicyIteration:
        solution = planning::modifiedPolicyIteration(m, discount, {.tolerance = 1e-8});
        break;
      case kLinearProgram: solution = planning::linearProgramming(m, discount); break;
    }
    extraBytes = static_cast<double>(residentKib("VmHWM:") - before) * 1024.0;
    benchmark::DoNotOptimize(solution.values.data());
  }
  state.counters["sweeps"] = static_cast<double>(solution.report.sweeps);
  state.counters["iterations"] = static_cast<double>(solution.report.iterations);
  state.counters["residual"] = solution.report.residual;
  state.counters["memory_over_model"] = (static_cast<double>(m.memoryBytes()) + extraBytes) / static_cast<double>(m.memoryBytes());
}
BENCHMARK(BM_Solve)
    ->ArgsProduct({kStates, {95, 99}, {kValueIteration, kSpanRule, kGaussSeidel, kPolicyIteration,
                                       kModifiedPolicyIteration, kLinearProgram}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
