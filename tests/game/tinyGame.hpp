#pragma once
// A tiny board game that implements the engine's host interfaces: a walled
// board drawn as text, one roamer that eats food, ghosts that catch it, and
// a score.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/game/game.hpp"

namespace tiny {

using mdplab::board::Action;
using mdplab::board::ActionList;
using mdplab::board::Cell;
using mdplab::board::Grid;
using mdplab::board::Position;

// A grid whose true cells are the given ones.
inline Grid gridWith(int width, int height, const std::vector<Cell>& trueCells) {
  Grid grid(width, height);
  for (const auto& [x, y] : trueCells) grid[x][y] = true;
  return grid;
}

// A board from rows of text, top row first: '%' wall, '.' food, 'o' capsule,
// 'P' the roamer, 'G' a ghost. The roamer comes first among the agents,
// then the ghosts in reading order.
class TinyLayout final : public mdplab::board::Layout {
 public:
  explicit TinyLayout(const std::vector<std::string>& rows);

  int width() const override { return walls_.width; }
  int height() const override { return walls_.height; }
  const Grid& walls() const override { return walls_; }
  const Grid& food() const override { return food_; }
  const std::vector<Cell>& capsules() const override { return capsules_; }
  const std::vector<std::pair<bool, Position>>& agentPositions() const override { return agents_; }
  std::unique_ptr<mdplab::board::Layout> deepCopy() const override { return std::make_unique<TinyLayout>(*this); }

  // Tests may set the agents' order by hand.
  std::vector<std::pair<bool, Position>> agents_;

 private:
  Grid walls_;
  Grid food_;
  std::vector<Cell> capsules_;
};

struct Scoring {
  double food = 10;
  double win = 100;
  double lose = -100;
  double move = 0;  // added to the score for every move of the roamer
};

class TinyState final : public mdplab::game::GameState {
 public:
  TinyState(mdplab::game::GameStateData data, Scoring scoring);

  // The start of a game on the layout with at most numGhosts ghosts.
  static mdplab::game::GameStateRef start(std::shared_ptr<const mdplab::board::Layout> layout, int numGhosts, Scoring scoring = {});

  double getScore() const override { return data_.score; }
  // The roamer's moves.
  const ActionList& getLegalActions() const override { return getLegalActions(roamerIndex()); }
  // Every direction but Stop whose cell is free; none once the game is won or lost.
  const ActionList& getLegalActions(int agentIndex) const { return legal_.at(static_cast<std::size_t>(agentIndex)); }
  const Grid& getFood() const override { return std::get<Grid>(data_.food); }
  const Grid& getWalls() const override { return data_.layout->walls(); }
  std::vector<Position> getGhostPositions() const override;
  Position getRoamerPosition() const override;
  const mdplab::game::GameStateData& data() const override { return data_; }
  std::unique_ptr<mdplab::game::GameState> deepCopy() const override;
  // Moves the agent; the roamer eats food (all eaten: a win), and a ghost on
  // the roamer's cell is a loss. Fails on an illegal action.
  std::unique_ptr<mdplab::game::GameState> generateSuccessor(int agentIndex, const Action& action) const override;

  bool isWin() const { return data_._win; }
  bool isLose() const { return data_._lose; }
  int roamerIndex() const;

 private:
  mdplab::game::GameStateData data_;
  Scoring scoring_;
  std::vector<ActionList> legal_;
};

// Time limits in seconds; generous unless a test tightens one.
struct Limits {
  double startup = 30;
  double moveTimeout = 30;
  double moveWarning = 30;
  double totalTime = 300;
  int maxWarnings = 100;
};

// Ends the game on a win, a loss, or after maxMoves single moves; remembers
// crashes and the progress it reported.
class TinyRules final : public mdplab::game::GameRules {
 public:
  explicit TinyRules(Limits limits = {}, int maxMoves = 100) : limits(limits), maxMoves(maxMoves) {}

  double getMaxStartupTime(int) const override { return limits.startup; }
  double getMoveTimeout(int) const override { return limits.moveTimeout; }
  double getMoveWarningTime(int) const override { return limits.moveWarning; }
  double getMaxTotalTime(int) const override { return limits.totalTime; }
  int getMaxTimeWarnings(int) const override { return limits.maxWarnings; }
  void process(const mdplab::game::GameStateRef& state, mdplab::game::Game& game) override;
  void agentCrash(mdplab::game::Game&, int agentIndex) override { crashes.push_back(agentIndex); }
  double getProgress(const mdplab::game::Game& game) const override;

  Limits limits;
  int maxMoves;
  std::vector<int> crashes;
  std::vector<double> progressSeen;  // the game's progress at each process call
};

// Counts what the game loop shows it.
class RecordingDisplay final : public mdplab::game::GameDisplay {
 public:
  void initialize(const mdplab::game::GameStateData& data) override {
    ++initialized;
    lastPicture = data.toString();
  }
  void update(const mdplab::game::GameStateData& data) override {
    ++updates;
    lastPicture = data.toString();
  }
  void finish() override { ++finished; }

  int initialized = 0;
  int updates = 0;
  int finished = 0;
  std::string lastPicture;
};

// A ghost that moves at random among its legal moves.
class RandomGhost final : public mdplab::game::GameAgent {
 public:
  explicit RandomGhost(int index) : mdplab::game::GameAgent(index) {}
  mdplab::core::MaybeAction getAction(const mdplab::game::GameStateRef& state) override;
};

// The state behind a handle of the tiny game.
inline const TinyState& tinyState(const mdplab::game::GameStateRef& state) {
  return dynamic_cast<const TinyState&>(*state);
}

}  // namespace tiny
