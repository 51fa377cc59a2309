#pragma once
// SamplingTables: a Tilescape's transition rule worked out once per shape of
// cell (which steps are blocked) and move into running sums, so that
// sampling a step is a walk over at most three outcomes. The tables are the
// same size for every board: the MDP's byte per cell says which to walk.
// Built from the MDP's own transition rule and rewards, they hold their very
// numbers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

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

  // A state's place: 0 for the terminal state, then the cells column by
  // column. Throws std::out_of_range for a cell off the grid.
  std::size_t indexOf(const State& state) const {
    if (state.terminal) return 0;
    const int height = source_->grid().height;
    if (state.x < 0 || state.x >= source_->grid().width || state.y < 0 || state.y >= height) [[unlikely]]
      throwOffGrid(state, source_->grid());
    return 1 + static_cast<std::size_t>(state.x) * static_cast<std::size_t>(height) +
           static_cast<std::size_t>(state.y);
  }

  // The legal actions of the state at that place.
  const ActionList& actionsAt(std::size_t index) const;

  // One sampled step from `from` by `action` with the draw r in [0, 1):
  // the outcomes in the MDP's order, walked with a running sum, exactly as
  // the environment samples. Throws as sampling the MDP itself would.
  // Inline: the environment's every step runs it.
  std::pair<State, Number> sample(const State& from, const Action& action, double r) const {
    const ActionList& legal = source_->getPossibleActions(from);
    return walk(from, placeByName(legal, action), r);
  }
  // The same with the action by its place: a place in the state's own legal
  // list needs no search by name.
  std::pair<State, Number> sample(const State& from, ActionRef action, double r) const {
    const ActionList& legal = source_->getPossibleActions(from);
    const std::size_t k = action.placeIn(legal) ? action.place() : placeByName(legal, *action);
    return walk(from, k, r);
  }

 private:
  // An outcome as a step (kStay: the cell itself, kLeave: the terminal
  // state) and the running sum of the probabilities up to it, added in the
  // MDP's order as the walk would add them.
  static constexpr std::uint8_t kStay = 4;
  static constexpr std::uint8_t kLeave = 5;
  struct Outcome {
    double reach = 0.0;
    std::uint8_t step = kStay;
  };
  struct Move {
    std::array<Outcome, 3> outcomes{};
    std::uint8_t count = 0;
    // The outcomes before the first whose running sum passes one: a walk
    // that gets beyond them fails.
    std::uint8_t sound = 0;
  };

  // The move of a cell of that shape, by the action's place in its legal list.
  const Move& moveOf(std::uint8_t shape, std::size_t k) const {
    return (shape & Tilescape::kExitShape) ? exitMove_ : moves_[(shape & 0xf) * 4 + k];
  }

  // Legal actions were checked (a place k in the state's list): the state
  // is a cell.
  std::pair<State, Number> walk(const State& from, std::size_t k, double r) const {
    const Move& move = moveOf(source_->shapeOf(from), k);
    for (std::size_t i = 0; i < move.sound; ++i) {
      const Outcome& outcome = move.outcomes[i];
      if (r < outcome.reach) return {nextOf(from, outcome.step), rewardOf(from)};
    }
    throwSampleFailure(move);
  }

  static State nextOf(const State& from, std::uint8_t step) {
    switch (step) {
      case North: return State::cell(from.x, from.y + 1);
      case West: return State::cell(from.x - 1, from.y);
      case South: return State::cell(from.x, from.y - 1);
      case East: return State::cell(from.x + 1, from.y);
      case kStay: return from;
      default: return TERMINAL_STATE;
    }
  }

  Number rewardOf(const State& from) const {
    return source_->rewardOf(source_->grid()[from.x].unchecked(static_cast<std::size_t>(from.y)));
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

  static Move compiledMove(const std::array<std::pair<std::uint8_t, double>, 3>& items, std::size_t count);

  TilescapePtr source_;
  std::uint64_t settingsChanged_;
  // By blocked steps (the shape's low four bits), then by move.
  std::array<Move, 16 * 4> moves_{};
  Move exitMove_{};
};

}  // namespace mdplab::gridworld
