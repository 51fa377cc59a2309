/*
 * Tests the game loop by running small games on a board where agents can neither eat nor meet, so
 * only the rules' move limit, a timeout or a failure ends each run. Scripted agents log every
 * notification to one shared log, and each can be told to sleep, to pick its own action or to
 * throw. After each run a test compares the order of the logged calls, the move history, the crash
 * and timeout flags, the crashes and progress the rules saw, and the display's counters. Fixture
 * owns the rules, display and log, and its game() sets the starting state that run requires.
 * CapturedStreams holds standard output and error so the messages can be compared.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capturedStreams.hpp"
#include "mdplab/game/game.hpp"
#include "notDefined.hpp"
#include "tinyGame.hpp"

using mdplab::core::MaybeAction;
using mdplab::game::Game;
using mdplab::game::GameAgent;
using mdplab::game::GameStateRef;
using testing::ElementsAre;
using testing::MatchesRegex;
using tiny::Limits;

namespace {
using Log = std::vector<std::string>;
using History = std::vector<std::pair<int, MaybeAction>>;

// A zero or negative duration skips the sleep, so the all-zero default Behaviour adds no delay.
void sleepFor(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// How long each notification takes, and what the agent does when it acts.
struct Behaviour {
  // Seconds slept in registerInitialState, observationFunction and getAction. Tests set them just
  // past a limit, such as 0.06 against a 0.05 warning, so the timing check fires every time.
  double startup = 0;
  double observe = 0;
  double move = 0;
  // Replaces the agent's choice (the first legal move) when set.
  std::function<MaybeAction(const GameStateRef&)> choose = {};
  // Runs last in final, after the state has been stored, so a throw from it still leaves the state
  // in finals.
  std::function<void()> onFinal = {};
};

// An agent with every notification: logs each call, sleeps as told, prints
// one line when it moves, and keeps the states it was shown at the end.
class ScriptedAgent final : public GameAgent, public mdplab::features::GameNotifications<GameStateRef> {
 public:
  // The index is both the agent's turn slot in the game and the number written into each log
  // entry, such as "act 1".
  ScriptedAgent(int index, std::shared_ptr<Log> log, Behaviour behaviour = {})
      : GameAgent(index), log_(std::move(log)), behaviour_(std::move(behaviour)) {}

  // The entry is logged before the sleep, so a start-up that times out still shows "start 0" in
  // the log.
  void registerInitialState(const GameStateRef&) override {
    log_->push_back("start " + std::to_string(index));
    sleepFor(behaviour_.startup);
  }
  // Logs before sleeping so that an observation which times out still appears as "observe 0". It
  // returns the state it was given unchanged.
  GameStateRef observationFunction(const GameStateRef& state) override {
    log_->push_back("observe " + std::to_string(index));
    sleepFor(behaviour_.observe);
    return state;
  }
  // Prints one line to standard output so the muting test can see where agent output goes. With no
  // choose set, it takes the first legal action, which on the chambers board alternates East and
  // West in the expected histories.
  MaybeAction getAction(const GameStateRef& state) override {
    log_->push_back("act " + std::to_string(index));
    sleepFor(behaviour_.move);
    std::cout << "agent " << index << " moves\n";
    if (behaviour_.choose) return behaviour_.choose(state);
    return tiny::tinyState(state).getLegalActions(index).front();
  }
  // Stores every state passed in, so a test can check that all agents received the same object as
  // game->state.
  void final(const GameStateRef& state) override {
    log_->push_back("final " + std::to_string(index));
    finals.push_back(state);
    if (behaviour_.onFinal) behaviour_.onFinal();
  }

  std::vector<GameStateRef> finals;

 private:
  std::shared_ptr<Log> log_;
  Behaviour behaviour_;
};

// An agent without notifications: it only acts, on what it is given.
class PlainAgent final : public GameAgent {
 public:
  // Stores each state it receives in observed, so the first test can check that an agent without
  // notifications gets a copy.
  PlainAgent(int index, std::shared_ptr<Log> log) : GameAgent(index), log_(std::move(log)) {}
  MaybeAction getAction(const GameStateRef& state) override {
    log_->push_back("act " + std::to_string(index));
    observed.push_back(state);
    return tiny::tinyState(state).getLegalActions(index).front();
  }
  std::vector<GameStateRef> observed;

 private:
  std::shared_ptr<Log> log_;
};

// Each agent walks east and west in a chamber of its own: nobody eats or
// meets, so only the rules' move limit (or a failure) ends the game.
std::shared_ptr<const tiny::TinyLayout> chambers() {
  // Each ghost and the roamer has a two-cell chamber closed by walls, so it can only step between
  // its two cells. The first legal action from the left cell is East and from the right cell is
  // West.
  return std::make_shared<tiny::TinyLayout>(std::vector<std::string>{"%%%%%%%%%%", "%P %G %G %", "%%%%%%%%%%"});
}

// A game on the chambers board with its rules, display and shared log.
struct Fixture {
  // maxMoves goes to TinyRules. The tests expect the game to end after exactly that many moves,
  // such as 7 in the first test and 2 in the second.
  explicit Fixture(Limits limits = {}, int maxMoves = 100)
      : log(std::make_shared<Log>()),
        rules(std::make_shared<tiny::TinyRules>(limits, maxMoves)),
        display(std::make_shared<tiny::RecordingDisplay>()) {}

  std::shared_ptr<ScriptedAgent> scripted(int index, Behaviour behaviour = {}) {
    return std::make_shared<ScriptedAgent>(index, log, std::move(behaviour));
  }

  // The state is set after construction and before the caller runs the game, because run throws
  // when no state has been set.
  std::unique_ptr<Game> game(std::vector<std::shared_ptr<GameAgent>> agents, int startingIndex = 0,
                             bool muteAgents = false, bool catchExceptions = true) {
    // Every agent after the first is placed as a ghost, null entries included. So {agent, nullptr}
    // still builds a board with one ghost.
    const int ghosts = static_cast<int>(agents.size()) - 1;
    auto made = std::make_unique<Game>(std::move(agents), display, rules, startingIndex, muteAgents, catchExceptions);
    made->state = tiny::TinyState::start(chambers(), ghosts);
    return made;
  }

  std::shared_ptr<Log> log;
  std::shared_ptr<tiny::TinyRules> rules;
  std::shared_ptr<tiny::RecordingDisplay> display;
};
}  // namespace

// Starting at index 1, turns go 1, 2, 0. The plain agent 2 has no notifications, so the log never
// holds "start 2", "observe 2" or "final 2".
TEST(Game, AgentsTakeTurnsFromTheStartingIndex) {
  Fixture f({}, 7);
  auto a0 = f.scripted(0);
  auto a1 = f.scripted(1);
  auto a2 = std::make_shared<PlainAgent>(2, f.log);
  auto game = f.game({a0, a1, a2}, 1);
  CapturedStreams streams;
  game->run();

  EXPECT_EQ(game->moveHistory, (History{{1, "East"}, {2, "East"}, {0, "East"}, {1, "West"}, {2, "West"},
                                        {0, "West"}, {1, "East"}}));
  // Each notifying agent is observed right before it acts. The final notifications follow the
  // seventh move.
  EXPECT_THAT(*f.log, ElementsAre("start 0", "start 1", "observe 1", "act 1", "act 2", "observe 0", "act 0",
                                  "observe 1", "act 1", "act 2", "observe 0", "act 0", "observe 1", "act 1",
                                  "final 0", "final 1"));
  EXPECT_EQ(game->numMoves, 7);
  EXPECT_TRUE(game->gameOver);
  EXPECT_FALSE(game->agentCrashed);
  EXPECT_EQ(game->getProgress(), 1.0);
  // After each move the rules are given numMoves divided by maxMoves: the third move of 7 gives
  // 3.0/7, and the seventh gives 1.
  EXPECT_EQ(f.rules->progressSeen, (std::vector<double>{1.0 / 7, 2.0 / 7, 3.0 / 7, 4.0 / 7, 5.0 / 7, 6.0 / 7, 1.0}));
  EXPECT_EQ(f.display->initialized, 1);
  EXPECT_EQ(f.display->updates, 7);
  EXPECT_EQ(f.display->finished, 1);
  // What the display shows last is the text of the state the game ended in.
  EXPECT_EQ(f.display->lastPicture, game->state.data().toString());
  EXPECT_EQ(streams.err(), "");

  // An agent without an observation function is shown a copy of the state.
  ASSERT_EQ(a2->observed.size(), 2u);
  EXPECT_NE(a2->observed[0].shared(), game->state.shared());
}

// With maxMoves 2 and starting index 0, agents 0 and 1 each move once, and then all three receive
// final.
TEST(Game, ProcessEndsTheGameAndEveryFinalSeesTheSameState) {
  Fixture f({}, 2);
  auto a0 = f.scripted(0);
  auto a1 = f.scripted(1);
  auto a2 = f.scripted(2);
  auto game = f.game({a0, a1, a2});
  CapturedStreams streams;
  game->run();

  // The rules end the game after the second move: the third agent never acts.
  EXPECT_THAT(*f.log, ElementsAre("start 0", "start 1", "start 2", "observe 0", "act 0", "observe 1", "act 1",
                                  "final 0", "final 1", "final 2"));
  for (const auto* agent : {a0.get(), a1.get(), a2.get()}) {
    ASSERT_EQ(agent->finals.size(), 1u);
    // Compares the shared pointers, so every final must receive the game's own state object.
    EXPECT_EQ(agent->finals[0].shared(), game->state.shared());  // the state itself, not a copy
  }
}

// Agent 1 is null. Agent 0's start-up runs before the failure is reported, in both catchExceptions
// modes. The crash is reported to the rules for index 1, and the display is initialized but never
// finished.
TEST(Game, AnAbsentAgentEndsTheGameAfterTheStartUpBeforeIt) {
  for (bool catchExceptions : {false, true}) {
    SCOPED_TRACE(catchExceptions ? "with catchExceptions" : "without catchExceptions");
    Fixture f;
    auto game = f.game({f.scripted(0), nullptr}, 0, false, catchExceptions);
    CapturedStreams streams;
    game->run();

    EXPECT_EQ(streams.err(), "Agent 1 failed to load\n");
    EXPECT_THAT(*f.log, ElementsAre("start 0"));
    EXPECT_TRUE(game->gameOver);
    EXPECT_TRUE(game->agentCrashed);
    EXPECT_FALSE(game->agentTimeout);
    EXPECT_TRUE(game->moveHistory.empty());
    EXPECT_EQ(f.rules->crashes, std::vector<int>{1});
    EXPECT_EQ(f.display->initialized, 1);
    EXPECT_EQ(f.display->finished, 0);
  }
}

// The warning limit is 0.05 seconds and agent 0 takes 0.06 on each move. Its first two slow moves
// get warnings 1 and 2 and still count. Its third slow move is warning 3, which is over
// maxWarnings 2, so the game stops as a crash of agent 0.
TEST(Game, TheThirdSlowMoveExceedsTwoWarnings) {
  Limits limits;
  limits.moveWarning = 0.05;
  limits.maxWarnings = 2;
  Fixture f(limits);
  auto game = f.game({f.scripted(0, {.move = 0.06}), f.scripted(1)});
  CapturedStreams streams;
  game->run();

  EXPECT_EQ(streams.err(),
            "Agent 0 took too long to make a move! This is warning 1\n"
            "Agent 0 took too long to make a move! This is warning 2\n"
            "Agent 0 took too long to make a move! This is warning 3\n"
            "Agent 0 exceeded the maximum number of warnings: 3\n");
  // Four moves are recorded; agent 0's third move, the one that went over the limit, is not among
  // them.
  EXPECT_EQ(game->moveHistory, (History{{0, "East"}, {1, "East"}, {0, "West"}, {1, "West"}}));
  EXPECT_EQ(game->totalAgentTimeWarnings, (std::vector<int>{3, 0}));
  EXPECT_TRUE(game->agentTimeout);
  EXPECT_TRUE(game->agentCrashed);
  EXPECT_EQ(f.rules->crashes, std::vector<int>{0});
  EXPECT_EQ(f.display->finished, 0);
  // The two slow moves that were let through count towards the total.
  EXPECT_GE(game->totalAgentTimes[0], 0.12);
  EXPECT_LT(game->totalAgentTimes[1], 0.05);
}

// The total budget is 0.15 seconds and the start-up alone takes 0.2. The total is checked after a
// move rather than after start-up, so agent 0 still observes and acts before it is stopped.
TEST(Game, StartUpTimeCountsTowardsTheTotalCheckedAfterMoves) {
  Limits limits;
  limits.totalTime = 0.15;
  Fixture f(limits);
  auto game = f.game({f.scripted(0, {.startup = 0.2}), f.scripted(1)});
  CapturedStreams streams;
  game->run();

  // The start-up alone is over the budget, yet the agent still gets its move.
  EXPECT_THAT(*f.log, ElementsAre("start 0", "start 1", "observe 0", "act 0"));
  // The reported time has two decimals and is at least 0.20, the length of the start-up sleep.
  EXPECT_THAT(streams.err(), MatchesRegex("Agent 0 ran out of time! \\(time: 0\\.[2-9][0-9]\\)\n"));
  EXPECT_GE(game->totalAgentTimes[0], 0.2);
  EXPECT_TRUE(game->agentTimeout);
  EXPECT_TRUE(game->moveHistory.empty());
}

TEST(Game, TimeOutsOfOneWholeSecond) {
  struct Case {
    const char* name;
    Behaviour behaviour;
    Limits limits;
    const char* message;
    Log log;
  };
  // Only the start-up limit changes here; every other Limits field keeps its default.
  Limits startup;
  startup.startup = 1;
  Limits move;
  move.moveTimeout = 1.9;  // limits are whole seconds: this is 1
  // A start-up over 1 second stops the game before agent 1 starts. A slow observation and a slow
  // getAction are both measured against the 1-second move timeout, and each reports a single-move
  // timeout.
  const std::vector<Case> cases = {
      {"start-up", {.startup = 1.05}, startup, "Agent 0 ran out of time on startup!\n", {"start 0"}},
      {"observation", {.observe = 1.05}, move, "Agent 0 timed out on a single move!\n",
       {"start 0", "start 1", "observe 0"}},
      {"single move", {.move = 1.05}, move, "Agent 0 timed out on a single move!\n",
       {"start 0", "start 1", "observe 0", "act 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.limits);
    auto game = f.game({f.scripted(0, c.behaviour), f.scripted(1)});
    CapturedStreams streams;
    game->run();

    EXPECT_EQ(streams.err(), c.message);
    EXPECT_EQ(*f.log, c.log);
    EXPECT_TRUE(game->agentTimeout);
    EXPECT_TRUE(game->agentCrashed);
    EXPECT_TRUE(game->moveHistory.empty());
    EXPECT_EQ(f.rules->crashes, std::vector<int>{0});
    EXPECT_EQ(f.display->finished, 0);
  }
}

// maxWarnings 0 means agent 1's first slow move already goes over the limit, which gives the two
// messages below. Muted, each agent's printing and its own messages go to its buffer in
// agentOutput. Not muted, they go to the captured streams.
TEST(Game, MutingSendsEachAgentsOutputAndMessagesToItsBuffer) {
  for (bool muted : {true, false}) {
    SCOPED_TRACE(muted ? "muted" : "not muted");
    Limits limits;
    limits.moveWarning = 0.05;
    limits.maxWarnings = 0;
    Fixture f(limits);
    auto game = f.game({f.scripted(0), f.scripted(1, {.move = 0.06})}, 0, muted);
    CapturedStreams streams;
    game->run();

    const std::string messages =
        "Agent 1 took too long to make a move! This is warning 1\n"
        "Agent 1 exceeded the maximum number of warnings: 1\n";
    // The captured streams must still be in place after run, whether run redirected output or not.
    EXPECT_TRUE(streams.inForce());
    if (muted) {
      EXPECT_EQ(game->agentOutput[0].str(), "agent 0 moves\n");
      EXPECT_EQ(game->agentOutput[1].str(), "agent 1 moves\n" + messages);
      EXPECT_EQ(streams.out(), "");
      EXPECT_EQ(streams.err(), "");
    } else {
      EXPECT_EQ(game->agentOutput[0].str(), "");
      EXPECT_EQ(game->agentOutput[1].str(), "");
      EXPECT_EQ(streams.out(), "agent 0 moves\nagent 1 moves\n");
      EXPECT_EQ(streams.err(), messages);
    }
  }
}

// Each failure by agent 0 is reported as a crash, with a trace of the form "type: message". The
// moves count shows where it happened: 0 when getAction throws, 1 when the first move is illegal
// or empty, and 2 when the game reaches its limit and final throws.
TEST(Game, AgentErrorsBecomeCrashesWithTheirTrace) {
  struct Case {
    const char* name;
    Behaviour behaviour;
    std::string trace;
    std::size_t moves;  // recorded before the failure
  };
  const std::vector<Case> cases = {
      {"error in getAction",
       {.choose = [](const GameStateRef&) -> MaybeAction { throw std::runtime_error("boom"); }},
       "std::runtime_error: boom\n", 0},
      {"illegal move", {.choose = [](const GameStateRef&) -> MaybeAction { return "North"; }},
       "std::runtime_error: Illegal action North\n", 1},
      {"no action", {.choose = [](const GameStateRef&) -> MaybeAction { return std::nullopt; }},
       "std::runtime_error: Agent 0 chose no action\n", 1},
      {"error in final", {.onFinal = [] { throw std::logic_error("no final"); }}, "std::logic_error: no final\n", 2},
  };
  for (bool muted : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (muted ? ", muted" : ""));
      Fixture f({}, 2);
      auto game = f.game({f.scripted(0, c.behaviour), f.scripted(1)}, 0, muted);
      CapturedStreams streams;
      game->run();

      // When muted, agent 0's buffer starts with its single "agent 0 moves" line, so the trace is
      // everything after the first newline.
      EXPECT_EQ(muted ? game->agentOutput[0].str().substr(game->agentOutput[0].str().find('\n') + 1) : streams.err(),
                c.trace);
      EXPECT_TRUE(game->agentCrashed);
      EXPECT_FALSE(game->agentTimeout);
      EXPECT_EQ(game->moveHistory.size(), c.moves);
      EXPECT_EQ(f.rules->crashes, std::vector<int>{0});
      EXPECT_EQ(f.display->finished, 0);
      EXPECT_TRUE(streams.inForce());
    }
  }
}

// Without catchExceptions, an error from getAction or from final leaves run as the same exception.
// The crash flag stays false and the captured streams stay in place.
TEST(Game, WithoutCatchExceptionsErrorsLeaveRunWithTheStreamsRestored) {
  const std::vector<Behaviour> failures = {
      {.choose = [](const GameStateRef&) -> MaybeAction { throw std::runtime_error("boom"); }},
      {.onFinal = [] { throw std::runtime_error("boom"); }},
  };
  for (const Behaviour& failure : failures) {
    Fixture f({}, 1);
    auto game = f.game({f.scripted(0, failure), f.scripted(1)}, 0, true, false);
    CapturedStreams streams;
    // The inner handler checks the message and rethrows, so EXPECT_THROW still sees the
    // runtime_error.
    EXPECT_THROW(
        {
          try {
            game->run();
          } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "boom");
            throw;
          }
        },
        std::runtime_error);
    EXPECT_TRUE(streams.inForce());
    EXPECT_FALSE(game->agentCrashed);
  }
}

namespace {
// An agent's operations left unimplemented.
MaybeAction unwrittenChoice(const GameStateRef&) { mdplab::core::raiseNotDefined(); }
void unwrittenFinal() { mdplab::core::raiseNotDefined(); }
}  // namespace

// An operation left unimplemented is no crash of its agent: it ends the
// program with status 1, whether the loop catches the agents' errors or not.
TEST(Game, AnOperationNotImplementedEndsTheProgramThroughTheLoop) {
  // Each case names the function, and the report of the program's end is matched against that name
  // and this file's name.
  const struct {
    const char* name;
    Behaviour behaviour;
  } failures[] = {{"unwrittenChoice", {.choose = unwrittenChoice}}, {"unwrittenFinal", {.onFinal = unwrittenFinal}}};
  for (bool catchExceptions : {true, false}) {
    for (const auto& failure : failures) {
      SCOPED_TRACE(std::string(failure.name) + (catchExceptions ? ", with catchExceptions" : ""));
      Fixture f({}, 1);
      auto game = f.game({f.scripted(0, failure.behaviour), f.scripted(1)}, 0, true, catchExceptions);
      CapturedStreams streams;
      EXPECT_THAT(programEndReport([&] { game->run(); }),
                  reportsNotImplemented(failure.name, "gameLoop_test.cpp"));
      EXPECT_TRUE(streams.inForce());
      // No crash is recorded on the game or sent to the rules, whether or not catchExceptions is
      // set.
      EXPECT_FALSE(game->agentCrashed);
      EXPECT_TRUE(f.rules->crashes.empty());
    }
  }
}

// Every limit is zero, which would fail any timed agent. With catchExceptions false the game still
// plays all 4 moves, prints no message and leaves both total times at 0.
TEST(Game, WithoutCatchExceptionsNothingIsTimed) {
  Limits limits;
  limits.moveWarning = 0;
  limits.totalTime = 0;
  limits.maxWarnings = 0;
  limits.moveTimeout = 0;
  limits.startup = 0;
  Fixture f(limits, 4);
  auto game = f.game({f.scripted(0, {.startup = 0.01, .move = 0.01}), f.scripted(1)}, 0, false, false);
  CapturedStreams streams;
  game->run();

  EXPECT_EQ(streams.err(), "");
  EXPECT_EQ(game->moveHistory.size(), 4u);
  EXPECT_FALSE(game->agentCrashed);
  EXPECT_EQ(game->totalAgentTimes, (std::vector<double>{0, 0}));
  EXPECT_EQ(f.display->finished, 1);
}

TEST(Game, RefusesAGameItCannotRun) {
  Fixture f;
  // Game construction throws for an empty agent list, and for a starting index of 1 when there is
  // only one agent.
  EXPECT_THROW(Game({}, f.display, f.rules), std::runtime_error);
  EXPECT_THROW(Game({f.scripted(0)}, f.display, f.rules, 1), std::runtime_error);
  // Construction succeeds without a state, but run then throws with the message checked below.
  Game stateless({f.scripted(0)}, f.display, f.rules);
  try {
    stateless.run();
    FAIL() << "a game without a state ran";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "the game has no state: set state before run");
  }
}
