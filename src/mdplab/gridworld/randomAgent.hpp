#pragma once
// The random agent: any offered action, uniformly.
#include <utility>

#include "mdplab/core/random.hpp"
#include "mdplab/gridworld/display.hpp"
#include "mdplab/gridworld/tilescape.hpp"

namespace mdplab::gridworld {

// Chooses uniformly among the offered actions; values 0, policy "random".
class RandomAgent final : public ValueAgent {
 public:
  explicit RandomAgent(TilescapePtr tilescape) : tilescape_(std::move(tilescape)) {}

  MaybeAction getAction(const State& state) override {
    return core::randomChoice(tilescape_->getPossibleActions(state));
  }
  double getValue(const State&) override { return 0.0; }
  double getQValue(const State&, const Action&) override { return 0.0; }
  MaybeAction getPolicy(const State&) override { return "random"; }
  void update(const State&, const Action&, const State&, double) {}

 private:
  TilescapePtr tilescape_;
};

}  // namespace mdplab::gridworld
