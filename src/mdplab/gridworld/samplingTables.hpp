#pragma once
// SamplingTables: a Tilescape's transition rule and rewards worked out
// once for every state and action into flat arrays, so that sampling a step
// is a walk over at most three outcomes. Built from the MDP's own
// transitionsInto and getReward, it holds their very numbers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "mdplab/core/sameText.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"

namespace mdplab::gridworld {

class SamplingTables {
 public:
  explicit SamplingTables(TilescapePtr mdp);

  // True while it answers for this MDP: the same object, its noise and
  // living reward not set since it was compiled (both may be set at any
  // time).
  bool compiles(const Tilescape& mdp) const {
    return &mdp == source_.get() && mdp.settingsChanged() == settingsChanged_;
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
    return walk(place, placeByName(*place.actions, action), r);
  }
  // The same with the action by its place: a place in the state's own legal
  // list needs no search by name.
  std::pair<State, Number> sample(const State& from, ActionRef action, double r) const {
    const Place& place = places_[indexOf(from)];
    const std::size_t k = action.placeIn(*place.actions) ? action.place() : placeByName(*place.actions, *action);
    return walk(place, k, r);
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

  std::pair<State, Number> walk(const Place& place, std::size_t k, double r) const {
    const Move& move = place.moves[k];
    for (std::size_t i = 0; i < move.sound; ++i)
      if (r < move.outcomes[i].reach) return {move.outcomes[i].next, place.reward};
    throwSampleFailure(move);
  }

  // The place of the action in legal by its text; throws "Illegal action!" for none.
  static std::size_t placeByName(const ActionList& legal, const Action& action) {
    for (std::size_t k = 0; k < legal.size(); ++k)
      if (core::sameText(legal[k], action)) return k;
    throwIllegalAction();
  }
  [[noreturn]] static void throwIllegalAction();
  // Why a walk over the move found no outcome: its sums passed one, or fell short of it.
  [[noreturn]] static void throwSampleFailure(const Move& move);

  TilescapePtr source_;
  std::uint64_t settingsChanged_;
  int width_;
  int height_;
  std::vector<Place> places_;
};

}  // namespace mdplab::gridworld
