// _mdplab: the C++ side of the Python package mdplab. The Pythonic surface
// (environments with the usual reset/step calls, spaces) lives in mdplab/*.py.
#include "bindings.hpp"
#include "mdplab/agents/learningAgents.hpp"
#include "mdplab/agents/sarsaLambdaAgent.hpp"

PYBIND11_MODULE(_mdplab, module) {
  namespace py = pybind11;
  namespace agents = mdplab::agents;
  module.doc() = "MdpLab's grid worlds, crawler, planners and learners (the compiled part of mdplab)";
  mdplab::python::bindGridWorld(module);
  mdplab::python::bindCrawler(module);
  mdplab::python::bindPlanning(module);
  mdplab::python::bindTabular(module);
  mdplab::python::bindTabularEnv(module);
  mdplab::python::bindVectorEnvs(module);
  mdplab::python::bindLearning(module);
  mdplab::python::bindBandits(module);
  mdplab::python::bindRtdp(module);
  mdplab::python::bindMcts(module);
  // The learners' defaults and ranges as the C++ side holds them, for the
  // Python side's own defaults and checks.
  module.attr("DEFAULT_TRAINING_EPISODES") = agents::kDefaultTrainingEpisodes;
  module.attr("TRACE_DECAY_RANGE") = py::make_tuple(agents::kLeastTraceDecay, agents::kMostTraceDecay);
}
