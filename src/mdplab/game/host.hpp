#pragma once
// What the game loop calls on the game's rules and display, which belong to
// the game outside the engine.
#include "mdplab/game/gameState.hpp"
#include "mdplab/game/gameStateData.hpp"

namespace mdplab::game {

class Game;

class GameRules {
 public:
  virtual ~GameRules() = default;
  // Time limits in seconds, and the number of slow-move warnings allowed.
  virtual double getMaxStartupTime(int agentIndex) const = 0;
  virtual double getMoveTimeout(int agentIndex) const = 0;
  virtual double getMoveWarningTime(int agentIndex) const = 0;
  virtual double getMaxTotalTime(int agentIndex) const = 0;
  virtual int getMaxTimeWarnings(int agentIndex) const = 0;
  // Called after every move; ends the game by setting game.gameOver.
  virtual void process(const GameStateRef& state, Game& game) = 0;
  // Told when an agent crashed or ran out of time.
  virtual void agentCrash(Game& game, int agentIndex) = 0;
  // A fraction from 0 to 1.
  virtual double getProgress(const Game& game) const = 0;
};

class GameDisplay {
 public:
  virtual ~GameDisplay() = default;
  // Before the first move.
  virtual void initialize(const GameStateData& data) = 0;
  // After every move.
  virtual void update(const GameStateData& data) = 0;
  // After the last agent's final.
  virtual void finish() = 0;
};

}  // namespace mdplab::game
