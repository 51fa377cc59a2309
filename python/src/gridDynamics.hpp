#pragma once
// A grid world's steps by numbers. A cell's moves depend only on its shape
// (which of its four steps are blocked, exit or not) and the noise, so the
// outcomes are kept once per shape and action, as step directions with
// their running probability sums, from the very transition rule the
// Tilescape lists them by. A state's next states come from the per-cell
// index array, its reward from its cell: nothing is kept per state. A step
// draws exactly as the grid world's environment does (one uniform double,
// taken before the outcomes are walked in the MDP's order), so a generator
// seeded alike gives the program's very steps. An action the state does not
// offer draws nothing: it stays where it is and pays the living reward, as
// bumping into a wall does.
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "mdplab/core/random.hpp"
#include "mdplab/gridworld/moveRule.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"

namespace mdplab::python {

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
  GridDynamics(const gridworld::Tilescape& world, const std::vector<std::uint32_t>& cells,
               const std::vector<int>& indices);

  int stateCount() const { return stateCount_; }
  bool offers(int state, int action) const { return state != 0 && moveOf(state, action).count > 0; }
  // A state that offers nothing: the terminal state, index 0.
  bool ends(int state) const { return state == 0; }
  double livingReward() const { return livingReward_; }
  double reward(int state) const { return state == 0 ? 0.0 : rewardIn(state, shapes_[cellOf(state)]); }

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
    const Move& move = moves_[static_cast<std::size_t>(shape) * kActions + static_cast<std::size_t>(action)];
    if (move.count == 0) return {state, livingReward_, false};
    const double r = core::uniformFrom(generator);
    for (int i = 0; i < move.sound; ++i)
      if (r < move.reach[static_cast<std::size_t>(i)]) {
        const int next = nextState(state, cell, move.going[static_cast<std::size_t>(i)]);
        return {next, rewardIn(state, shape), next == 0};
      }
    throwSampleFailure(move);
  }

 private:
  // Where an outcome goes: one of the four steps (gridworld::Step), staying
  // in place, or the terminal state.
  static constexpr std::uint8_t kStay = 4;
  static constexpr std::uint8_t kTerminal = 5;
  static constexpr std::size_t kShapes = 2 * gridworld::Tilescape::kExitShape;

  struct Move {
    std::array<std::uint8_t, 3> going{};
    std::array<double, 3> reach{};
    std::array<double, 3> probability{};
    int count = 0;  // 0: not offered
    // The outcomes before the first whose running sum passes one.
    int sound = 0;
  };

  std::size_t cellOf(int state) const { return cells_[state]; }
  const Move& moveOf(int state, int action) const {
    return moves_[static_cast<std::size_t>(shapes_[cellOf(state)]) * kActions + static_cast<std::size_t>(action)];
  }
  int nextState(int state, std::size_t cell, std::uint8_t going) const {
    if (going == kStay) return state;
    if (going == kTerminal) return 0;
    return indices_[static_cast<std::ptrdiff_t>(cell) + offsets_[going]];
  }
  // The reward of a step out of a state of the given shape: the living
  // reward, or the exit's own, read from its cell (exits are few).
  double rewardIn(int state, std::uint8_t shape) const {
    if (!(shape & gridworld::Tilescape::kExitShape)) [[likely]]
      return livingReward_;
    const std::size_t cell = cellOf(state);
    return world_->rewardOf(world_->grid()[static_cast<int>(cell / height_)].unchecked(cell % height_)).value();
  }
  [[noreturn]] static void throwSampleFailure(const Move& move) {
    if (move.sound < move.count)
      throw std::runtime_error("Total transition probability more than one; sample failure.");
    throw std::runtime_error("Total transition probability less than one; sample failure.");
  }

  const gridworld::Tilescape* world_;
  const std::uint32_t* cells_;
  const int* indices_;
  const std::uint8_t* shapes_;
  std::size_t height_;
  int stateCount_;
  double livingReward_;
  // A step's move through the per-cell arrays, by gridworld::Step.
  std::array<std::ptrdiff_t, 4> offsets_;
  std::array<Move, kShapes * kActions> moves_{};
};

inline GridDynamics::GridDynamics(const gridworld::Tilescape& world, const std::vector<std::uint32_t>& cells,
                                  const std::vector<int>& indices)
    : world_(&world),
      cells_(cells.data()),
      indices_(indices.data()),
      shapes_(world.shapes()),
      height_(static_cast<std::size_t>(world.grid().height)),
      stateCount_(static_cast<int>(cells.size())),
      livingReward_(world.livingReward()) {
  const auto height = static_cast<std::ptrdiff_t>(height_);
  offsets_[gridworld::North] = 1;
  offsets_[gridworld::West] = -height;
  offsets_[gridworld::South] = -1;
  offsets_[gridworld::East] = height;
  auto fill = [](Move& move, const auto& outcomes) {
    move.count = static_cast<int>(outcomes.count);
    move.sound = move.count;
    double sum = 0.0;
    for (std::size_t i = 0; i < outcomes.count; ++i) {
      sum += outcomes.items[i].second;
      move.going[i] = outcomes.items[i].first;
      move.reach[i] = sum;
      move.probability[i] = outcomes.items[i].second;
      if (sum > 1.0 && move.sound == move.count) move.sound = static_cast<int>(i);
    }
  };
  for (std::size_t shape = 0; shape < kShapes; ++shape) {
    if (shape & gridworld::Tilescape::kExitShape) {
      gridworld::MoveOutcomes<std::uint8_t> exit;
      exit.items[0] = {kTerminal, 1.0};
      exit.count = 1;
      fill(moves_[shape * kActions + kActions - 1], exit);
      continue;
    }
    std::array<std::uint8_t, 4> next{};
    for (std::size_t d = 0; d < 4; ++d) next[d] = (shape & (1u << d)) ? kStay : static_cast<std::uint8_t>(d);
    for (std::size_t move = 0; move < 4; ++move)
      fill(moves_[shape * kActions + move], gridworld::moveOutcomes(move, next, world.noise()));
  }
}

}  // namespace mdplab::python
