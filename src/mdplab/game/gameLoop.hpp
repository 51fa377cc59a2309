#pragma once
// Game: runs one turn-based game between agents. Every agent looks at the
// start, then the agents act in turn; after each move the display and the
// rules hear of it, and at the end every agent sees the final state. With
// catchExceptions the loop enforces the rules' time limits and turns an
// agent's error into that agent's crash; with muteAgents each agent's
// printed output goes into a buffer of its own while it runs. Muting swaps
// the process-wide standard streams, so games must not run in parallel.
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "mdplab/features/gameAgents.hpp"
#include "mdplab/game/gameState.hpp"
#include "mdplab/game/host.hpp"

namespace mdplab::game {

using GameAgent = agents::Agent<GameStateRef>;

class Game {
 public:
  // agents by index, an absent one (an agent that failed to load) as null.
  Game(std::vector<std::shared_ptr<GameAgent>> agents, std::shared_ptr<GameDisplay> display,
       std::shared_ptr<GameRules> rules, int startingIndex = 0, bool muteAgents = false,
       bool catchExceptions = false);

  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // 1.0 once the game is over, otherwise the rules' progress.
  double getProgress() const;

  // Prints the error being handled unless quiet; ends the game as a crash of
  // the agent and tells the rules.
  void _agentCrash(int agentIndex, bool quiet = false);

  // With muteAgents, both standard streams go to the agent's buffer until unmute.
  void mute(int agentIndex);
  void unmute();

  // Plays the game from `state`, which must be set first. Without
  // catchExceptions an agent's error leaves run, with the streams restored.
  void run();

  bool agentCrashed = false;
  std::vector<std::shared_ptr<GameAgent>> agents;
  std::shared_ptr<GameDisplay> display;
  std::shared_ptr<GameRules> rules;
  int startingIndex;
  bool gameOver = false;
  bool muteAgents;
  bool catchExceptions;
  // (agent index, action) of every move; an agent may have chosen no action.
  std::vector<std::pair<int, core::MaybeAction>> moveHistory;
  std::vector<double> totalAgentTimes;
  std::vector<int> totalAgentTimeWarnings;
  bool agentTimeout = false;
  std::vector<std::ostringstream> agentOutput;

  GameStateRef state;
  // Single moves made in this run.
  int numMoves = 0;

 private:
  bool startAgents();
  bool playTurn(int agentIndex);
  bool finishAgents();
  bool endByCrash(int agentIndex);
  bool endByTimeout(int agentIndex);
};

}  // namespace mdplab::game
