// _mdplab: the C++ side of the Python package mdplab. The Pythonic surface
// (environments with the usual reset/step calls, spaces) lives in mdplab/*.py.
#include "bindings.hpp"

PYBIND11_MODULE(_mdplab, module) {
  module.doc() = "MdpLab's grid worlds, crawler, planners and learners (the compiled part of mdplab)";
  mdplab::python::bindGridWorld(module);
  mdplab::python::bindCrawler(module);
  mdplab::python::bindPlanning(module);
  mdplab::python::bindTabular(module);
  mdplab::python::bindTabularEnv(module);
  mdplab::python::bindVectorEnvs(module);
  mdplab::python::bindLearning(module);
}
