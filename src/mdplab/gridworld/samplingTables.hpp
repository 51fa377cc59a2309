#pragma once
// SamplingTables: a Tilescape's transition rule and rewards worked out
// once for every state and action into flat arrays, so that sampling a step
// is a walk over at most three outcomes. Built from the MDP's own
// transitionsInto and getReward, it holds their very numbers.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "mdplab/gridworld/tilescape.hpp"

namespace tilescape {

class SamplingTables {
 public:
  explicit SamplingTables(TilescapePtr mdp);

  // True while it answers for this MDP: the same object, with the noise and
  // living reward it was compiled with (both may be set at any time).
  bool compiles(const Tilescape& mdp) const {
    return &mdp == source_.get() && sameBits(mdp.noise, noise_) && sameBits(mdp.livingReward, livingReward_);
  }

  // A state's place in the tables: 0 for the terminal state, then the cells
  // column by column. Throws std::out_of_range for a cell off the grid.
  std::size_t indexOf(const State& state) const {
    if (state.terminal) return 0;
    if (state.x < 0 || state.x >= width_ || state.y < 0 || state.y >= height_) [[unlikely]]
      throwOffGrid(state, source_->grid());
    return 1 + static_cast<std::size_t>(state.x) * static_cast<std::size_t>(height_) +
           static_cast<std::size_t>(state.y);
  }

  const ActionList& actionsAt(std::size_t index) const { return *places_[index].actions; }

  // One sampled step from `from` by `action` with the draw r in [0, 1):
  // the outcomes in the MDP's order, walked with a running sum, exactly as
  // the environment samples. Throws as sampling the MDP itself would.
  std::pair<State, Number> sample(const State& from, const Action& action, double r) const;

 private:
  struct Outcome {
    State next;
    double probability = 0.0;
  };
  struct Move {
    std::array<Outcome, 3> outcomes{};
    std::size_t count = 0;
  };
  // Per state: its legal actions, its reward (it depends on the state
  // alone), and the outcomes of each legal action in the legal order.
  struct Place {
    const ActionList* actions = nullptr;
    Number reward;
    std::array<Move, 4> moves{};
  };

  static bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }

  TilescapePtr source_;
  double noise_;
  double livingReward_;
  int width_;
  int height_;
  std::vector<Place> places_;
};

}  // namespace tilescape
