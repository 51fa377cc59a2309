/*
 * Implements the tiny test game behind the engine's interfaces. TinyLayout parses text rows into
 * wall and food grids, capsules and agent start positions. TinyState wraps the engine's state
 * data, works out every agent's legal moves when it is constructed, and builds successors that
 * move one agent and apply food, win, loss and score changes. TinyRules ends the game on a result
 * or at a move limit and records what the engine reports to it, and RandomGhost picks at random
 * among a ghost's stored moves.
 */
#include "tinyGame.hpp"

#include <algorithm>
#include <stdexcept>

#include "mdplab/core/probability.hpp"
#include "mdplab/core/random.hpp"

namespace tiny {

TinyLayout::TinyLayout(const std::vector<std::string>& rows)
    : walls_(rows.empty() ? 0 : static_cast<int>(rows.front().size()), static_cast<int>(rows.size())),
      food_(walls_.width, walls_.height) {
  std::vector<std::pair<bool, Position>> ghosts;
  for (int row = 0; row < walls_.height; ++row) {
    // Text rows run downwards while y runs upwards: in a 4-row board, row 0 is y 3 and row 3 is y
    // 0.
    const int y = walls_.height - 1 - row;
    for (int x = 0; x < walls_.width; ++x) {
      switch (rows[static_cast<std::size_t>(row)].at(static_cast<std::size_t>(x))) {
        case '%': walls_[x][y] = true; break;
        case '.': food_[x][y] = true; break;
        case 'o': capsules_.emplace_back(x, y); break;
        case 'P': agents_.emplace_back(true, Position(x, y)); break;
        case 'G': ghosts.emplace_back(false, Position(x, y)); break;
        default: break;
      }
    }
  }
  // Ghosts are collected separately and appended so that any roamer comes before them, with the
  // ghosts in reading order.
  agents_.insert(agents_.end(), ghosts.begin(), ghosts.end());
}

TinyState::TinyState(mdplab::game::GameStateData data, Scoring scoring) : data_(std::move(data)), scoring_(scoring) {
  for (const mdplab::board::AgentState& agent : data_.agentStates) {
    ActionList moves;
    // Legal lists are fixed here: empty for every agent once the state is won or lost, empty for
    // an agent without a configuration, and never containing Stop.
    if (!isWin() && !isLose() && agent.configuration)
      for (const Action& action : mdplab::board::Actions::getPossibleActions(*agent.configuration, getWalls()))
        if (action != mdplab::board::Directions::STOP) moves.push_back(action);
    legal_.push_back(std::move(moves));
  }
}

mdplab::game::GameStateRef TinyState::start(std::shared_ptr<const mdplab::board::Layout> layout, int numGhosts, Scoring scoring) {
  mdplab::game::GameStateData data;
  data.initialize(std::move(layout), numGhosts);
  return mdplab::game::GameStateRef(std::make_shared<const TinyState>(std::move(data), scoring));
}

int TinyState::roamerIndex() const {
  for (std::size_t i = 0; i < data_.agentStates.size(); ++i)
    if (data_.agentStates[i].isRoamer) return static_cast<int>(i);
  throw std::runtime_error("the tiny game has no roamer");
}

std::vector<Position> TinyState::getGhostPositions() const {
  std::vector<Position> positions;
  for (const mdplab::board::AgentState& agent : data_.agentStates)
    if (!agent.isRoamer && agent.configuration) positions.push_back(agent.configuration->getPosition());
  return positions;
}

Position TinyState::getRoamerPosition() const {
  // at() throws when the index is out of range, and value() throws when the roamer has no
  // configuration.
  return data_.agentStates.at(static_cast<std::size_t>(roamerIndex())).configuration.value().getPosition();
}

std::unique_ptr<mdplab::game::GameState> TinyState::deepCopy() const {
  return std::make_unique<TinyState>(data_.deepCopy(), scoring_);
}

std::unique_ptr<mdplab::game::GameState> TinyState::generateSuccessor(int agentIndex, const Action& action) const {
  // Both checks come before any state is built: a finished game, or an action missing from the
  // stored list, throws.
  if (isWin() || isLose()) throw std::runtime_error("the game is over: no more moves");
  const ActionList& legal = getLegalActions(agentIndex);
  if (std::find(legal.begin(), legal.end(), action) == legal.end())
    throw std::runtime_error("Illegal action " + action);

  mdplab::game::GameStateData next(&data_);
  mdplab::board::AgentState& agent = next.agentStates[static_cast<std::size_t>(agentIndex)];
  agent.configuration = agent.configuration->generateSuccessor(mdplab::board::Actions::directionToVector(action));
  next._agentMoved = agentIndex;

  double change = 0;
  if (agent.isRoamer) {
    change += scoring_.move;
    const auto [x, y] = mdplab::core::nearestPoint(agent.configuration->getPosition());
    if (std::get<Grid>(next.food)[x][y]) {
      Grid food = std::get<Grid>(next.food).copy();  // successors share food cells until one changes them
      food[x][y] = false;
      change += scoring_.food;
      next._foodEaten = Cell(x, y);
      // Eating the last food wins, so with Scoring's defaults that move adds 10 + 100 = 110.
      if (food.count() == 0) {
        next._win = true;
        change += scoring_.win;
      }
      next.food = std::move(food);
    }
  }
  const auto roamerCell = mdplab::core::nearestPoint(next.agentStates[static_cast<std::size_t>(roamerIndex())]
                                                      .configuration->getPosition());
  // Every non-roamer agent is checked, not only the one that moved, so the roamer loses whether it
  // steps onto a ghost or a ghost steps onto it; a win on this same move skips the check.
  for (const mdplab::board::AgentState& other : next.agentStates)
    if (!next._win && !other.isRoamer && mdplab::core::nearestPoint(other.configuration->getPosition()) == roamerCell) {
      next._lose = true;
      change += scoring_.lose;
      break;
    }
  // Score changes add up: a roamer that eats food on a cell where a ghost stands gets 10 - 100 =
  // -90 with the default scoring.
  next.score += change;
  next.scoreChange = change;
  return std::make_unique<TinyState>(std::move(next), scoring_);
}

void TinyRules::process(const mdplab::game::GameStateRef& state, mdplab::game::Game& game) {
  // Progress is recorded before the end test, so progressSeen gets one entry per process call,
  // including the one that ends the game.
  progressSeen.push_back(game.getProgress());
  const TinyState& tinyGame = tinyState(state);
  // moveHistory counts single moves of any agent: with maxMoves 60, the 60th recorded move ends
  // the game.
  if (tinyGame.isWin() || tinyGame.isLose() || static_cast<int>(game.moveHistory.size()) >= maxMoves)
    game.gameOver = true;
}

double TinyRules::getProgress(const mdplab::game::Game& game) const {
  // Progress is moves divided by the limit: 30 moves of 60 give 0.5.
  return static_cast<double>(game.moveHistory.size()) / maxMoves;
}

mdplab::core::MaybeAction RandomGhost::getAction(const mdplab::game::GameStateRef& state) {
  const ActionList& legal = tinyState(state).getLegalActions(index);
  // A ghost with no legal move, as after a win or a loss, returns no action.
  if (legal.empty()) return std::nullopt;
  return mdplab::core::randomChoice(legal);
}

}  // namespace tiny
