// Value iteration over a grid world, in C++: the values and the greedy
// policy come back as arrays indexed by state.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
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

py::tuple valueIteration(const GridWorldCore& world, double discount, std::optional<int> iterations,
                         const std::string& kind) {
  std::unique_ptr<Planner> planner;
  {
    py::gil_scoped_release released;
    planner = plan(world, discount, iterations, kind);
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
  report["iterations"] = planner->iterations;
  report["backups"] = planner->backups;
  return py::make_tuple(values, policy, report);
}

}  // namespace

void bindPlanning(py::module_& module) {
  module.def("value_iteration", &valueIteration, py::arg("world"), py::arg("discount"),
             py::arg("iterations") = py::none(), py::arg("kind") = "batch",
             "Plans on the grid world; returns (values, policy, report), policy -1 where no action is offered");
}

}  // namespace mdplab::python
