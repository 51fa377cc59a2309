// The crawler's numbered view and its binding: steps and the model as arrays.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bindings.hpp"
#include "crawlerCore.hpp"

namespace mdplab::python {

using crawler::State;

CrawlerCore::CrawlerCore()
    : robot_(std::make_unique<crawler::CrawlingRobot>()),
      environment_(std::make_unique<crawler::CrawlingRobotEnvironment>(*robot_)) {}

const core::ActionList& CrawlerCore::actions() {
  static const core::ActionList names{crawler::armDown, crawler::armUp, crawler::handDown, crawler::handUp};
  return names;
}

int CrawlerCore::indexOf(const State& state) const {
  if (state.arm < 0 || state.arm >= arms || state.hand < 0 || state.hand >= hands)
    throw std::out_of_range("not a state of the crawler: " + state.toString());
  return state.arm * hands + state.hand;
}

State CrawlerCore::stateAt(int index) const {
  if (index < 0 || index >= stateCount())
    throw std::out_of_range("state index " + std::to_string(index) + " is outside [0, " +
                            std::to_string(stateCount()) + ")");
  return State{index / hands, index % hands};
}

const core::Action& CrawlerCore::actionAt(int index) const {
  if (index < 0 || index >= actionCount())
    throw std::out_of_range("action " + std::to_string(index) + " is outside [0, " + std::to_string(actionCount()) +
                            ")");
  return actions()[static_cast<std::size_t>(index)];
}

int CrawlerCore::actionIndex(const core::Action& action) const {
  const auto found = std::find(actions().begin(), actions().end(), action);
  if (found == actions().end()) throw std::invalid_argument("not an action of the crawler: " + action);
  return static_cast<int>(found - actions().begin());
}

int CrawlerCore::reset() {
  environment_->reset();
  return current();
}

Step CrawlerCore::step(int action) {
  const core::Action& name = actionAt(action);
  const State from = environment_->getCurrentState();
  const auto& legal = legalActions(from);
  if (!offers(legal, name))
    throw std::invalid_argument("action " + std::to_string(action) + " (" + name + ") is not offered in state " +
                                from.toString());
  const auto [next, reward] = environment_->doAction(name);
  return {indexOf(next), reward.value(), false};
}

namespace {

namespace py = pybind11;

// P[a, s, s'] and R[a, s, s'] of the joints' moves, each measured on a robot
// of its own set to the state's pose; an action a state does not offer
// repeats the row of the first one it does offer.
py::tuple modelArrays(const CrawlerCore& world) {
  const int n = world.stateCount();
  const int actions = world.actionCount();
  auto [p, r] = zeroModel(actions, n);
  auto pv = p.mutable_unchecked<3>();
  auto rv = r.mutable_unchecked<3>();
  crawler::CrawlingRobot robot;
  crawler::CrawlingRobotEnvironment scratch(robot);
  const auto& arm = world.environment().armBuckets;
  const auto& hand = world.environment().handBuckets;
  for (int s = 0; s < n; ++s) {
    const State state = world.stateAt(s);
    const auto& legal = world.legalActions(state);
    for (int a = 0; a < actions; ++a) {
      const core::Action& taken = rowAction(legal, world.actionAt(a));
      robot.setAngles(arm[static_cast<std::size_t>(state.arm)], hand[static_cast<std::size_t>(state.hand)]);
      scratch.state = state;
      const auto [next, reward] = scratch.doAction(taken);
      const int t = world.indexOf(next);
      pv(a, s, t) = 1.0;
      rv(a, s, t) = reward.value();
    }
  }
  return py::make_tuple(p, r);
}

}  // namespace

void bindCrawler(py::module_& module) {
  py::class_<CrawlerCore>(module, "CrawlerCore", "The crawling robot by numbers: state index arm * 13 + hand")
      .def(py::init<>())
      .def_property_readonly_static("actions", [](py::object) { return CrawlerCore::actions(); })
      .def_property_readonly("state_count", &CrawlerCore::stateCount)
      .def_property_readonly("action_count", &CrawlerCore::actionCount)
      .def("reset", &CrawlerCore::reset)
      .def("step",
           [](CrawlerCore& world, int action) {
             const Step step = world.step(action);
             return py::make_tuple(step.state, step.reward, step.terminal);
           },
           py::arg("action"))
      .def_property_readonly("current", &CrawlerCore::current)
      .def_property_readonly("position", &CrawlerCore::position)
      .def("state_of",
           [](const CrawlerCore& world, int index) {
             const State state = world.stateAt(index);
             return py::make_tuple(state.arm, state.hand);
           },
           py::arg("index"))
      .def("index_of", [](const CrawlerCore& world, int arm, int hand) { return world.indexOf(State{arm, hand}); },
           py::arg("arm"), py::arg("hand"))
      .def("action_masks", &actionMasks<CrawlerCore>)
      .def("model", &modelArrays);
}

}  // namespace mdplab::python
