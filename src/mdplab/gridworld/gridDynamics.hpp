#pragma once
// A grid world's steps by numbers: states by index in the MDP's order (the
// terminal state first), actions numbered as the moves in the MDP's order,
// then exit. A cell's moves depend only on its shape and the noise, so the
// outcomes are the shape's moves (ShapeMoves), laid out here by shape and
// action number. A state's next states come from the per-cell index array,
// its reward from its cell: nothing is kept per state. A step draws exactly
// as the grid world's environment does (one uniform double, taken before
// the outcomes are walked in the MDP's order), so a generator seeded alike
// gives the program's very steps. An action the state does not offer draws
// nothing: it stays where it is and pays the living reward, as bumping into
// a wall does.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mdplab/core/random.hpp"
#include "mdplab/gridworld/sampledMoves.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"

namespace mdplab::gridworld {

class GridDynamics {
 public:
  static constexpr int kActions = 5;

  struct Outcome {
    int state;
    double reward;
    bool terminal;
  };

  // cells: each state's cell (x * height + y) in index order, the terminal
  // state's first and unused; indices: each cell's state index, column by
  // column, -1 for a wall. All three are kept by reference and must outlive
  // the tables.
  GridDynamics(const Tilescape& world, const std::vector<std::uint32_t>& cells, const std::vector<int>& indices);

  const Tilescape& tilescape() const { return *world_; }
  int stateCount() const { return stateCount_; }
  bool offers(int state, int action) const { return state != 0 && moveOf(state, action).count > 0; }
  // A state that offers nothing: the terminal state, index 0.
  bool ends(int state) const { return state == 0; }
  double livingReward() const { return livingReward_; }
  double reward(int state) const { return state == 0 ? 0.0 : rewardIn(state, shapes_[cellOf(state)]); }
  // The number of the action at that place in the state's list of actions
  // (the MDP's order); -1 for the place -1, no action.
  int actionAt(int state, int place) const {
    if (place < 0) return -1;
    return (shapes_[cellOf(state)] & Tilescape::kExitShape) ? kActions - 1 : place;
  }

  // The outcomes of an offered action: next states and their probabilities.
  int outcomeCount(int state, int action) const { return state == 0 ? 0 : moveOf(state, action).count; }
  int outcomeState(int state, int action, int k) const {
    return nextState(state, cellOf(state), moveOf(state, action).going[static_cast<std::size_t>(k)]);
  }
  double outcomeProbability(int state, int action, int k) const {
    return moveOf(state, action).probability[static_cast<std::size_t>(k)];
  }

  // One step from `state` by `action` (both in range, the state not ended).
  template <class Words>
  Outcome step(int state, int action, Words& generator) const {
    // The state's cell and shape are read once: a step touches nothing else per state.
    const std::size_t cell = cellOf(state);
    const std::uint8_t shape = shapes_[cell];
    const SampledMove& move = moves_[static_cast<std::size_t>(shape) * kActions + static_cast<std::size_t>(action)];
    if (move.count == 0) return {state, livingReward_, false};
    const double r = core::uniformFrom(generator);
    for (int i = 0; i < move.sound; ++i)
      if (r < move.reach[static_cast<std::size_t>(i)]) {
        const int next = nextState(state, cell, move.going[static_cast<std::size_t>(i)]);
        return {next, rewardIn(state, shape), next == 0};
      }
    throwSampleFailure(move.sound, move.count);
  }

 private:
  static constexpr std::size_t kShapes = 2 * Tilescape::kExitShape;

  std::size_t cellOf(int state) const { return cells_[state]; }
  const SampledMove& moveOf(int state, int action) const {
    return moves_[static_cast<std::size_t>(shapes_[cellOf(state)]) * kActions + static_cast<std::size_t>(action)];
  }
  int nextState(int state, std::size_t cell, std::uint8_t going) const {
    if (going == SampledMove::kStay) return state;
    if (going == SampledMove::kLeave) return 0;
    return indices_[static_cast<std::ptrdiff_t>(cell) + offsets_[going]];
  }
  // The reward of a step out of a state of the given shape: the living
  // reward, or the exit's own, read from its cell (exits are few).
  double rewardIn(int state, std::uint8_t shape) const {
    if (!(shape & Tilescape::kExitShape)) [[likely]]
      return livingReward_;
    const std::size_t cell = cellOf(state);
    return world_->rewardOf(world_->grid()[static_cast<int>(cell / height_)].unchecked(cell % height_)).value();
  }

  const Tilescape* world_;
  const std::uint32_t* cells_;
  const int* indices_;
  const std::uint8_t* shapes_;
  std::size_t height_;
  int stateCount_;
  double livingReward_;
  // A step's move through the per-cell arrays, by Step.
  std::array<std::ptrdiff_t, 4> offsets_;
  // By shape, then action number; an action the shape does not offer has no outcomes.
  std::array<SampledMove, kShapes * kActions> moves_{};
};

}  // namespace mdplab::gridworld
