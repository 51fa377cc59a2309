#pragma once
// A tabular model seen as the Python environments see a world: states and
// actions by number, a generator of its own that every step draws from, and
// the C++ environment (planning::TabularEnvironment) doing the steps.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "indexedWorld.hpp"
#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/planning/tabularEnvironment.hpp"

namespace mdplab::python {

class TabularEnvCore {
 public:
  using State = planning::TabularState;

  explicit TabularEnvCore(std::shared_ptr<const planning::TabularMdp> model);
  TabularEnvCore(const TabularEnvCore&) = delete;
  TabularEnvCore& operator=(const TabularEnvCore&) = delete;

  // "0", "1", ...: the actions named by their numbers.
  const core::ActionList& actions() const { return names_; }
  int stateCount() const { return static_cast<int>(model_->states()); }
  int actionCount() const { return static_cast<int>(model_->actions()); }
  int indexOf(State state) const { return state; }
  // Throws std::out_of_range outside the model.
  State stateAt(int index) const;
  const core::ActionList& legalActions(State state) const { return environment_.getPossibleActions(state); }
  const core::Action& actionAt(int index) const;
  int actionIndex(const core::Action& action) const {
    return static_cast<int>(environment_.actionNumber(action));
  }

  void seed(std::uint32_t seed) { generator_.seed(seed); }
  // Back to the start state; returns it.
  int reset();
  // One step from the current state, drawn from this world's generator. An
  // action the state does not offer draws nothing, stays where it is and
  // pays 0, or throws std::invalid_argument when illegal actions are refused.
  Step step(int action);
  int current() const { return environment_.getCurrentState(); }
  bool refusesIllegalActions() const { return refuseIllegal_; }
  void refuseIllegalActions(bool refuse) { refuseIllegal_ = refuse; }
  bool offers(int state, int action) const { return offered_[static_cast<std::size_t>(state * actionCount() + action)]; }

  // The current state and the generator's words as text; and back.
  std::string saveState() const;
  void restoreState(const std::string& saved);

  const std::shared_ptr<const planning::TabularMdp>& model() const { return model_; }
  core::MersenneTwister& generator() { return generator_; }

 private:
  std::shared_ptr<const planning::TabularMdp> model_;
  core::MersenneTwister generator_;  // before the environment, which draws from it
  planning::TabularEnvironment environment_;
  core::ActionList names_;
  std::vector<std::uint8_t> offered_;  // per state and action
  bool refuseIllegal_ = false;
};

}  // namespace mdplab::python
