// The tabular environment's numbered view and its binding.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <stdexcept>
#include <string>

#include "bindings.hpp"
#include "mdplab/core/random.hpp"
#include "tabularEnvCore.hpp"

namespace mdplab::python {

TabularEnvCore::TabularEnvCore(std::shared_ptr<const planning::TabularMdp> model)
    : model_(std::move(model)), environment_(model_) {
  for (std::size_t a = 0; a < model_->actions(); ++a) names_.push_back(environment_.actionName(a));
}

TabularEnvCore::State TabularEnvCore::stateAt(int index) const {
  if (index < 0 || index >= stateCount())
    throw std::out_of_range("state index " + std::to_string(index) + " is outside [0, " +
                            std::to_string(stateCount()) + ")");
  return index;
}

const core::Action& TabularEnvCore::actionAt(int index) const {
  if (index < 0 || index >= actionCount())
    throw std::out_of_range("action " + std::to_string(index) + " is outside [0, " + std::to_string(actionCount()) +
                            ")");
  return names_[static_cast<std::size_t>(index)];
}

int TabularEnvCore::reset() {
  environment_.reset();
  return current();
}

Step TabularEnvCore::step(int action) {
  if (environment_.isTerminal()) throw std::logic_error("the episode has ended: call reset() before stepping again");
  (void)actionAt(action);
  core::GeneratorScope scope(generator_);
  const auto [next, reward] = environment_.step(static_cast<std::size_t>(action));
  return {next, reward, environment_.isTerminal()};
}

namespace {

// P[a, s, s'] and R[a, s, s'] as the other worlds give them: a state that
// does not offer an action repeats the row of the first one it offers, and
// a terminal state stays where it is, paying nothing. R holds each
// transition's reward where the model keeps them, else the pair's expected
// reward on every next state.
py::tuple modelArrays(const TabularEnvCore& world) {
  const planning::TabularMdp& model = *world.model();
  const int n = world.stateCount();
  const int actions = world.actionCount();
  auto [p, r] = zeroModel(actions, n);
  auto pv = p.mutable_unchecked<3>();
  auto rv = r.mutable_unchecked<3>();
  for (int s = 0; s < n; ++s) {
    const auto& legal = world.legalActions(s);
    for (int a = 0; a < actions; ++a) {
      if (legal.empty()) {
        pv(a, s, s) = 1.0;
        continue;
      }
      const auto taken = static_cast<std::size_t>(world.actionIndex(rowAction(legal, world.actionAt(a))));
      const planning::TabularMdp::Row row = model.row(static_cast<std::size_t>(s), taken);
      const double* rewards = model.transitionRewards(taken);
      for (planning::TabularOffset k = row.begin; k < row.end; ++k) {
        const int next = model.columns(taken)[k];
        pv(a, s, next) += model.probabilities(taken)[k];
        rv(a, s, next) = rewards ? rewards[k] : model.reward(static_cast<std::size_t>(s), taken);
      }
    }
  }
  return py::make_tuple(p, r);
}

}  // namespace

void bindTabularEnv(py::module_& module) {
  py::class_<TabularEnvCore>(module, "TabularEnvCore", "A tabular model as an environment, by numbers")
      .def(py::init<std::shared_ptr<const planning::TabularMdp>>(), py::arg("model"))
      .def_property_readonly("actions", &TabularEnvCore::actions)
      .def_property_readonly("state_count", &TabularEnvCore::stateCount)
      .def_property_readonly("action_count", &TabularEnvCore::actionCount)
      .def("seed", &TabularEnvCore::seed, py::arg("seed"))
      .def("reset", &TabularEnvCore::reset)
      .def("step",
           [](TabularEnvCore& world, int action) {
             const Step step = world.step(action);
             return py::make_tuple(step.state, step.reward, step.terminal);
           },
           py::arg("action"))
      .def_property_readonly("current", &TabularEnvCore::current)
      .def("action_masks", &actionMasks<TabularEnvCore>)
      .def("model", &modelArrays);
}

}  // namespace mdplab::python
