#pragma once
// The board game's state as the engine and the agents see it (the game's
// own state class lies outside the engine and implements GameState), and
// GameStateRef, the value handle that agents and Counters hold.
#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "mdplab/board/grid.hpp"
#include "mdplab/board/positions.hpp"
#include "mdplab/game/gameStateData.hpp"

namespace mdplab::game {

using core::Action;
using core::ActionList;

using board::Grid;
using board::Position;

class GameState {
 public:
  virtual ~GameState() = default;

  // Reinforcement agents: rewards are score differences; the default action
  // function asks for the legal actions.
  virtual double getScore() const = 0;
  virtual const ActionList& getLegalActions() const = 0;

  // Feature extractors.
  virtual const Grid& getFood() const = 0;
  virtual const Grid& getWalls() const = 0;
  virtual std::vector<Position> getGhostPositions() const = 0;
  virtual Position getRoamerPosition() const = 0;

  // The game loop: the data goes to the display, agents observe deep copies,
  // and every move makes a successor.
  virtual const GameStateData& data() const = 0;
  virtual std::unique_ptr<GameState> deepCopy() const = 0;
  virtual std::unique_ptr<GameState> generateSuccessor(int agentIndex, const Action& action) const = 0;
};

// A shared, immutable game state with value semantics: equality, order and
// hash are those of the state's data, and it prints the data's picture.
// An empty handle (no state) equals only another empty one.
class GameStateRef {
 public:
  GameStateRef() = default;
  explicit GameStateRef(std::shared_ptr<const GameState> state);

  explicit operator bool() const { return state_ != nullptr; }
  const GameState& operator*() const { return *state_; }
  const GameState* operator->() const { return state_.get(); }
  const std::shared_ptr<const GameState>& shared() const { return state_; }

  double getScore() const { return state_->getScore(); }
  const ActionList& getLegalActions() const { return state_->getLegalActions(); }
  const Grid& getFood() const { return state_->getFood(); }
  const Grid& getWalls() const { return state_->getWalls(); }
  std::vector<Position> getGhostPositions() const { return state_->getGhostPositions(); }
  Position getRoamerPosition() const { return state_->getRoamerPosition(); }
  const GameStateData& data() const { return state_->data(); }
  GameStateRef deepCopy() const { return GameStateRef(state_->deepCopy()); }
  GameStateRef generateSuccessor(int agentIndex, const Action& action) const {
    return GameStateRef(state_->generateSuccessor(agentIndex, action));
  }

  std::size_t hash() const { return hash_; }
  // The data's picture; "(no state)" for an empty handle.
  std::string toString() const;

  friend bool operator==(const GameStateRef& a, const GameStateRef& b);
  // Empty handles first, then by data.
  friend std::partial_ordering operator<=>(const GameStateRef& a, const GameStateRef& b);

 private:
  std::shared_ptr<const GameState> state_;
  // States never change, so the data's hash is taken once.
  std::size_t hash_ = 0;
};

std::ostream& operator<<(std::ostream& out, const GameStateRef& state);

}  // namespace mdplab::game

template <>
struct std::hash<mdplab::game::GameStateRef> {
  std::size_t operator()(const mdplab::game::GameStateRef& state) const { return state.hash(); }
};
