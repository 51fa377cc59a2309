#pragma once
// The Tilescape MDP: a board whose moves slip sideways with the noise and
// whose steps pay the living reward, until an exit pays its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "mdplab/core/mdp.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/gridworld/moveRule.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/planning/directCompilation.hpp"

namespace mdplab::gridworld {

// The moves an open cell offers, in this order (the MDP's and the Python
// package's action order), and the one action of an exit cell.
const ActionList& moveActions();
const ActionList& exitActions();

// At most three outcomes of one move, without allocating.
struct Transitions {
  std::array<std::pair<State, double>, 3> items{};
  std::size_t count = 0;

  const std::pair<State, double>* begin() const { return items.data(); }
  const std::pair<State, double>* end() const { return items.data() + count; }
  std::size_t size() const { return count; }
};

class Tilescape final : public core::MarkovDecisionProcess<State>,
                        public planning::DirectCompilation<State> {
 public:
  explicit Tilescape(Grid grid);
  explicit Tilescape(const std::vector<std::vector<Cell>>& rows) : Tilescape(makeGrid(rows)) {}

  // A living reward is a number from -core::kLargestReward to
  // core::kLargestReward; throws std::invalid_argument for a reward outside
  // that range or NaN.
  void setLivingReward(double reward);
  // Throws std::invalid_argument for a probability outside [0, 1] or NaN.
  void setNoise(double probability);
  // The reward of every step that is not an exit (0 unless set).
  double livingReward() const { return livingReward_; }
  // The chance that a move slips to either side instead, half each (0.2
  // unless set).
  double noise() const { return noise_; }
  // How many times the noise or living reward was set: what was worked out
  // from them (an environment's sampling tables) holds while this stays.
  std::uint64_t settingsChanged() const { return settingsChanged_; }

  std::vector<State> getStates() const override;
  State getStartState() const override;
  // Inline and read from a byte per cell: agents and the episode runner ask
  // for it on every step.
  const ActionList& getPossibleActions(const State& state) const override {
    if (state.terminal) return *noActions_;
    return (shapeOf(state) & kExitShape) ? *exitActions_ : *moveActions_;
  }
  std::vector<Transition> getTransitionStatesAndProbs(const State& state, const Action& action) const override;
  Number getReward(const State& state, const Action& action, const State& nextState) const override;
  bool isTerminal(const State& state) const override { return state.terminal; }

  // The transition rule into a fixed buffer: what getTransitionStatesAndProbs
  // returns, in the same order, without allocating.
  void transitionsInto(const State& state, const Action& action, Transitions& out) const;
  void transitionsInto(const State& state, const Action& action, std::vector<Transition>& out) const override;
  // The same for the action at place k of the state's legal list, which the
  // caller keeps in range: no search of the list by name.
  void transitionsAt(const State& state, std::size_t k, Transitions& out) const;

  // The board, fixed for the MDP's life: agents sharing the MDP see one board.
  const Grid& grid() const { return grid_; }

  // A cell's shape, all that its moves depend on besides the noise: which of
  // its four steps (bit 1 << Step) are blocked by a wall or the edge, and
  // kExitShape for an exit. One byte per cell, column by column.
  static constexpr std::uint8_t kExitShape = 1 << 4;
  std::uint8_t shapeOf(const State& state) const {
    if (!grid_.contains(state.x, state.y)) [[unlikely]]
      throwOffGrid(state, grid_);
    return shapes_[static_cast<std::size_t>(state.x) * static_cast<std::size_t>(grid_.height) +
                   static_cast<std::size_t>(state.y)];
  }
  // The shapes of all cells, column by column: fixed for the MDP's life.
  const std::uint8_t* shapes() const { return shapes_.data(); }
  // The reward of every step out of a cell: an exit's own, else the living reward.
  Number rewardOf(const Cell& cell) const { return cell.isExit() ? Number(cell.reward()) : Number(livingReward_); }

  // Compiled into rows shared by shape straight from the board
  // (compileTilescape.cpp).
  planning::CompiledModel<State> compiled(const ActionList& actionNames, bool withStates) const override;

 private:
  // The cell of a state on the grid; throws std::out_of_range for one off it.
  const Cell& cellOf(const State& state) const;

  Grid grid_;
  double livingReward_ = 0.0;
  double noise_ = 0.2;
  std::uint64_t settingsChanged_ = 0;
  std::vector<std::uint8_t> shapes_;
  // Found once: getStartState is asked at every episode's start.
  std::optional<State> start_;
  // The three legal lists, held here so that the lookup reads no static's guard.
  const ActionList* moveActions_;
  const ActionList* exitActions_;
  const ActionList* noActions_;
};

using TilescapePtr = std::shared_ptr<const Tilescape>;

}  // namespace mdplab::gridworld
