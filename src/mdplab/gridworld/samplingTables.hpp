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
    const SampledMove& move = exit ? moves_.exit() : moves_.move(shape, k);
    for (std::size_t i = 0; i < move.sound; ++i) {
      if (r < move.reach[i]) {
        const std::uint8_t going = move.going[i];
        const State next = going == SampledMove::kLeave
                               ? TERMINAL_STATE
                               : State::cell(from.x + kStepX[going], from.y + kStepY[going]);
        if (exit) [[unlikely]]
          return {next, source_->rewardOf(source_->grid()[from.x].unchecked(static_cast<std::size_t>(from.y)))};
        return {next, living_};
      }
    }
    move.throwSampleFailure();
  }

  // The place of the action in legal by its text; throws "Illegal action!" for none.
  static std::size_t placeByName(const ActionList& legal, const Action& action) {
    for (std::size_t k = 0; k < legal.size(); ++k)
      if (core::sameText(legal[k], action)) return k;
    throwIllegalAction();
  }
  [[noreturn]] static void throwIllegalAction();

  // A step's move by Step, then none for staying.
  static constexpr std::array<int, 5> kStepX{0, -1, 0, 1, 0};
  static constexpr std::array<int, 5> kStepY{1, 0, -1, 0, 0};

  TilescapePtr source_;
  std::uint64_t settingsChanged_;
  // Read from the MDP once: its board's size, its byte per cell, its lists.
  int width_;
  int height_;
  const std::uint8_t* shapes_;
  const ActionList* moveActions_;
  const ActionList* exitActions_;
  Number living_;
  ShapeMoves moves_;
};

}  // namespace mdplab::gridworld
