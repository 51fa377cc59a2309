#pragma once
// SamplingTables: a Tilescape's steps sampled by state, walking the moves
// of its cells' shapes (ShapeMoves). The tables are the same size for every
// board: the MDP's byte per cell says which to walk. Built from the MDP's
// own transition rule and rewards, they hold their very numbers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "mdplab/core/sameText.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/gridworld/sampledMoves.hpp"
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
    return 1 + cellOf(state);
  }

  // The legal actions of the state at that place.
  const ActionList& actionsAt(std::size_t index) const;

  // One sampled step from `from` by `action` with the draw r in [0, 1):
  // the outcomes in the MDP's order, walked with a running sum, exactly as
  // the environment samples. Throws as sampling the MDP itself would.
  // Inline: the environment's every step runs it.
  std::pair<State, Number> sample(const State& from, const Action& action, double r) const {
    if (from.terminal) throwIllegalAction();
    const std::uint8_t shape = shapes_[cellOf(from)];
    return walk(from, shape, placeByName(legalOf(shape), action), r);
  }
  // The same with the action by its place: a place in the state's own legal
  // list needs no search by name.
  std::pair<State, Number> sample(const State& from, ActionRef action, double r) const {
    if (from.terminal) throwIllegalAction();
    const std::uint8_t shape = shapes_[cellOf(from)];
    const ActionList& legal = legalOf(shape);
    const std::size_t k = action.placeIn(legal) ? action.place() : placeByName(legal, *action);
    return walk(from, shape, k, r);
  }

 private:
  // The cell's place among the shapes; throws std::out_of_range off the grid.
  std::size_t cellOf(const State& state) const {
    if (state.x < 0 || state.x >= width_ || state.y < 0 || state.y >= height_) [[unlikely]]
      throwOffGrid(state, source_->grid());
    return static_cast<std::size_t>(state.x) * static_cast<std::size_t>(height_) + static_cast<std::size_t>(state.y);
  }

  const ActionList& legalOf(std::uint8_t shape) const {
    return (shape & Tilescape::kExitShape) ? *exitActions_ : *moveActions_;
  }

  // The move by the action's place k in the cell's legal list.
  std::pair<State, Number> walk(const State& from, std::uint8_t shape, std::size_t k, double r) const {
    const bool exit = shape & Tilescape::kExitShape;
    const Move& move = exit ? exitMove_ : moves_[(shape & 0xf) * 4 + k];
    for (std::size_t i = 0; i < move.sound; ++i) {
      const Outcome& o = move.outcomes[i];
      if (r < o.reach) {
        const State next = o.leaves ? TERMINAL_STATE : State::cell(from.x + o.dx, from.y + o.dy);
        if (exit) [[unlikely]]
          return {next, source_->rewardOf(source_->grid()[from.x].unchecked(static_cast<std::size_t>(from.y)))};
        return {next, living_};
      }
    }
    throwSampleFailure(move.sound, move.count);
  }

  // The place of the action in legal by its text; throws "Illegal action!" for none.
  static std::size_t placeByName(const ActionList& legal, const Action& action) {
    for (std::size_t k = 0; k < legal.size(); ++k)
      if (core::sameText(legal[k], action)) return k;
    throwIllegalAction();
  }
  [[noreturn]] static void throwIllegalAction();

  // A move of ShapeMoves as the walk reads it: each outcome's running sum
  // beside the step it takes (0 0 to stay, leaving for the terminal state),
  // so that a walk reads one line of memory.
  struct Outcome {
    double reach = 0.0;
    std::int8_t dx = 0;
    std::int8_t dy = 0;
    bool leaves = false;
  };
  struct Move {
    std::array<Outcome, 3> outcomes{};
    std::uint8_t count = 0;
    std::uint8_t sound = 0;
  };
  static Move walked(const SampledMove& move);

  TilescapePtr source_;
  std::uint64_t settingsChanged_;
  // Read from the MDP once: its board's size, its byte per cell, its lists.
  int width_;
  int height_;
  const std::uint8_t* shapes_;
  const ActionList* moveActions_;
  const ActionList* exitActions_;
  Number living_;
  // By blocked steps (the shape's low four bits), then by move.
  std::array<Move, 16 * 4> moves_{};
  Move exitMove_{};
};

}  // namespace mdplab::gridworld
