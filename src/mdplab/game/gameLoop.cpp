/*
 * The game loop: run gives every agent that takes notifications a deep copy of the start, plays
 * turns in index order from startingIndex until the rules set gameOver, and then shows the final
 * state to those agents. Each phase (startAgents, playTurn, finishAgents) returns false when the
 * game ended in it, and run then returns at once. Failures go through endByCrash or endByTimeout,
 * which mark the crash, restore the streams and return false, so callers can return their result
 * directly. Every call into agent code sits between mute and unmute, so only the agent's own
 * prints land in its buffer.
 */
#include "mdplab/game/gameLoop.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "mdplab/core/clock.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/core/programEnd.hpp"
#include "mdplab/game/output.hpp"
#include "mdplab/game/timeout.hpp"

namespace mdplab::game {

namespace {
using Notifications = features::GameNotifications<GameStateRef>;

// Null for agents without the notification interface; each caller then skips the start,
// observation and final calls for that agent.
Notifications* notificationsOf(const std::shared_ptr<GameAgent>& agent) {
  return dynamic_cast<Notifications*>(agent.get());
}

// Time limits are whole seconds: the whole part of the rules' figure.
int wholeSeconds(double seconds) { return static_cast<int>(seconds); }

std::string typeName(const std::type_info& type) {
  int status = 0;
  // The demangled name is a malloc'd buffer owned by the caller; on failure status is nonzero and
  // the mangled name is used instead.
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string text = status == 0 && name ? name : type.name();
  std::free(name);
  return text;
}

// "std::runtime_error: message" for the error being handled.
void printCurrentError(std::ostream& out) {
  try {
    // Rethrows the active exception to inspect its type, so this must only be called from inside a
    // catch handler.
    throw;
  } catch (const std::exception& error) {
    out << typeName(typeid(error)) << ": " << error.what() << "\n";
  } catch (...) {
    // Exceptions not derived from std::exception have no message, so only their type name is
    // printed.
    const std::type_info* type = abi::__cxa_current_exception_type();
    out << (type ? typeName(*type) : std::string("unknown error")) << "\n";
  }
}

// Puts the standard streams back on every way out of run.
struct UnmuteOnExit {
  Game& game;
  // Runs on every exit from run, including an exception that escapes it.
  ~UnmuteOnExit() { game.unmute(); }
};
}  // namespace

// The vectors are sized from this->agents, since the parameter has already been moved from at that
// point.
Game::Game(std::vector<std::shared_ptr<GameAgent>> agents, std::shared_ptr<GameDisplay> display,
           std::shared_ptr<GameRules> rules, int startingIndex, bool muteAgents, bool catchExceptions)
    : agents(std::move(agents)),
      display(std::move(display)),
      rules(std::move(rules)),
      startingIndex(startingIndex),
      muteAgents(muteAgents),
      catchExceptions(catchExceptions),
      totalAgentTimes(this->agents.size(), 0.0),
      totalAgentTimeWarnings(this->agents.size(), 0),
      agentOutput(this->agents.size()) {
  if (!this->display || !this->rules) throw std::runtime_error("a game needs a display and rules");
  if (this->agents.empty()) throw std::runtime_error("a game needs at least one agent");
  // run uses startingIndex as its first agent index, so it must be a valid position.
  if (startingIndex < 0 || startingIndex >= static_cast<int>(this->agents.size()))
    throw std::runtime_error("startingIndex " + std::to_string(startingIndex) + " is not an agent index (0 to " +
                             std::to_string(this->agents.size() - 1) + ")");
}

double Game::getProgress() const { return gameOver ? 1.0 : rules->getProgress(*this); }

void Game::_agentCrash(int agentIndex, bool quiet) {
  // Outside a catch handler there is no current exception, so nothing is printed then.
  if (!quiet && std::current_exception()) printCurrentError(std::cerr);
  gameOver = true;
  agentCrashed = true;
  rules->agentCrash(*this, agentIndex);
}

void Game::mute(int agentIndex) {
  if (!muteAgents) return;
  game::divertStandardStreams(agentOutput[static_cast<std::size_t>(agentIndex)].rdbuf());
}

void Game::unmute() {
  if (!muteAgents) return;
  game::restoreStandardStreams();
}

void Game::run() {
  if (!state) throw std::runtime_error("the game has no state: set state before run");
  // Declared before anything that can throw, so any error from here on still restores the streams.
  UnmuteOnExit unmuteOnExit{*this};

  display->initialize(state.data());
  numMoves = 0;

  if (!startAgents()) return;

  int agentIndex = startingIndex;
  const int numAgents = static_cast<int>(agents.size());
  // Round robin: with 3 agents and startingIndex 2, agents move in the order 2, 0, 1, 2, and so
  // on, until rules->process sets gameOver.
  while (!gameOver) {
    if (!playTurn(agentIndex)) return;
    numMoves += 1;
    agentIndex = (agentIndex + 1) % numAgents;
  }

  // display->finish is reached only when no agent crashed at the end.
  if (!finishAgents()) return;
  display->finish();
}

// A crash with the error's trace, printed where the agent's output goes.
// The end of the program (an operation not implemented) is no crash of the
// agent: it goes on to main.
bool Game::endByCrash(int agentIndex) {
  try {
    throw;
  } catch (const core::ProgramEnd&) {
    // ProgramEnd leaves run unhandled, and UnmuteOnExit restores the streams on the way out.
    throw;
  } catch (...) {
  }
  // The streams are still diverted here, so the trace printed by _agentCrash goes into the agent's
  // buffer.
  _agentCrash(agentIndex);
  unmute();
  return false;
}

// An agent out of time: a quiet crash while its output is still diverted.
bool Game::endByTimeout(int agentIndex) {
  // Set before _agentCrash, so the rules' agentCrash can read it from the game.
  agentTimeout = true;
  _agentCrash(agentIndex, true);
  unmute();
  return false;
}

// Each agent in turn sees a copy of the start; false when the game ended there.
bool Game::startAgents() {
  for (std::size_t i = 0; i < agents.size(); ++i) {
    const int index = static_cast<int>(i);
    const std::shared_ptr<GameAgent>& agent = agents[i];
    if (!agent) {
      // The message is written while muted, so it lands in that agent's buffer.
      mute(index);
      std::cerr << "Agent " << index << " failed to load\n";
      unmute();
      _agentCrash(index, true);
      return false;
    }
    Notifications* notifications = notificationsOf(agent);
    if (!notifications) continue;
    mute(index);
    if (catchExceptions) {
      try {
        TimeoutFunction timed([&](const GameStateRef& copy) { notifications->registerInitialState(copy); },
                              wholeSeconds(rules->getMaxStartupTime(index)));
        const double start = core::secondsNow();
        timed(state.deepCopy());
        // Startup time counts toward the agent's total time.
        totalAgentTimes[i] += core::secondsNow() - start;
      } catch (const TimeoutFunctionException&) {
        std::cerr << "Agent " << index << " ran out of time on startup!\n";
        unmute();
        agentTimeout = true;
        _agentCrash(index, true);
        return false;
      } catch (...) {
        return endByCrash(index);
      }
    } else {
      // Without catchExceptions there is no time limit, and an error leaves run.
      notifications->registerInitialState(state.deepCopy());
    }
    unmute();
  }
  return true;
}

// One move of one agent; false when the game ended in it.
bool Game::playTurn(int agentIndex) {
  const std::size_t i = static_cast<std::size_t>(agentIndex);
  GameAgent& agent = *agents[i];
  double moveTime = 0;
  bool skipAction = false;

  GameStateRef observation;
  if (Notifications* notifications = notificationsOf(agents[i])) {
    mute(agentIndex);
    if (catchExceptions) {
      try {
        TimeoutFunction timed([&](const GameStateRef& copy) { return notifications->observationFunction(copy); },
                              wholeSeconds(rules->getMoveTimeout(agentIndex)));
        const double start = core::secondsNow();
        try {
          observation = timed(state.deepCopy());
        } catch (const TimeoutFunctionException&) {
          // A timed-out observation does not end the turn on the spot: skipAction makes the action
          // phase throw a timeout at once.
          skipAction = true;
        }
        // moveTime includes the observation, so it counts against this move's limit.
        moveTime += core::secondsNow() - start;
        unmute();
      } catch (...) {
        return endByCrash(agentIndex);
      }
    } else {
      observation = notifications->observationFunction(state.deepCopy());
    }
    unmute();
  } else {
    observation = state.deepCopy();
  }

  core::MaybeAction action;
  mute(agentIndex);
  if (catchExceptions) {
    try {
      const double start = core::secondsNow();
      try {
        if (skipAction) throw TimeoutFunctionException();
        TimeoutFunction timed([&](const GameStateRef& seen) { return agent.getAction(seen); },
                              wholeSeconds(rules->getMoveTimeout(agentIndex)) - wholeSeconds(moveTime));
        action = timed(observation);
      } catch (const TimeoutFunctionException&) {
        std::cerr << "Agent " << agentIndex << " timed out on a single move!\n";
        return endByTimeout(agentIndex);
      }
      moveTime += core::secondsNow() - start;

      // moveTime now covers both the observation and the action.
      if (moveTime > rules->getMoveWarningTime(agentIndex)) {
        totalAgentTimeWarnings[i] += 1;
        std::cerr << "Agent " << agentIndex << " took too long to make a move! This is warning "
                  << totalAgentTimeWarnings[i] << "\n";
        // The game ends only when the count exceeds the maximum: with a maximum of 3, the fourth
        // slow move ends it.
        if (totalAgentTimeWarnings[i] > rules->getMaxTimeWarnings(agentIndex)) {
          std::cerr << "Agent " << agentIndex << " exceeded the maximum number of warnings: "
                    << totalAgentTimeWarnings[i] << "\n";
          return endByTimeout(agentIndex);
        }
      }

      totalAgentTimes[i] += moveTime;
      if (totalAgentTimes[i] > rules->getMaxTotalTime(agentIndex)) {
        std::cerr << "Agent " << agentIndex << " ran out of time! (time: " << core::twoDecimals(totalAgentTimes[i]) << ")\n";
        return endByTimeout(agentIndex);
      }
      unmute();
    } catch (...) {
      return endByCrash(agentIndex);
    }
  } else {
    action = agent.getAction(observation);
  }
  unmute();

  // Recorded before the successor is built, so a failing move still appears in the history.
  moveHistory.emplace_back(agentIndex, action);

  const auto successor = [&] {
    // A missing action is turned into an error, so it follows the same crash path as a failing
    // successor.
    if (!action) throw std::runtime_error("Agent " + std::to_string(agentIndex) + " chose no action");
    return state.generateSuccessor(agentIndex, *action);
  };
  if (catchExceptions) {
    try {
      state = successor();
    } catch (...) {
      // Muted again so the error trace goes into the agent's buffer, as it does for the other
      // crashes.
      mute(agentIndex);
      return endByCrash(agentIndex);
    }
  } else {
    state = successor();
  }

  display->update(state.data());
  // The rules see the new state after the display does; they may set gameOver, which ends the loop
  // in run.
  rules->process(state, *this);
  return true;
}

// Every agent that wants it sees the final state itself; false when one crashed.
bool Game::finishAgents() {
  for (std::size_t i = 0; i < agents.size(); ++i) {
    Notifications* notifications = notificationsOf(agents[i]);
    if (!notifications) continue;
    const int index = static_cast<int>(i);
    try {
      mute(index);
      notifications->final(state);
      unmute();
    } catch (...) {
      // There is no time limit here; without catchExceptions the error leaves run.
      if (!catchExceptions) throw;
      return endByCrash(index);
    }
  }
  return true;
}

}  // namespace mdplab::game
