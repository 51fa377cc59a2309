// Real-time dynamic programming on a tabular model for Python, with the GIL
// released: the values (NaN off the states visited), the greedy policy, the
// states visited in the order of their first visit, and the common report.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "bindings.hpp"
#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/planning/solvers/rtdp.hpp"
#include "planningReport.hpp"
#include "signalCheck.hpp"

namespace mdplab::python {

namespace {

py::tuple rtdp(const planning::TabularMdp& model, double discount, long long trials, long long depth, bool labelled,
               double tolerance, std::optional<double> bound, std::uint32_t seed) {
  planning::RtdpSettings settings{
      .trials = trials, .depth = depth, .labelled = labelled, .tolerance = tolerance, .bound = bound};
  // Trials are short: the clock is looked at every 64th.
  SignalCheck signals(64);
  settings.stopAfter = [&](const planning::PlanningReport&) { return signals.interrupted(); };
  core::MersenneTwister generator(seed);
  std::optional<planning::RtdpRun> run;
  {
    py::gil_scoped_release released;
    run.emplace(planning::rtdp(model, discount, settings, generator));
  }
  signals.raisePending();
  py::array_t<double> values(static_cast<py::ssize_t>(run->values.size()), run->values.data());
  py::array_t<std::int64_t> visited(static_cast<py::ssize_t>(run->visited.size()));
  std::int64_t* out = visited.mutable_data();
  for (std::size_t i = 0; i < run->visited.size(); ++i) out[i] = run->visited[i];
  py::array_t<std::int32_t> policy(static_cast<py::ssize_t>(run->policy.size()), run->policy.data());
  return py::make_tuple(values, policy, visited, reportDict(run->report, labelled ? "labelled_rtdp" : "rtdp"));
}

}  // namespace

void bindRtdp(py::module_& module) {
  module.def("rtdp", &rtdp, py::arg("model"), py::arg("discount"), py::arg("trials"), py::arg("depth"),
             py::arg("labelled"), py::arg("tolerance"), py::arg("bound"), py::arg("seed"),
             "Real-time dynamic programming from the model's start state: (values, policy, visited, report)");
  module.attr("RTDP_TRIALS") = planning::kDefaultRtdpTrials;
  module.attr("RTDP_DEPTH") = planning::kDefaultRtdpDepth;
  module.attr("RTDP_TOLERANCE") = planning::kDefaultRtdpTolerance;
}

}  // namespace mdplab::python
