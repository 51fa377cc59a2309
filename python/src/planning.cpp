// Value iteration over a grid world, in C++: the values and the greedy
// policy come back as arrays indexed by state.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>
#include <stdexcept>
#include <string>

#include "bindings.hpp"
#include "gridWorldCore.hpp"
#include "mdplab/core/hugePages.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/gridworld/compileTilescape.hpp"
#include "signalCheck.hpp"
#include "mdplab/agents/valueIterationAgents.hpp"

namespace mdplab::python {

namespace {

using gridworld::State;
using Planner = agents::ValueIterationAgent<State>;

// Planning to a tolerance without `iterations` stops after this many sweeps
// (rounds over every state for the cyclic kind, backups per state for
// prioritized sweeping), converged or not.
constexpr long long kMostToleranceRounds = 100000;

[[noreturn]] void throwUnknownKind(const std::string& kind) {
  throw std::invalid_argument("unknown kind of value iteration: \"" + kind +
                              "\" (use \"batch\", \"cyclic\" or \"prioritized\")");
}

// The planner of that kind, planned; each kind's own iteration count when none is given.
std::unique_ptr<Planner> plan(const GridWorldCore& world, double discount, std::optional<int> iterations,
                              const std::string& kind, const planning::ValueIterationOptions& options) {
  if (iterations && *iterations < 0)
    throw std::invalid_argument("iterations must be 0 or more, not " + std::to_string(*iterations));
  const auto& mdp = world.tilescape();
  using agents::kDefaultCyclicIterations, agents::kDefaultValueIterations;
  if (kind == "batch")
    return std::make_unique<Planner>(mdp, discount, iterations.value_or(kDefaultValueIterations), options);
  if (kind == "cyclic")
    return std::make_unique<agents::AsynchronousValueIterationAgent<State>>(
        mdp, discount, iterations.value_or(kDefaultCyclicIterations), options);
  if (kind == "prioritized")
    return std::make_unique<agents::PrioritizedSweepingValueIterationAgent<State>>(
        mdp, discount, iterations.value_or(kDefaultValueIterations), agents::kDefaultTheta, options);
  throwUnknownKind(kind);
}

// Watches planning to a tolerance for values that diverge: the largest
// change of a sweep (of a round over every state for the cyclic kind) never
// grows, and it shrinks at least once in every stateCount + 1 sweeps unless
// some values run off without bound (no exit in reach with discount 1, or
// an overflow).
class DivergenceWatch {
 public:
  DivergenceWatch(long long perRound, long long states) : perRound_(perRound), patience_(states + 1) {}

  // True once the values diverge; fed every report of the planning run.
  bool diverged(const planning::ConvergenceReport& report) {
    if (report.iterations % perRound_ != 0) return false;
    if (report.largestChange < smallest_) {
      smallest_ = report.largestChange;
      stale_ = 0;
    } else {
      ++stale_;
    }
    return stale_ > patience_;
  }
  bool hasDiverged() const { return stale_ > patience_; }
  double change() const { return smallest_; }
  long long rounds() const { return stale_; }

 private:
  long long perRound_;
  long long patience_;
  double smallest_ = std::numeric_limits<double>::infinity();
  long long stale_ = 0;
};

// Plans to a tolerance: batch sweeps, or cyclic rounds over every state,
// until the largest change of one is at most tolerance (within the rounds
// that `iterations` starts); prioritized sweeping takes it as its threshold
// theta and runs until its queue is empty.
std::pair<std::unique_ptr<Planner>, planning::ConvergenceReport> planToTolerance(
    const GridWorldCore& world, double discount, std::optional<int> iterations, double tolerance,
    const std::string& kind, const planning::ValueIterationOptions& options) {
  if (!(tolerance >= 0)) throw std::invalid_argument("tolerance must be 0 or more, not " + std::to_string(tolerance));
  if (kind == "prioritized") {
    const long long most = kMostToleranceRounds * std::max(world.stateCount(), 1);
    const int limit = iterations.value_or(static_cast<int>(std::min<long long>(most, std::numeric_limits<int>::max())));
    auto planner = std::make_unique<agents::PrioritizedSweepingValueIterationAgent<State>>(
        world.tilescape(), discount, limit, tolerance, options);
    const planning::ConvergenceReport report = planner->residualReport();
    return {std::move(planner), report};
  }
  if (kind != "batch" && kind != "cyclic") throwUnknownKind(kind);
  // Whole rounds only; the agents stop below their tolerance, and below the
  // next double up is at most this one.
  const long long perRound = kind == "cyclic" ? world.stateCount() : 1;
  const long long most = std::numeric_limits<int>::max() / perRound * perRound;
  const long long rounds = iterations ? (*iterations + perRound - 1) / perRound : kMostToleranceRounds;
  const int limit = static_cast<int>(std::min(rounds * perRound, most));
  planning::ValueIterationOptions toTolerance = options;
  toTolerance.tolerance = std::nextafter(tolerance, HUGE_VAL);
  toTolerance.threads = 1;
  std::unique_ptr<Planner> planner;
  if (kind == "cyclic")
    planner = std::make_unique<agents::AsynchronousValueIterationAgent<State>>(world.tilescape(), discount,
                                                                                 limit, toTolerance);
  else
    planner = std::make_unique<Planner>(world.tilescape(), discount, limit, toTolerance);
  const planning::ConvergenceReport report = planner->report();
  planner->iterations = static_cast<int>(report.iterations);
  return {std::move(planner), report};
}

// Batch value iteration straight on the compiled model's array of values, in
// the world's state order: the very sweeps of the batch agent, without
// writing the values into a table by state and reading them back, which for
// millions of states costs more than the sweeps.
struct BatchPlan {
  std::vector<double> values;
  std::uint64_t backups = 0;
};

BatchPlan batchPlan(const GridWorldCore& world, double discount, int iterations,
                    const planning::ValueIterationOptions& options) {
  BatchPlan plan;
  // The values go to NumPy as they are: huge pages make filling them cheap.
  core::reserveHuge(plan.values, static_cast<std::size_t>(world.stateCount()));
  plan.values.assign(static_cast<std::size_t>(world.stateCount()), 0.0);
  if (iterations <= 0) return plan;
  const planning::CompiledMdp<State> model = gridworld::compileTilescapeWithoutStates(*world.tilescape());
  const planning::ConvergenceReport report = planning::batchSweeps(
      model, discount, plan.values, iterations, options.tolerance, options.threads, options.stopAfter);
  plan.backups = static_cast<std::uint64_t>(report.iterations) * model.size();
  return plan;
}

// The batch agent's greedy policy on those values: per action the sum over
// its outcomes, in the MDP's order, of p * (r + discount * V(next)); the
// first largest wins. Read from the world's numbered step tables, which list
// the offered actions and their outcomes in the MDP's order, so that no
// state is looked up by its cell.
int greedyAction(const GridDynamics& dynamics, const std::vector<double>& values, double discount, int s) {
  // A step's reward depends on the state alone.
  const double reward = dynamics.reward(s);
  int best = -1;
  double bestQ = 0.0;
  for (int a = 0; a < GridDynamics::kActions; ++a) {
    if (!dynamics.offers(s, a)) continue;
    double q = 0.0;
    for (int k = 0; k < dynamics.outcomeCount(s, a); ++k)
      q += dynamics.outcomeProbability(s, a, k) *
           (reward + discount * values[static_cast<std::size_t>(dynamics.outcomeState(s, a, k))]);
    if (best < 0 || q > bestQ) {
      bestQ = q;
      best = a;
    }
  }
  return best;
}

py::tuple batchValueIteration(const GridWorldCore& world, double discount, std::optional<int> iterations) {
  if (iterations && *iterations < 0)
    throw std::invalid_argument("iterations must be 0 or more, not " + std::to_string(*iterations));
  const int sweeps = iterations.value_or(agents::kDefaultValueIterations);
  SignalCheck signals(1);
  planning::ValueIterationOptions options;
  options.stopAfter = [&](const planning::ConvergenceReport&) { return signals.interrupted(); };
  BatchPlan plan;
  // A huge-page array for NumPy: filling it takes few page faults.
  BigArray<int> policy(static_cast<std::size_t>(world.stateCount()));
  {
    py::gil_scoped_release released;
    plan = batchPlan(world, discount, sweeps, options);
    for (int s = 0; s < world.stateCount(); ++s)
      policy.push_back(greedyAction(world.dynamics(), plan.values, discount, s));
  }
  signals.raisePending();
  py::dict report;
  report["kind"] = "batch";
  report["iterations"] = sweeps;
  report["backups"] = plan.backups;
  return py::make_tuple(arrayOwning(std::move(plan.values)), policy.release(), report);
}

py::tuple valueIteration(const GridWorldCore& world, double discount, std::optional<int> iterations,
                         std::optional<double> tolerance, const std::string& kind) {
  if (!tolerance && kind == "batch") return batchValueIteration(world, discount, iterations);
  std::unique_ptr<Planner> planner;
  std::optional<planning::ConvergenceReport> convergence;
  // Batch sweeps are asked about signals after each one, single-state turns
  // after every 64th.
  SignalCheck signals(kind == "batch" ? 1 : 64);
  DivergenceWatch watch(kind == "cyclic" ? world.stateCount() : 1, world.stateCount());
  planning::ValueIterationOptions options;
  options.stopAfter = [&](const planning::ConvergenceReport& report) {
    return (tolerance && kind != "prioritized" && watch.diverged(report)) || signals.interrupted();
  };
  {
    py::gil_scoped_release released;
    if (tolerance) {
      auto planned = planToTolerance(world, discount, iterations, *tolerance, kind, options);
      planner = std::move(planned.first);
      convergence = planned.second;
    } else {
      planner = plan(world, discount, iterations, kind, options);
    }
  }
  signals.raisePending();
  if (watch.hasDiverged())
    throw std::invalid_argument("value iteration diverges: the largest change of a " +
                                std::string(kind == "cyclic" ? "round" : "sweep") + " stayed at " +
                                core::formatDouble(watch.change()) + " or more for " + std::to_string(watch.rounds()) +
                                (kind == "cyclic" ? " rounds" : " sweeps") +
                                " (values without bound: discount 1 with no exit in reach, or rewards too large)");
  py::array_t<double> values(world.stateCount());
  py::array_t<int> policy(world.stateCount());
  auto v = values.mutable_unchecked<1>();
  auto pi = policy.mutable_unchecked<1>();
  for (int s = 0; s < world.stateCount(); ++s) {
    const State& state = world.stateAt(s);
    v(s) = planner->getValue(state);
    const core::MaybeAction action = planner->getPolicy(state);
    pi(s) = action ? world.actionIndex(*action) : -1;
  }
  py::dict report;
  report["kind"] = kind;
  report["iterations"] = convergence ? convergence->iterations : planner->iterations;
  report["backups"] = planner->backups;
  if (convergence) {
    report["converged"] = convergence->converged;
    // Before any sweep nothing has settled: the change so far is unbounded.
    if (kind != "prioritized")
      report["largest_change"] =
          convergence->iterations > 0 ? convergence->largestChange : std::numeric_limits<double>::infinity();
  }
  return py::make_tuple(values, policy, report);
}

}  // namespace

void bindPlanning(py::module_& module) {
  module.def("value_iteration", &valueIteration, py::arg("world"), py::arg("discount"),
             py::arg("iterations") = py::none(), py::arg("tolerance") = py::none(), py::arg("kind") = "batch",
             "Plans on the grid world; returns (values, policy, report), policy -1 where no action is offered");
  module.attr("DEFAULT_ITERATIONS") = agents::kDefaultValueIterations;
  module.attr("MOST_TOLERANCE_ROUNDS") = kMostToleranceRounds;
}

}  // namespace mdplab::python
