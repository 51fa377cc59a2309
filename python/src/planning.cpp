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
#include "planningReport.hpp"
#include "signalCheck.hpp"

namespace mdplab::python {

namespace {

using gridworld::State;

py::tuple valueIteration(const GridWorldCore& world, double discount, std::optional<int> iterations,
                         std::optional<double> tolerance, const std::string& kind, int threads) {
  // Batch sweeps are asked about signals after each one, single-state turns
  // after every 64th.
  SignalCheck signals(kind == "batch" ? 1 : 64);
  planning::ValueIterationOptions options;
  options.threads = threads;
  options.stopAfter = [&](const planning::PlanningReport&) { return signals.interrupted(); };
  agents::IndexedValues plan;
  {
    py::gil_scoped_release released;
    plan = agents::planByIndex<State>(world.tilescape(), GridWorldCore::actions(), world.stateCount(), discount,
                                      iterations, tolerance, kind, options);
  }
  signals.raisePending();
  return py::make_tuple(arrayOwning(std::move(plan.values)), arrayOwning(std::move(plan.policy)),
                        reportDict(plan.report, kind));
}

}  // namespace

void bindPlanning(py::module_& module) {
  module.def("value_iteration", &valueIteration, py::arg("world"), py::arg("discount"),
             py::arg("iterations") = py::none(), py::arg("tolerance") = py::none(), py::arg("kind") = "batch",
             py::arg("threads") = 1, "Plans on the grid world; returns (values, policy, report), policy -1 where no action is offered");
  module.attr("DEFAULT_ITERATIONS") = agents::kDefaultValueIterations;
  module.attr("MOST_TOLERANCE_ROUNDS") = agents::kMostToleranceRounds;
}

}  // namespace mdplab::python
