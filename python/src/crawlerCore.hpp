#pragma once
// The crawling robot seen by numbers, as the Python environment sees it:
// state index arm * 13 + hand, actions numbered as actions() lists them.
// Its steps draw nothing; a robot without a canvas computes without a window.
#include <memory>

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
  Step step(int action);
  int current() const { return indexOf(environment_->getCurrentState()); }
  // The body's x, the position the window shows.
  double position() const { return robot_->getRobotPosition().first; }
  const crawler::CrawlingRobotEnvironment& environment() const { return *environment_; }

 private:
  std::unique_ptr<crawler::CrawlingRobot> robot_;
  std::unique_ptr<crawler::CrawlingRobotEnvironment> environment_;
};

}  // namespace mdplab::python
