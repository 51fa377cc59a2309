#pragma once
// The compiled module's parts, one per subject; module.cpp puts them together.
#include <pybind11/pybind11.h>

namespace mdplab::python {

namespace py = pybind11;

void bindGridWorld(py::module_& module);
void bindCrawler(py::module_& module);
void bindPlanning(py::module_& module);
void bindLearning(py::module_& module);
void bindTabular(py::module_& module);
void bindTabularEnv(py::module_& module);
void bindVectorEnvs(py::module_& module);
// The bandit testbed's runner.
void bindBandits(py::module_& module);
// Real-time dynamic programming.
void bindRtdp(py::module_& module);
// Monte Carlo tree search.
void bindMcts(py::module_& module);

}  // namespace mdplab::python
