// The tabular environment's numbered view and its binding.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "bindings.hpp"
#include "episode.hpp"
#include "worldBinding.hpp"
#include "tabularEnvCore.hpp"

namespace mdplab::python {

TabularEnvCore::TabularEnvCore(std::shared_ptr<const planning::TabularMdp> model)
    : model_(std::move(model)), environment_(model_, generator_) {
  for (std::size_t a = 0; a < model_->actions(); ++a) names_.push_back(environment_.actionName(a));
  offered_.assign(model_->states() * model_->actions(), 0);
  for (int s = 0; s < stateCount(); ++s)
    for (const core::Action& action : legalActions(s))
      offered_[static_cast<std::size_t>(s * actionCount() + actionIndex(action))] = 1;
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
  agents::checkedAction(action, actionCount());
  if (environment_.isTerminal()) throw std::logic_error("the episode has ended: call reset() before stepping again");
  if (!offers(current(), action)) {
    if (refuseIllegal_)
      throw std::invalid_argument("action " + std::to_string(action) + " is not offered in state " +
                                  std::to_string(current()));
    return {current(), 0.0, false};
  }
  const auto [next, reward] = environment_.step(static_cast<std::size_t>(action));
  return {next, reward, environment_.isTerminal()};
}

std::string TabularEnvCore::saveState() const { return savedState(current(), generator_); }

void TabularEnvCore::restoreState(const std::string& saved) {
  const auto [state, generator] = readSavedState(saved, stateCount());
  environment_.setCurrentState(state);
  generator_ = generator;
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
      model.forEachOutcome(static_cast<std::size_t>(s), taken, [&](std::size_t to, double probability, double reward) {
        const auto next = static_cast<py::ssize_t>(to);
        pv(a, s, next) += probability;
        rv(a, s, next) = reward;
      });
    }
  }
  return py::make_tuple(p, r);
}

// The same model as compressed rows per action, read from the model's own
// rows. An action a state does not offer stays there paying 0, as step does,
// unless illegal actions are refused: then it repeats the row of the first
// offered action. A terminal state stays where it is, paying nothing.
py::list sparseModel(const TabularEnvCore& world, SparseModel::Part part) {
  const planning::TabularMdp& model = *world.model();
  const int n = world.stateCount();
  const int actions = world.actionCount();
  std::size_t widest = 1;  // the longest row of any action, or the one entry of a stay
  for (int a = 0; a < actions; ++a)
    for (int s = 0; s < n; ++s)
      widest = std::max(widest, model.outcomeCount(static_cast<std::size_t>(s), static_cast<std::size_t>(a)));
  SparseModel rows(actions, n, widest, part);
  for (int s = 0; s < n; ++s) {
    const bool ends = world.legalActions(s).empty();
    int first = -1;
    for (int a = 0; a < actions && !ends; ++a) {
      if (!world.offers(s, a)) continue;
      if (first < 0) first = a;
      model.forEachOutcome(static_cast<std::size_t>(s), static_cast<std::size_t>(a),
                           [&](std::size_t next, double probability, double reward) {
                             rows.add(a, static_cast<int>(next), probability, reward);
                           });
    }
    for (int a = 0; a < actions; ++a) {
      if (ends) rows.add(a, s, 1.0, 0.0);
      else if (world.offers(s, a)) continue;
      else if (world.refusesIllegalActions()) rows.repeatRow(first, a);
      else rows.add(a, s, 1.0, 0.0);
    }
    rows.endState();
  }
  return std::move(rows).toPython();
}

}  // namespace

void bindTabularEnv(py::module_& module) {
  py::class_<TabularEnvCore> type(module, "TabularEnvCore", "A tabular model as an environment, by numbers");
  type
      .def(py::init<std::shared_ptr<const planning::TabularMdp>>(), py::arg("model"))
      .def_property_readonly("actions", &TabularEnvCore::actions)
      .def("seed", &TabularEnvCore::seed, py::arg("seed"))
      .def("restore_state", &TabularEnvCore::restoreState, py::arg("saved"));
  bindNumberedWorld(type, &modelArrays, &sparseModel);
  bindEpisode<TabularEnvCore>(module, type, "TabularEpisode");
}

}  // namespace mdplab::python
