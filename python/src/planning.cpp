// Value iteration over a grid world, in C++: the values and the greedy
// policy come back as arrays indexed by state.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <utility>

#include "bindings.hpp"
#include "gridWorldCore.hpp"
#include "mdplab/agents/valueIterationPlanning.hpp"
#include "mdplab/gridworld/batchValueIteration.hpp"
#include "planningReport.hpp"
#include "signalCheck.hpp"

namespace mdplab::python {

namespace {

using gridworld::State;

py::tuple batchValueIteration(const GridWorldCore& world, double discount, std::optional<int> iterations) {
  agents::checkIterations(iterations);
  SignalCheck signals(1);
  planning::ValueIterationOptions options;
  options.stopAfter = [&](const planning::PlanningReport&) { return signals.interrupted(); };
  gridworld::BatchValues plan;
  {
    py::gil_scoped_release released;
    plan = gridworld::batchValueIteration(world.dynamics(), discount,
                                          iterations.value_or(agents::kDefaultValueIterations), options);
  }
  signals.raisePending();
  return py::make_tuple(arrayOwning(std::move(plan.values)), arrayOwning(std::move(plan.policy)),
                        reportDict(plan.report, "batch"));
}

py::tuple valueIteration(const GridWorldCore& world, double discount, std::optional<int> iterations,
                         std::optional<double> tolerance, const std::string& kind) {
  if (!tolerance && kind == "batch") return batchValueIteration(world, discount, iterations);
  // Batch sweeps are asked about signals after each one, single-state turns
  // after every 64th.
  SignalCheck signals(kind == "batch" ? 1 : 64);
  planning::ValueIterationOptions options;
  options.stopAfter = [&](const planning::PlanningReport&) { return signals.interrupted(); };
  agents::PlannedValues<State> planned;
  {
    py::gil_scoped_release released;
    planned = tolerance ? agents::planToTolerance<State>(world.tilescape(), world.stateCount(), discount, iterations,
                                                         *tolerance, kind, options)
                        : agents::planValueIteration<State>(world.tilescape(), discount, iterations, kind, options);
  }
  signals.raisePending();
  py::array_t<double> values(world.stateCount());
  py::array_t<int> policy(world.stateCount());
  auto v = values.mutable_unchecked<1>();
  auto pi = policy.mutable_unchecked<1>();
  for (int s = 0; s < world.stateCount(); ++s) {
    const State& state = world.stateAt(s);
    v(s) = planned.agent->getValue(state);
    const core::MaybeAction action = planned.agent->getPolicy(state);
    pi(s) = action ? world.actionIndex(*action) : -1;
  }
  return py::make_tuple(values, policy, reportDict(planned.report, kind));
}

}  // namespace

void bindPlanning(py::module_& module) {
  module.def("value_iteration", &valueIteration, py::arg("world"), py::arg("discount"),
             py::arg("iterations") = py::none(), py::arg("tolerance") = py::none(), py::arg("kind") = "batch",
             "Plans on the grid world; returns (values, policy, report), policy -1 where no action is offered");
  module.attr("DEFAULT_ITERATIONS") = agents::kDefaultValueIterations;
  module.attr("MOST_TOLERANCE_ROUNDS") = agents::kMostToleranceRounds;
}

}  // namespace mdplab::python
