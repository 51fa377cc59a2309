#pragma once
// The crawling robot seen by numbers, as the Python environment sees it:
// state index arm * 13 + hand, actions numbered as actions() lists them.
// Its steps draw nothing. Each move's shift of the body is worked out once
// on a robot without a canvas; a step adds it to the body's x, as the robot
// itself adds it, so that the state (pose and x) is two numbers a copy can
// take over.
#include <array>
#include <memory>
#include <utility>

#include "indexedWorld.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/crawler/crawler.hpp"

namespace mdplab::python {

class CrawlerCore {
 public:
  using State = crawler::State;
  static constexpr int arms = crawler::CrawlingRobotEnvironment::nArmStates;
  static constexpr int hands = crawler::CrawlingRobotEnvironment::nHandStates;

  CrawlerCore();
  CrawlerCore(const CrawlerCore&) = delete;
  CrawlerCore& operator=(const CrawlerCore&) = delete;

  // arm-down, arm-up, hand-down, hand-up: the environment's own order.
  static const core::ActionList& actions();

  int stateCount() const { return arms * hands; }
  int actionCount() const { return static_cast<int>(actions().size()); }
  int indexOf(const State& state) const;
  State stateAt(int index) const;
  const core::ActionList& legalActions(const State& state) const { return environment_->getPossibleActions(state); }
  const core::Action& actionAt(int index) const;
  int actionIndex(const core::Action& action) const;

  // The start pose; the body stays where it stands, as the program's reset does.
  int reset();
  // One move; the reward is how far the body's x moved. An action the pose
  // does not offer leaves the robot as it is and pays 0, or throws
  // std::invalid_argument when illegal actions are refused.
  Step step(int action);
  int current() const { return current_; }
  // The body's x, the position the window shows.
  double position() const { return x_; }
  const crawler::CrawlingRobotEnvironment& environment() const { return *environment_; }
  bool refusesIllegalActions() const { return refuseIllegal_; }
  void refuseIllegalActions(bool refuse) { refuseIllegal_ = refuse; }

  // The next state of an action (-1: not offered) and the body's shift it makes.
  int nextOf(int state, int action) const { return next_[static_cast<std::size_t>(state * kActions + action)]; }
  double shiftOf(int state, int action) const { return shift_[static_cast<std::size_t>(state * kActions + action)]; }
  bool offers(int state, int action) const { return nextOf(state, action) >= 0; }

  // The move of `action` (in range) from `state` with the body at x: x
  // becomes the new x, the reward is their difference, as the robot adds
  // them. An action the pose does not offer leaves both and pays 0.
  Step move(int state, int action, double& x) const {
    const auto slot = static_cast<std::size_t>(state * kActions + action);
    const int next = next_[slot];
    if (next < 0) return {state, 0.0, false};
    const double after = x + shift_[slot];
    const double reward = after - x;
    x = after;
    return {next, reward, false};
  }
  int startState() const { return indexOf(State{arms / 2, hands / 2}); }

  // The crawler as an episode loop meets an environment
  // (agents::EpisodeEnvironment): states and actions by value, each step
  // the numbered one.
  State getCurrentState() const { return environment_->getCurrentState(); }
  const core::ActionList& getPossibleActions(const State& state) const { return legalActions(state); }
  std::pair<State, double> doAction(core::ActionRef action) {
    const Step outcome = step(actionIndex(*action));
    return {stateAt(outcome.state), outcome.reward};
  }

  // (current state, body's x), and back.
  std::pair<int, double> saveState() const { return {current_, x_}; }
  void restoreState(int current, double x);

 private:
  static constexpr int kActions = 4;
  std::unique_ptr<crawler::CrawlingRobot> robot_;
  std::unique_ptr<crawler::CrawlingRobotEnvironment> environment_;
  // Per state and action: the next state (-1: not offered) and the body's shift.
  std::array<int, arms * hands * kActions> next_{};
  std::array<double, arms * hands * kActions> shift_{};
  int current_;
  double x_;
  bool refuseIllegal_ = false;
};

}  // namespace mdplab::python
