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

#include "mdplab/core/types.hpp"
#include "mdplab/gridworld/tilescape.hpp"

namespace mdplab::gridworld {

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
  // Inline: the environment's every step runs it.
  std::pair<State, Number> sample(const State& from, const Action& action, double r) const {
    const Place& place = places_[indexOf(from)];
    const ActionList& legal = *place.actions;
    // An action lent from this very list needs no search by name.
    std::size_t k = core::elementPlace(legal, action);
    if (k == legal.size()) [[unlikely]]
      k = placeByName(legal, action);
    const Move& move = place.moves[k];
    for (std::size_t i = 0; i < move.sound; ++i)
      if (r < move.outcomes[i].reach) return {move.outcomes[i].next, place.reward};
    throwSampleFailure(move);
  }

 private:
  // An outcome and the running sum of the probabilities up to it, added in
  // the MDP's order as the walk would add them.
  struct Outcome {
    State next;
    double reach = 0.0;
  };
  struct Move {
    std::array<Outcome, 3> outcomes{};
    std::size_t count = 0;
    // The outcomes before the first whose running sum passes one: a walk
    // that gets beyond them fails.
    std::size_t sound = 0;
  };
  // Per state: its legal actions, its reward (it depends on the state
  // alone), and the outcomes of each legal action in the legal order.
  struct Place {
    const ActionList* actions = nullptr;
    Number reward;
    std::array<Move, 4> moves{};
  };

  // The place of the action in legal by its text; throws "Illegal action!" for none.
  static std::size_t placeByName(const ActionList& legal, const Action& action);
  // Why a walk over the move found no outcome: its sums passed one, or fell short of it.
  [[noreturn]] static void throwSampleFailure(const Move& move);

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

}  // namespace mdplab::gridworld
