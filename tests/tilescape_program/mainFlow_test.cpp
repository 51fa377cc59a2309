#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mdplab/core/programEnd.hpp"
#include "mdplab/gridworld/display.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/textTilescapeDisplay.hpp"
#include "programs/tilescape/mainFlow.hpp"
#include "seeded.hpp"

using namespace mdplab::gridworld;
using namespace mdplab::programs::tilescape;
using mdplab::core::ProgramEnd;

namespace {

// The built-in layout the options name, as the command line hands it on.
Grid layoutOf(const Options& options) { return makeLayout(options.grid)->grid(); }

// Runs the main flow in text mode and returns what it printed.
std::string run(Options options, std::uint32_t seed) {
  Seeded seeded(seed);
  options.textDisplay = true;
  std::istringstream noMoves;
  testing::internal::CaptureStdout();
  EXPECT_EQ(runTilescape(options, layoutOf(options), {}, {&noMoves}), 0);
  return testing::internal::GetCapturedStdout();
}

// The Q-value table that follows the message, up to the next message.
std::string tableAfter(const std::string& out, const std::string& message) {
  const std::size_t start = out.find(message + "\n");
  EXPECT_NE(start, std::string::npos) << message;
  if (start == std::string::npos) return "";
  const std::size_t begin = start + message.size() + 1;
  return out.substr(begin, out.find("\nVALUES AFTER", begin) - begin);
}

}  // namespace

TEST(MainFlow, QLearningStopsLearningAfterItsHundredTrainingEpisodes) {
  Options options;
  options.agent = "q";
  options.quiet = true;
  options.grid = "CliffGrid";
  options.episodes = 100;
  const std::string after100 = tableAfter(run(options, 7), "Q-VALUES AFTER 100 EPISODES");
  options.episodes = 130;
  const std::string after130 = tableAfter(run(options, 7), "Q-VALUES AFTER 130 EPISODES");
  options.episodes = 99;
  const std::string after99 = tableAfter(run(options, 7), "Q-VALUES AFTER 99 EPISODES");
  EXPECT_EQ(after130, after100);
  EXPECT_NE(after99, after100);
}

TEST(MainFlow, UnknownAgentFailsAfterTheDisplayStarted) {
  Options options;
  options.textDisplay = true;
  options.agent = "smart";
  std::istringstream noMoves;
  try {
    runTilescape(options, layoutOf(options), {}, {&noMoves});
    FAIL() << "no error";
  } catch (const UnknownAgentType& error) {
    EXPECT_STREQ(error.what(), "Unknown agent type: smart");
  }
}

TEST(MainFlow, TextModeUsesTheTextDisplay) {
  EXPECT_NE(dynamic_cast<TextTilescapeDisplay*>(makeDisplay({.textDisplay = true}, getBookGrid(), {}).get()), nullptr);
}

namespace {

// A window stand-in that records what the main flow asks of it.
class RecordingDisplay final : public TilescapeDisplay {
 public:
  explicit RecordingDisplay(std::vector<std::string>& calls) : calls_(calls) {}
  void start() override { calls_.push_back("start"); }
  void pause() override { calls_.push_back("pause"); }
  void displayValues(ValueAgent&, std::optional<State> state, std::optional<std::string> message) override {
    record("values", state, message);
  }
  void displayNullValues(std::optional<State> state, std::optional<std::string> message) override {
    record("layout", state, message);
  }
  void displayQValues(ValueAgent&, std::optional<State> state, std::optional<std::string> message) override {
    record("qvalues", state, message);
  }

 private:
  void record(const std::string& what, const std::optional<State>& state, const std::optional<std::string>& message) {
    calls_.push_back(what + (state ? " " + state->toString() : "") + (message ? " '" + *message + "'" : ""));
  }
  std::vector<std::string>& calls_;
};

struct WindowRun {
  std::vector<std::string> calls;
  std::vector<std::string> moves;  // what the keyboard answers, in turn
  std::size_t nextMove = 0;
  std::string out;
  std::string error;  // what() of the error that ended the run, if any

  int run(Options options) {
    Seeded seeded;
    const Window window{
        .openDisplay = [this](const Options&, TilescapePtr) { return std::make_unique<RecordingDisplay>(calls); },
        .readMove = [this](const State&, const Tilescape&) -> MaybeAction {
          if (nextMove == moves.size()) throw ProgramEnd{0};
          return moves[nextMove++];
        }};
    testing::internal::CaptureStdout();
    int status = -1;
    try {
      status = runTilescape(options, layoutOf(options), window, {});
    } catch (const ProgramEnd& end) {
      status = end.status;
    } catch (const std::exception& e) {
      error = e.what();
    }
    out = testing::internal::GetCapturedStdout();
    return status;
  }
};

}  // namespace

TEST(MainFlow, ValuePhaseCallsAndPausesWhateverThePauseOption) {
  WindowRun window;
  EXPECT_EQ(window.run({.iters = 2, .episodes = 0, .agent = "asynchvalue", .valueSteps = true}), 0);
  EXPECT_EQ(window.calls, (std::vector<std::string>{
                              "start",
                              "values 'VALUES AFTER 0 ITERATIONS'", "pause",
                              "values 'VALUES AFTER 1 ITERATIONS'", "pause",
                              "values 'VALUES AFTER 2 ITERATIONS'", "pause",
                              "qvalues 'Q-VALUES AFTER 2 ITERATIONS'", "pause",
                          }));
  EXPECT_EQ(window.out, "");
}

TEST(MainFlow, EpisodeDisplaysPauseOnlyWithThePauseOption) {
  Options options{.noise = 0.0, .agent = "value", .quiet = false};
  for (bool pause : {false, true}) {
    SCOPED_TRACE(pause);
    options.pause = pause;
    WindowRun window;
    EXPECT_EQ(window.run(options), 0);
    // Value iteration's greedy path on BookGrid without noise: five moves and the exit.
    std::vector<std::string> expected{"start", "values 'VALUES AFTER 10 ITERATIONS'", "pause",
                                      "qvalues 'Q-VALUES AFTER 10 ITERATIONS'", "pause"};
    for (const char* state : {"(0, 0)", "(0, 1)", "(0, 2)", "(1, 2)", "(2, 2)", "(3, 2)", "TERMINAL_STATE"}) {
      expected.push_back(std::string("values ") + state + " 'CURRENT VALUES'");
      if (pause) expected.push_back("pause");
    }
    EXPECT_EQ(window.calls, expected);
  }
}

TEST(MainFlow, QuietShowsNoEpisodeButKeepsTheClosingTables) {
  WindowRun window;
  EXPECT_EQ(window.run({.episodes = 3, .agent = "q", .pause = true, .quiet = true}), 0);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"start", "qvalues 'Q-VALUES AFTER 3 EPISODES'", "pause",
                                                    "values 'VALUES AFTER 3 EPISODES'", "pause"}));
}

TEST(MainFlow, ManualModeReadsTheKeyboardShowsTheLayoutAndAlwaysPauses) {
  WindowRun window;
  window.moves = {"north", "north", "east", "east", "east", "exit"};
  EXPECT_EQ(window.run({.noise = 0.0, .quiet = true, .manual = true}), 0);
  std::vector<std::string> expected{"start"};
  for (int step = 0; step < 7; ++step) expected.push_back("pause");  // -q shows nothing but still pauses
  EXPECT_EQ(window.calls, expected);
  EXPECT_EQ(window.out,
            "## Disabling Agents in Manual Mode (-m) ##\n\nRUNNING 1 EPISODES\n\n"
            "\nAVERAGE RETURNS FROM START STATE: 0.5904900000000002\n\n\n");

  WindowRun shown;
  shown.moves = {"south", "exit"};  // (0, 0) south bounces; then "exit" from (0, 0) is illegal
  EXPECT_EQ(shown.run({.noise = 0.0, .manual = true}), -1);
  EXPECT_EQ(shown.error, "Illegal action!");
  EXPECT_EQ(shown.calls, (std::vector<std::string>{"start", "layout (0, 0)", "pause", "layout (0, 0)", "pause"}));
}

TEST(MainFlow, ManualQLearningShowsQValuesAndSkipsTheClosingTables) {
  WindowRun window;
  window.moves = {"east", "east", "east", "north", "exit"};
  EXPECT_EQ(window.run({.noise = 0.0, .agent = "q", .manual = true}), 0);
  EXPECT_EQ(window.calls.front(), "start");
  EXPECT_EQ(window.calls[1], "qvalues (0, 0) 'CURRENT Q-VALUES'");
  EXPECT_EQ(window.calls.back(), "pause");
  EXPECT_EQ(window.calls[window.calls.size() - 2], "qvalues TERMINAL_STATE 'CURRENT Q-VALUES'");
  EXPECT_EQ(window.calls.size(), 1u + 2 * 6);
  EXPECT_EQ(window.out.find("Manual Mode"), std::string::npos);
}

// With --tolerance the value phase opens with how far planning went, in
// the kind's own unit, and the tables name the iterations it took. On
// BookGrid without noise or discount every change is a whole number: a
// change of exactly the tolerance does not stop the sweeps, the cyclic
// agent stops where -i ends even within a round, and prioritized sweeping
// takes the tolerance as its threshold.
TEST(MainFlow, ToleranceLineCountsEachKindsIterationsAndRenamesTheTables) {
  struct Case {
    std::string agent;
    int iterations;
    std::string line;
    int tables;
  };
  const std::vector<Case> cases = {
      {"value", 50, "converged after 7 sweeps (largest change 0.0)", 7},
      {"value", 0, "not converged after 0 sweeps (largest change 0.0)", 0},
      {"asynchvalue", 50, "not converged after 50 single-state updates (largest change 0.0)", 50},
      {"priosweepvalue", 50, "converged after 11 updates (largest change 1.0)", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent + " -i " + std::to_string(c.iterations));
    WindowRun window;
    EXPECT_EQ(window.run({.discount = 1.0, .noise = 0.0, .iters = c.iterations, .episodes = 0, .agent = c.agent,
                          .tolerance = 1.0}),
              0);
    EXPECT_EQ(window.out, c.line + "\n\n");
    const std::string tables = std::to_string(c.tables);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"start", "values 'VALUES AFTER " + tables + " ITERATIONS'",
                                                      "pause", "qvalues 'Q-VALUES AFTER " + tables + " ITERATIONS'",
                                                      "pause"}));
  }
}
