#pragma once
// A model known only by drawing from it: from a state and an action, a
// next state, the reward paid on the way and whether the episode ends
// there. Search that plans by sampling (mcts.hpp) asks nothing more, so
// any simulator can stand behind it; TabularGenerativeModel draws from a
// tabular model's rows.
#include <cstddef>
#include <vector>

#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

// One draw of a model.
struct Transition {
  std::size_t next = 0;
  double reward = 0.0;
  bool terminal = false;  // the episode ends in `next`
};

// The outcome of action a in state s that u, uniform in [0, 1), picks by
// the row's probabilities, from any rows with forEachOutcome (terminal
// left false): the last one with weight should rounding leave u above
// their total, s itself where the row has none.
template <class Rows>
Transition drawOutcome(const Rows& rows, std::size_t s, std::size_t a, double u) {
  double cumulative = 0.0;
  Transition drawn{.next = s};
  rows.forEachOutcome(s, a, [&](std::size_t next, double p, double reward) {
    if (p <= 0.0) return true;
    drawn.next = next;
    drawn.reward = reward;
    cumulative += p;
    return !(u < cumulative);
  });
  return drawn;
}

class GenerativeModel {
 public:
  virtual ~GenerativeModel() = default;
  // Actions are numbered 0..actions()-1.
  virtual std::size_t actions() const = 0;
  // The actions state s offers, in increasing order (none: s ends the episode).
  virtual void legalActions(std::size_t s, std::vector<std::size_t>& out) const = 0;
  // A draw of the outcome of action a in state s, s offering a.
  virtual Transition sample(std::size_t s, std::size_t a, core::MersenneTwister& generator) const = 0;
};

// Draws from a tabular model's rows by their probabilities; a next state
// that offers no action ends the episode. Views the model: it must outlive
// the adapter.
class TabularGenerativeModel final : public GenerativeModel {
 public:
  explicit TabularGenerativeModel(const TabularMdp& model) : model_(model) {}
  std::size_t actions() const override { return model_.actions(); }
  void legalActions(std::size_t s, std::vector<std::size_t>& out) const override;
  Transition sample(std::size_t s, std::size_t a, core::MersenneTwister& generator) const override;

 private:
  const TabularMdp& model_;
};

}  // namespace mdplab::planning
