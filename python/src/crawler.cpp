// The crawler's numbered view and its binding: steps and the model as arrays.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bindings.hpp"
#include "episode.hpp"
#include "worldBinding.hpp"
#include "crawlerCore.hpp"

namespace mdplab::python {

using crawler::State;

// The robot is made before the environment, which is bound to it; the member order in the header
// keeps it so. The constructor then fills the step tables once for every state and action. Each
// slot starts at -1 and keeps it when the pose does not offer the action.
CrawlerCore::CrawlerCore()
    : robot_(std::make_unique<crawler::CrawlingRobot>()),
      environment_(std::make_unique<crawler::CrawlingRobotEnvironment>(*robot_)) {
  environment_->reset();
  current_ = indexOf(environment_->getCurrentState());
  // The body's x is read once here, and every later step adds a table shift to it. The robot
  // itself is never moved again by steps.
  x_ = robot_->getRobotPosition().first;
  const auto& arm = environment_->armBuckets;
  const auto& hand = environment_->handBuckets;
  for (int s = 0; s < stateCount(); ++s) {
    const State from = stateAt(s);
    for (int a = 0; a < kActions; ++a) {
      // The same slot layout, state * kActions + action, is read by nextOf, shiftOf and move.
      const auto slot = static_cast<std::size_t>(s * kActions + a);
      next_[slot] = -1;
      State to = from;
      const core::Action& name = actionAt(a);
      if (!python::offers(legalActions(from), name)) continue;
      // Each action moves one joint by one bucket. Since the list has exactly four names, the
      // final else can only be hand-up.
      if (name == crawler::armDown) --to.arm;
      else if (name == crawler::armUp) ++to.arm;
      else if (name == crawler::handDown) --to.hand;
      else ++to.hand;
      next_[slot] = indexOf(to);
      // The shift depends only on the two poses' bucket angles, so it is measured here once
      // instead of on every step.
      shift_[slot] = robot_->displacement(arm[static_cast<std::size_t>(from.arm)], hand[static_cast<std::size_t>(from.hand)],
                                          arm[static_cast<std::size_t>(to.arm)], hand[static_cast<std::size_t>(to.hand)]);
    }
  }
}

const core::ActionList& CrawlerCore::actions() {
  static const core::ActionList names{crawler::armDown, crawler::armUp, crawler::handDown, crawler::handUp};
  return names;
}

// Example, with the 13 hand states the class comment gives: arm 2 and hand 5 give 2 * 13 + 5 = 31,
// and stateAt(31) gives back 31 / 13 = 2 and 31 % 13 = 5.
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
  // A linear search over the four names; any other name throws std::invalid_argument.
  const auto found = std::find(actions().begin(), actions().end(), action);
  if (found == actions().end()) throw std::invalid_argument("not an action of the crawler: " + action);
  return static_cast<int>(found - actions().begin());
}

// Only the pose is reset, by taking it from the environment; x_ is left as it is.
int CrawlerCore::reset() {
  environment_->reset();
  current_ = indexOf(environment_->getCurrentState());
  return current_;
}

Step CrawlerCore::step(int action) {
  // The range check comes first because nextOf and move index the tables without checking. An
  // action that is not offered only throws when refusal is on; otherwise move keeps the state and
  // pays 0.
  agents::checkedAction(action, actionCount());
  if (refuseIllegal_ && nextOf(current_, action) < 0)
    throw std::invalid_argument("action " + std::to_string(action) + " (" + actionAt(action) +
                                ") is not offered in state " + stateAt(current_).toString());
  // move writes the new x into x_ through its reference.
  const Step outcome = move(current_, action, x_);
  current_ = outcome.state;
  // The environment's state is kept in step with current_, so getCurrentState and its legal
  // actions agree with the numbered view.
  environment_->state = stateAt(current_);
  return outcome;
}

// stateAt throws for an index out of range before anything is assigned, so a failed restore leaves
// the world unchanged.
void CrawlerCore::restoreState(int current, double x) {
  environment_->state = stateAt(current);
  current_ = current;
  x_ = x;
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
  // A scratch robot and environment are used, so the world's own robot, pose and x are left
  // untouched.
  crawler::CrawlingRobot robot;
  crawler::CrawlingRobotEnvironment scratch(robot);
  const auto& arm = world.environment().armBuckets;
  const auto& hand = world.environment().handBuckets;
  for (int s = 0; s < n; ++s) {
    const State state = world.stateAt(s);
    const auto& legal = world.legalActions(state);
    for (int a = 0; a < actions; ++a) {
      const core::Action& taken = rowAction(legal, world.actionAt(a));
      // The pose is set again before every action, because the previous doAction moved the scratch
      // robot.
      robot.setAngles(arm[static_cast<std::size_t>(state.arm)], hand[static_cast<std::size_t>(state.hand)]);
      scratch.state = state;
      const auto [next, reward] = scratch.doAction(taken);
      const int t = world.indexOf(next);
      // Each move is deterministic, so one next state gets probability 1.
      pv(a, s, t) = 1.0;
      rv(a, s, t) = reward.value();
    }
  }
  return py::make_tuple(p, r);
}

// The same model as compressed rows per action, from the step tables: each
// move pays the body's shift. An action the pose does not offer stays there
// paying 0, as step does, unless illegal actions are refused: then it
// repeats the row of the first offered action.
py::list sparseModel(const CrawlerCore& world, SparseModel::Part part) {
  const int n = world.stateCount();
  const int actions = world.actionCount();
  SparseModel model(actions, n, 1, part);
  for (int s = 0; s < n; ++s) {
    int first = -1;
    // The first pass records the first offered action. The second pass needs it before it can
    // repeat that action's row for the actions not offered.
    for (int a = 0; a < actions; ++a) {
      if (world.nextOf(s, a) < 0) continue;
      if (first < 0) first = a;
      model.add(a, world.nextOf(s, a), 1.0, world.shiftOf(s, a));
    }
    for (int a = 0; a < actions; ++a) {
      if (world.nextOf(s, a) >= 0) continue;
      if (world.refusesIllegalActions()) model.repeatRow(first, a);
      else model.add(a, s, 1.0, 0.0);
    }
    // This closes the state's rows in every action before the next state begins.
    model.endState();
  }
  return std::move(model).toPython();
}

}  // namespace

void bindCrawler(py::module_& module) {
  py::class_<CrawlerCore> type(module, "CrawlerCore", "The crawling robot by numbers: state index arm * 13 + hand");
  type
      .def(py::init<>())
      .def_property_readonly_static("actions", [](py::object) { return CrawlerCore::actions(); })
      .def_property_readonly("position", &CrawlerCore::position)
      .def("restore_state", &CrawlerCore::restoreState, py::arg("current"), py::arg("x"))
      .def("state_of",
           [](const CrawlerCore& world, int index) {
             const State state = world.stateAt(index);
             return py::make_tuple(state.arm, state.hand);
           },
           py::arg("index"))
      .def("index_of", [](const CrawlerCore& world, int arm, int hand) { return world.indexOf(State{arm, hand}); },
           py::arg("arm"), py::arg("hand"));
  // This adds the numbered-world methods shared with the other worlds, with these two model
  // builders.
  bindNumberedWorld(type, &modelArrays, &sparseModel);
  bindEpisode<CrawlerCore>(module, type, "CrawlerEpisode");
  // The robot environment itself walked through the given actions from its
  // start pose: (states, rewards, xs), for tests to hold the numbered view to.
  module.def("crawler_robot_walk", [](const std::vector<int>& actions) {
    // The walk uses a robot of its own, independent of any CrawlerCore.
    crawler::CrawlingRobot robot;
    crawler::CrawlingRobotEnvironment environment(robot);
    environment.reset();
    std::vector<int> states;
    std::vector<double> rewards, xs;
    for (const int a : actions) {
      const auto [next, reward] = environment.doAction(CrawlerCore::actions().at(static_cast<std::size_t>(a)));
      // This is the indexOf formula written out, so the walk does not go through CrawlerCore's own
      // indexing.
      states.push_back(next.arm * CrawlerCore::hands + next.hand);
      rewards.push_back(reward.value());
      // The robot's position is recorded after each action, for comparison with the numbered
      // view's position.
      xs.push_back(robot.getRobotPosition().first);
    }
    return py::make_tuple(states, rewards, xs);
  }, py::arg("actions"));
}

}  // namespace mdplab::python
