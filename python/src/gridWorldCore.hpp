#pragma once
// A grid world seen by numbers, as the Python environments see it: states
// numbered in the MDP's order (the terminal state first), actions numbered
// as actions() lists them, and a generator of its own that every draw of a
// step takes its words from. Its steps walk the numbered tables of
// GridDynamics; its state (the current state and the generator's words)
// can be read out and put back, so that a copy continues identically.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "indexedWorld.hpp"
#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/gridworld/gridDynamics.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"

namespace mdplab::python {

class GridWorldCore {
 public:
  using State = gridworld::State;

  // The world with the given noise and living reward set on it: the core
  // takes it over (a world of its own, so no copy of a large board is made).
  GridWorldCore(std::shared_ptr<gridworld::Tilescape> world, double noise, double livingReward);
  GridWorldCore(const GridWorldCore&) = delete;
  GridWorldCore& operator=(const GridWorldCore&) = delete;

  // north, west, south, east, exit: the four moves in the MDP's order, then exit.
  static const core::ActionList& actions();

  int stateCount() const { return static_cast<int>(cells_.size()); }
  int actionCount() const { return static_cast<int>(actions().size()); }
  // Throws std::out_of_range for a cell that is no state (a wall, off the board).
  int indexOf(const State& state) const;
  State stateAt(int index) const;
  const core::ActionList& legalActions(const State& state) const { return tilescape_->getPossibleActions(state); }
  // The same lists by state index, read from the cell's shape as the
  // Tilescape reads them, without making the state.
  const core::ActionList& legalActionsAt(int index) const {
    if (index == 0) return legalActions(gridworld::TERMINAL_STATE);
    const bool exit = tilescape_->shapes()[cells_[static_cast<std::size_t>(index)]] & gridworld::Tilescape::kExitShape;
    return exit ? gridworld::exitActions() : gridworld::moveActions();
  }
  const core::Action& actionAt(int index) const;
  int actionIndex(const core::Action& action) const;
  bool offers(int state, int action) const { return dynamics_.offers(state, action); }
  // The action a step takes: in an exit cell, whose only action is the
  // exit, every action is the exit (standing on an exit is no state of the
  // MDP); elsewhere the action itself.
  int takenAction(int state, int action) const {
    return !offers(state, action) && offers(state, kExitAction) ? kExitAction : action;
  }
  static constexpr int kExitAction = gridworld::GridDynamics::kActions - 1;

  void seed(std::uint32_t seed) { generator_.seed(seed); }
  // Back to the start cell; returns its index.
  int reset();
  // One move from the current state, its outcome drawn from this world's
  // generator. An action the state does not offer takes the exit in an exit
  // cell, elsewhere stays where it is and pays the living reward; or throws
  // std::invalid_argument when illegal actions are refused.
  Step step(int action);
  int current() const { return current_; }
  int startIndex() const { return start_; }
  bool refusesIllegalActions() const { return refuseIllegal_; }
  void refuseIllegalActions(bool refuse) { refuseIllegal_ = refuse; }
  const gridworld::GridDynamics& dynamics() const { return dynamics_; }

  // The current state's index and the generator's words as text; and back.
  std::string saveState() const;
  void restoreState(const std::string& saved);

  const gridworld::TilescapePtr& tilescape() const { return tilescape_; }
  core::MersenneTwister& generator() { return generator_; }

 private:
  gridworld::TilescapePtr tilescape_;
  core::MersenneTwister generator_;
  // Each state's cell, column by column (x * height + y), in the MDP's
  // order; the terminal state's entry is unused. A state is found from it.
  std::vector<std::uint32_t> cells_;
  // Each cell's state index, column by column; -1 for a wall.
  std::vector<int> indices_;
  gridworld::GridDynamics dynamics_;
  int start_;
  int current_;
  bool refuseIllegal_ = false;
};

}  // namespace mdplab::python
