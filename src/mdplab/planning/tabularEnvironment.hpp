#pragma once
// A tabular model as an environment for learners: the current state, the
// actions it offers (named by their numbers, "0", "1", ...), and steps that
// sample the action's row with one uniform draw from the environment's
// generator (the process-wide one unless its owner gives another). A step pays the transition's own reward where the
// model keeps them, else the pair's expected reward.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "mdplab/core/environment.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

// A state of a tabular model: its number.
using TabularState = std::int32_t;

class TabularEnvironment final : public core::Environment<TabularState> {
 public:
  // generator: what every step draws from; it must outlive the environment.
  explicit TabularEnvironment(std::shared_ptr<const TabularMdp> model,
                              core::MersenneTwister& generator = core::generator());

  TabularState getCurrentState() const override { return state_; }
  const core::ActionList& getPossibleActions(const TabularState& s) const override {
    return offered_[listOf_[static_cast<std::size_t>(s)]];
  }
  // Throws std::invalid_argument for an action the current state does not offer.
  std::pair<TabularState, core::Number> doAction(const core::Action& action) override;
  void reset() override { state_ = static_cast<TabularState>(model_->start()); }
  // Puts the environment in state s (a copy taking over another's place); s must be a state of the model.
  void setCurrentState(TabularState s) { state_ = s; }

  // The same step by the action's number.
  std::pair<TabularState, double> step(std::size_t action);
  // The name of action a, and the number of a name ("2" -> 2).
  const core::Action& actionName(std::size_t a) const { return names_[a]; }
  std::size_t actionNumber(const core::Action& name) const;
  const TabularMdp& model() const { return *model_; }

 private:
  std::shared_ptr<const TabularMdp> model_;
  TabularState state_ = 0;
  core::ActionList names_;
  // The distinct lists of offered actions, and each state's.
  std::vector<core::ActionList> offered_;
  std::vector<std::uint32_t> listOf_;
  core::MersenneTwister* generator_;
};

}  // namespace mdplab::planning
