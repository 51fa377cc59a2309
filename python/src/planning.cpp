// Value iteration over a grid world, in C++: the values and the greedy
// policy come back as arrays indexed by state.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>
#include <stdexcept>
#include <string>

#include "bindings.hpp"
#include "gridWorldCore.hpp"
#include "mdplab/framework/valueIterationAgents.hpp"

namespace mdplab::python {

namespace {

using tilescape::State;
using Planner = framework::ValueIterationAgent<State>;

// The planner of that kind, planned; each kind's own iteration count when none is given.
std::unique_ptr<Planner> plan(const GridWorldCore& world, double discount, std::optional<int> iterations,
                              const std::string& kind) {
  if (iterations && *iterations < 0)
    throw std::invalid_argument("iterations must be 0 or more, not " + std::to_string(*iterations));
  const auto& mdp = world.tilescape();
  if (kind == "batch") return std::make_unique<Planner>(mdp, discount, iterations.value_or(100));
  if (kind == "cyclic")
    return std::make_unique<framework::AsynchronousValueIterationAgent<State>>(mdp, discount,
                                                                              iterations.value_or(1000));
  if (kind == "prioritized")
    return std::make_unique<framework::PrioritizedSweepingValueIterationAgent<State>>(mdp, discount,
                                                                                     iterations.value_or(100));
  throw std::invalid_argument("unknown kind of value iteration: \"" + kind +
                              "\" (use \"batch\", \"cyclic\" or \"prioritized\")");
}

// How a run to a tolerance ended.
struct Convergence {
  long long iterations = 0;
  double largestChange = std::numeric_limits<double>::infinity();
  bool converged = false;
};

std::vector<double> valuesOf(Planner& planner, const GridWorldCore& world) {
  std::vector<double> values(static_cast<std::size_t>(world.stateCount()));
  for (int s = 0; s < world.stateCount(); ++s) values[static_cast<std::size_t>(s)] = planner.getValue(world.stateAt(s));
  return values;
}

// Batch sweeps, or cyclic rounds over every state, one at a time on a planner
// that has not planned yet, until the largest change of one is at most
// tolerance (or `limit` of them ran). Each continues from the values so far,
// so the values are those of one run of as many iterations.
Convergence sweepUntil(Planner& planner, const GridWorldCore& world, int perSweep, double tolerance,
                       std::optional<int> limit) {
  Convergence result;
  planner.iterations = perSweep;
  std::vector<double> before = valuesOf(planner, world);
  for (int sweeps = 0; !limit || sweeps < *limit; ++sweeps) {
    planner.runValueIteration();
    result.iterations += perSweep;
    const std::vector<double> after = valuesOf(planner, world);
    result.largestChange = 0.0;
    for (std::size_t s = 0; s < after.size(); ++s)
      result.largestChange = std::max(result.largestChange, std::fabs(after[s] - before[s]));
    before = after;
    if (result.largestChange <= tolerance) {
      result.converged = true;
      break;
    }
  }
  planner.iterations = static_cast<int>(std::min<long long>(result.iterations, std::numeric_limits<int>::max()));
  return result;
}

// Plans to a tolerance: batch and cyclic sweep until the largest change is at
// most tolerance; prioritized sweeping takes it as its threshold theta and
// runs until its queue is empty.
std::pair<std::unique_ptr<Planner>, Convergence> planToTolerance(const GridWorldCore& world, double discount,
                                                                 std::optional<int> iterations, double tolerance,
                                                                 const std::string& kind) {
  if (!(tolerance >= 0)) throw std::invalid_argument("tolerance must be 0 or more, not " + std::to_string(tolerance));
  if (kind == "prioritized") {
    const int limit = iterations.value_or(std::numeric_limits<int>::max());
    auto planner = std::make_unique<framework::PrioritizedSweepingValueIterationAgent<State>>(world.tilescape(),
                                                                                            discount, limit, tolerance);
    Convergence result;
    result.iterations = static_cast<long long>(planner->backups);
    result.converged = planner->backups < static_cast<std::uint64_t>(limit);
    return {std::move(planner), result};
  }
  std::unique_ptr<Planner> planner = plan(world, discount, 0, kind);
  const int perSweep = kind == "cyclic" ? world.stateCount() : 1;
  std::optional<int> sweeps;
  if (iterations) sweeps = (*iterations + perSweep - 1) / perSweep;
  const Convergence result = sweepUntil(*planner, world, perSweep, tolerance, sweeps);
  return {std::move(planner), result};
}

py::tuple valueIteration(const GridWorldCore& world, double discount, std::optional<int> iterations,
                         std::optional<double> tolerance, const std::string& kind) {
  std::unique_ptr<Planner> planner;
  std::optional<Convergence> convergence;
  {
    py::gil_scoped_release released;
    if (tolerance) {
      auto planned = planToTolerance(world, discount, iterations, *tolerance, kind);
      planner = std::move(planned.first);
      convergence = planned.second;
    } else {
      planner = plan(world, discount, iterations, kind);
    }
  }
  py::array_t<double> values(world.stateCount());
  py::array_t<int> policy(world.stateCount());
  auto v = values.mutable_unchecked<1>();
  auto pi = policy.mutable_unchecked<1>();
  for (int s = 0; s < world.stateCount(); ++s) {
    const State& state = world.stateAt(s);
    v(s) = planner->getValue(state);
    const framework::MaybeAction action = planner->getPolicy(state);
    pi(s) = action ? world.actionIndex(*action) : -1;
  }
  py::dict report;
  report["kind"] = kind;
  report["iterations"] = convergence ? convergence->iterations : planner->iterations;
  report["backups"] = planner->backups;
  if (convergence) {
    report["converged"] = convergence->converged;
    if (kind != "prioritized") report["largest_change"] = convergence->largestChange;
  }
  return py::make_tuple(values, policy, report);
}

}  // namespace

void bindPlanning(py::module_& module) {
  module.def("value_iteration", &valueIteration, py::arg("world"), py::arg("discount"),
             py::arg("iterations") = py::none(), py::arg("tolerance") = py::none(), py::arg("kind") = "batch",
             "Plans on the grid world; returns (values, policy, report), policy -1 where no action is offered");
}

}  // namespace mdplab::python
