// The built tilescape program, run as a user runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/agents/valueIterationAgents.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/textTilescapeDisplay.hpp"
#include "runProgram.hpp"

namespace {

// Standard input is a temporary file holding `input`, so an empty input is an immediate end of
// file and never a wait.
ProgramResult runTilescape(const std::vector<std::string>& arguments, const std::string& input = "") {
  return runProgram(TILESCAPE_BIN, arguments, input);
}

// Counts occurrences that do not overlap, because the search resumes just past each match: "aaaa"
// holds "aa" twice, not three times.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The help output and every command-line error both begin with this line, on standard output and
// standard error respectively.
const std::string kUsage = "usage: tilescape [options]\n";

// Whether the output is only the RUNNING and AVERAGE lines of that many
// episodes, the average a number with a decimal point.
bool isQuietRun(const std::string& out, int episodes) {
  // For 25 episodes the output must start with "\nRUNNING 25 EPISODES\n\n\nAVERAGE RETURNS FROM
  // START STATE: " and end with three newlines, with only the average in between.
  const std::string head = "\nRUNNING " + std::to_string(episodes) + " EPISODES\n\n\nAVERAGE RETURNS FROM START STATE: ";
  const std::string tail = "\n\n\n";
  // The size must be strictly greater than head plus tail, so an output that is only the frame,
  // with no average, is refused before substr runs.
  if (out.size() <= head.size() + tail.size() || out.compare(0, head.size(), head) != 0 ||
      out.compare(out.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string average = out.substr(head.size(), out.size() - head.size() - tail.size());
  char* end = nullptr;
  // The average must be a number from its first character to its last and must contain a decimal
  // point: "0.0" and "-1.25" pass, while "0", "1.5x" and the empty text fail.
  std::strtod(average.c_str(), &end);
  return end == average.c_str() + average.size() && average.find('.') != std::string::npos;
}

}  // namespace

TEST(TilescapeCli, HelpListsTheOptionsAndEndsWithZero) {
  // "--hel" is a shortened --help and must be taken as it.
  for (const char* flag : {"-h", "--help", "--hel"}) {
    const ProgramResult r = runTilescape({flag});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, kUsage.size()), kUsage);
    EXPECT_NE(r.out.find("-k, --episodes=K"), std::string::npos);
    EXPECT_NE(r.out.find("Number of epsiodes of the MDP to run (default 1)"), std::string::npos);
    EXPECT_NE(r.out.find("-v, --valueSteps"), std::string::npos);
    // The help text must have no "%default" placeholder left unreplaced.
    EXPECT_EQ(r.out.find("%default"), std::string::npos);
  }
}

TEST(TilescapeCli, CommandLineErrorsShowUsageNameTheOptionAndEndWithTwo) {
  // Each case pairs arguments with the message expected after "tilescape: error: ". Numbers are
  // echoed in the program's own form ("2" as 2.0, "1e20" as 1e+20, "-1e-9" as -1e-09), while nan,
  // inf and 1e400 are refused as unreadable floating-point values before any range check.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--bogus"}, "no such option: --bogus"},
      {{"-t", "-k"}, "option -k: requires a value"},
      {{"-t", "--episodes"}, "option --episodes: requires a value"},
      {{"-t", "-k", "abc"}, "option -k: invalid integer value: 'abc'"},
      {{"-t", "-g", "Nowhere"},
       "option -g/--grid: unknown layout 'Nowhere' (choose from BookGrid, BridgeGrid, CliffGrid, CliffGrid2, "
       "DiscountGrid, MazeGrid)"},
      {{"-t", "-s", "0"}, "option -s/--speed: invalid speed 0.0 (it must be greater than 0)"},
      // values outside their meaning, which would hang a run or print nonsense
      {{"-t", "-d", "1.5"}, "option -d/--discount: invalid value 1.5 (it must be between 0 and 1)"},
      {{"-t", "-d", "2"}, "option -d/--discount: invalid value 2.0 (it must be between 0 and 1)"},
      {{"-t", "-d", "-0.5"}, "option -d/--discount: invalid value -0.5 (it must be between 0 and 1)"},
      {{"-t", "-d", "1e20"}, "option -d/--discount: invalid value 1e+20 (it must be between 0 and 1)"},
      {{"-t", "-d", "1e308", "-r", "1e308"},
       "option -d/--discount: invalid value 1e+308 (it must be between 0 and 1)"},
      {{"-t", "-d", "nan"}, "option -d: invalid floating-point value: 'nan'"},
      {{"-t", "-r", "inf"}, "option -r: invalid floating-point value: 'inf'"},
      {{"-t", "-r", "1e400"}, "option -r: invalid floating-point value: '1e400'"},
      {{"-t", "-a", "q", "-l", "1", "-r", "1e308"},
       "option -r/--livingReward: invalid value 1e+308 (it must be from -1e+100 to 1e+100)"},
      {{"-t", "-r", "-2e100"}, "option -r/--livingReward: invalid value -2e+100 (it must be from -1e+100 to 1e+100)"},
      {{"-t", "-n", "1.5"}, "option -n/--noise: invalid value 1.5 (it must be between 0 and 1)"},
      {{"-t", "-n", "2"}, "option -n/--noise: invalid value 2.0 (it must be between 0 and 1)"},
      {{"-t", "-n", "-1e-9"}, "option -n/--noise: invalid value -1e-09 (it must be between 0 and 1)"},
      {{"-t", "-e", "1.01"}, "option -e/--epsilon: invalid value 1.01 (it must be between 0 and 1)"},
      {{"-t", "-l", "1e308"}, "option -l/--learningRate: invalid value 1e+308 (it must be between 0 and 1)"},
      {{"-t", "-s", "inf"}, "option -s: invalid floating-point value: 'inf'"},
      {{"-w", "0"}, "option -w/--windowSize: invalid value 0 (it must be from 1 to 1000 pixels)"},
      {{"-w", "-150"}, "option -w/--windowSize: invalid value -150 (it must be from 1 to 1000 pixels)"},
      {{"-w", "8000", "-k", "1", "-q"}, "option -w/--windowSize: invalid value 8000 (it must be from 1 to 1000 pixels)"},
      {{"-w", "50000"}, "option -w/--windowSize: invalid value 50000 (it must be from 1 to 1000 pixels)"},
      {{"-w", "2147483647"},
       "option -w/--windowSize: invalid value 2147483647 (it must be from 1 to 1000 pixels)"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const ProgramResult r = runTilescape(arguments);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.out, "");
    // A command-line error writes nothing to standard output; standard error holds the usage line
    // and then the error, and the status is 2.
    EXPECT_EQ(r.err, kUsage + "tilescape: error: " + message + "\n");
  }
}

TEST(TilescapeCli, AFailedWriteEndsWithOneAndSaysWhy) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"-t", "-a", "value", "-k", "3"}, {"-h"}, {"-t", "-q"}, {"-t", "-m"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    // With /dev/full as standard output, any text the program writes, its help included, fails to
    // be written, and the run must report it with status 1.
    const ProgramResult r = runProgramWith(TILESCAPE_BIN, arguments, "/dev/full");
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "tilescape: cannot write output: No space left on device\n");
  }
}

// A log file that cannot be opened or written (here a full device) fails the
// run, naming the file and the reason, instead of ending 0 without its rows.
TEST(TilescapeCli, ALogThatCannotBeWrittenEndsWithOneAndSaysWhy) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/dev/full", "No space left on device"}, {"/no/such/folder/log.csv", "No such file or directory"}};
  for (const auto& [path, reason] : cases) {
    const ProgramResult r = runTilescape({"-t", "-q", "-a", "q", "-k", "3", "--log", path});
    EXPECT_EQ(r.exitStatus, 1) << path;
    EXPECT_EQ(r.err, "tilescape: cannot write the log " + path + ": " + reason + "\n");
  }
}

TEST(TilescapeCli, ManualMovesThatCannotBeReadAreAnError) {
  // Standard input is the root directory, so the first read of a move fails with "Is a directory".
  const ProgramResult r = runProgramWith(TILESCAPE_BIN, {"-t", "-m", "-q"}, "/dev/null", "/");
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "tilescape: cannot read the moves: Is a directory\n");
}

// An unknown agent fails with "Unknown agent type: " and the name on
// standard error and a non-zero status; a second line lists the agents.
TEST(TilescapeCli, UnknownAgentFailsNamingItThenListsTheAgents) {
  // Names are compared exactly: "Value" is not the value agent, and the empty name is unknown too.
  for (const char* agent : {"clever", "bogus", "Value", ""}) {
    const ProgramResult r = runTilescape({"-t", "-a", agent});
    EXPECT_EQ(r.exitStatus, 1) << agent;
    EXPECT_EQ(r.err, std::string("Unknown agent type: ") + agent +
                         "\ntilescape: the agents are random, value, asynchvalue, priosweepvalue, q, sarsa, "
                         "expectedsarsa, doubleq, sarsalambda, montecarlo, dynaq, rtdp\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(TilescapeCli, ManualModeForgivesAnUnknownAgent) {
  // With empty input the one manual episode ends at its first read, so only the notice and the
  // RUNNING line appear, and no agent was built from the unknown name.
  const ProgramResult r = runTilescape({"-t", "-q", "-m", "-a", "clever"}, "");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "## Disabling Agents in Manual Mode (-m) ##\n\nRUNNING 1 EPISODES\n\n");
}

TEST(TilescapeCli, RandomAgentWithZeroEpisodesRunsTen) {
  const ProgramResult r = runTilescape({"-t", "-a", "random", "-k", "0"});
  EXPECT_EQ(r.exitStatus, 0);
  // Twenty-two characters is the length of "\nRUNNING 10 EPISODES\n\n", so a count of 0 is run as
  // ten episodes.
  EXPECT_EQ(r.out.substr(0, 22), "\nRUNNING 10 EPISODES\n\n");
  EXPECT_EQ(count(r.out, "BEGINNING EPISODE: "), 10);
  EXPECT_EQ(count(r.out, "EPISODE 10 COMPLETE: RETURN WAS "), 1);
  EXPECT_EQ(count(r.out, "\nAVERAGE RETURNS FROM START STATE: "), 1);
}

TEST(TilescapeCli, NegativeEpisodesPrintNeitherLine) {
  for (const char* k : {"-1", "-50"}) {
    // A negative count prints neither the RUNNING line nor the AVERAGE line, and so nothing at
    // all.
    const ProgramResult r = runTilescape({"-t", "-k", k});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

TEST(TilescapeCli, QuietStillPrintsRunningAndAverage) {
  const ProgramResult r = runTilescape({"-t", "-q", "-k", "25", "-g", "MazeGrid"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(isQuietRun(r.out, 25)) << r.out;
}

TEST(TilescapeCli, EveryReturnZeroAveragesToZeroPointZero) {
  // Discount 0 and living reward 0: every return is the first step's reward, 0.0.
  const ProgramResult r = runTilescape({"-t", "-q", "-k", "10", "-d", "0"});
  EXPECT_EQ(r.out, "\nRUNNING 10 EPISODES\n\n\nAVERAGE RETURNS FROM START STATE: 0.0\n\n\n");
}

TEST(TilescapeCli, PauseWithTextDisplayDoesNotWait) {
  // Nothing on standard input: a pause that waited for it would end the run early or hang.
  const ProgramResult r = runTilescape({"-t", "-p", "-k", "3"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(count(r.out, "COMPLETE: RETURN WAS"), 3);
}

TEST(TilescapeCli, EveryStateIsShownWithTheRandomAgentsValues) {
  const ProgramResult r = runTilescape({"-t", "-k", "2", "-g", "CliffGrid", "-n", "0"});
  EXPECT_EQ(r.exitStatus, 0);
  // One table per state visited: one per step plus the terminal state, per episode.
  EXPECT_EQ(count(r.out, "CURRENT VALUES\n"), count(r.out, "Took action: ") + 2);
  // Every values table starts with a line of dashes right after its heading.
  EXPECT_EQ(count(r.out, "CURRENT VALUES\n---"), count(r.out, "CURRENT VALUES\n"));
}

// Moves on standard input steer the agent: with no noise, north, north and
// three times east reach the +1 exit of BookGrid; "s" there means exit.
// Lines that name no move are asked again.
TEST(TilescapeCli, ManualTextModeReadsMovesFromStandardInput) {
  // Input trace: "n" and "north" move north twice, "bogus" and the empty line are asked again,
  // "E", "e" and "east" move east three times, and "s" at the exit exits. The reward of 1 comes on
  // the sixth step, discounted five times at 0.9 to 0.59049, shown here in its full double form.
  const ProgramResult r = runTilescape({"-t", "-m", "-n", "0"}, "n\nnorth\nbogus\n\nE\ne\neast\ns\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  using mdplab::gridworld::State;
  // The bare BookGrid layout with the current cell marked, which the text display prints before
  // each step and once more at the terminal state.
  auto layout = [](State current) {
    std::ostringstream table;
    mdplab::gridworld::prettyPrintNullValues(*mdplab::gridworld::getBookGrid(), current, table);
    return table.str();
  };
  // The four transcript lines of one step, then a blank line.
  auto step = [](const char* from, const char* action, const char* to, const char* reward) {
    return std::string("Started in state: ") + from + "\nTook action: " + action + "\nEnded in state: " + to +
           "\nGot reward: " + reward + "\n\n";
  };
  const std::string expected =
      "## Disabling Agents in Manual Mode (-m) ##\n"
      "\nRUNNING 1 EPISODES\n\n"
      "BEGINNING EPISODE: 1\n\n" +
      layout(State::cell(0, 0)) + step("(0, 0)", "north", "(0, 1)", "0.0") +
      layout(State::cell(0, 1)) + step("(0, 1)", "north", "(0, 2)", "0.0") +
      layout(State::cell(0, 2)) + step("(0, 2)", "east", "(1, 2)", "0.0") +
      layout(State::cell(1, 2)) + step("(1, 2)", "east", "(2, 2)", "0.0") +
      layout(State::cell(2, 2)) + step("(2, 2)", "east", "(3, 2)", "0.0") +
      layout(State::cell(3, 2)) + step("(3, 2)", "exit", "TERMINAL_STATE", "1") +
      layout(mdplab::gridworld::TERMINAL_STATE) + "EPISODE 1 COMPLETE: RETURN WAS 0.5904900000000002\n\n"
      "\nAVERAGE RETURNS FROM START STATE: 0.5904900000000002\n\n\n";
  EXPECT_EQ(r.out, expected);
}

TEST(TilescapeCli, ManualTextModeEndsWithZeroOnQuitOrEndOfInput) {
  // "n\nq\ne\n" makes one move and then quits, so "e" is never read; "n\n" makes one move and then
  // reaches the end of input; "" makes no move. None of them reaches the AVERAGE line.
  for (const char* input : {"n\nq\ne\n", "n\n", ""}) {
    SCOPED_TRACE(input);
    const ProgramResult r = runTilescape({"-t", "-m", "-n", "0", "-k", "3"}, input);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count(r.out, "AVERAGE"), 0);
    EXPECT_EQ(count(r.out, "Took action: "), input[0] == 'n' ? 1 : 0);
  }
}

TEST(TilescapeCli, ManualTextModePromptsOnStandardErrorOnlyAtATerminal) {
  // On a terminal the prompt goes to standard error before each line is read; the piped run must
  // print no prompt yet write the same standard output.
  const ProgramResult typed = runProgramOnTerminal(TILESCAPE_BIN, {"-t", "-q", "-m", "-n", "0"}, "n\nhop\nq\n");
  EXPECT_EQ(typed.exitStatus, 0);
  // One prompt per line read: "n", "hop" (asked again) and "q".
  const std::string prompt = "move (n/s/e/w, q to quit): ";
  EXPECT_EQ(typed.err, prompt + prompt + prompt);
  const ProgramResult piped = runTilescape({"-t", "-q", "-m", "-n", "0"}, "n\nhop\nq\n");
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(typed.out, piped.out);
  EXPECT_EQ(piped.out, "## Disabling Agents in Manual Mode (-m) ##\n\nRUNNING 1 EPISODES\n\n");
}

TEST(TilescapeCli, WithoutADisplayTheProgramSaysSoAndEndsWithOne) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  // The child inherits this process's environment, so removing DISPLAY here is what leaves the
  // program without a window; the old value is restored only if there was one.
  unsetenv("DISPLAY");
  const ProgramResult r = runTilescape({"-q"});
  if (display) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  // Only the fixed start and end of the message are checked, since the reason in the middle comes
  // from the system.
  EXPECT_EQ(r.err.substr(0, 33), "tilescape: cannot open a window: ");
  // The size guard keeps substr from starting past the end on a shorter message: then the whole
  // text is compared and the check fails plainly instead of throwing.
  EXPECT_EQ(r.err.substr(r.err.size() > 23 ? r.err.size() - 23 : 0), "; use -t for text mode\n");
}

// Without -t the episodes are shown in a window (here on an X server of the
// test's own), and standard output holds only the transcript.
TEST(TilescapeCli, WithoutTextModeTheEpisodesAreShownInAWindow) {
  const char* xvfbRun = "/usr/bin/xvfb-run";
  // The test is skipped, not failed, on machines without xvfb-run.
  if (access(xvfbRun, X_OK) != 0) GTEST_SKIP() << "needs xvfb-run";
  const ProgramResult r = runProgram(xvfbRun, {"-a", TILESCAPE_BIN, "-k", "2", "-s", "1000", "-g", "MazeGrid"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 21), "\nRUNNING 2 EPISODES\n\n");
  EXPECT_EQ(count(r.out, "COMPLETE: RETURN WAS "), 2);
  // With a window, standard output must hold no text tables and no dash rules.
  EXPECT_EQ(count(r.out, "CURRENT VALUES"), 0);
  EXPECT_EQ(count(r.out, "---"), 0);
}

TEST(TilescapeCli, CtrlCDuringTheEpisodesIsNotCaught) {
  RunningProgram program(TILESCAPE_BIN, {"-t", "-a", "random", "-k", "100000000", "-g", "MazeGrid"});
  ASSERT_TRUE(program.readUntil("BEGINNING EPISODE: 2\n"));
  // Here, unlike during the value phase, Ctrl-C is not handled: the program must end by SIGINT
  // itself.
  program.interrupt();
  const ProgramResult r = program.wait();
  EXPECT_EQ(r.signal, SIGINT);
}

// ---- Planning and learning runs ----

namespace {

using mdplab::gridworld::State;

// What the text display prints for the calls `show` makes on it.
template <class Show>
std::string printed(mdplab::gridworld::TilescapePtr mdp, Show&& show) {
  // Renders through the library's text display into a string, so a test can compare the program's
  // output with exactly what those display calls print.
  std::ostringstream out;
  mdplab::gridworld::TextTilescapeDisplay display(std::move(mdp), out);
  show(display);
  return out.str();
}

}  // namespace

TEST(TilescapeCli, ValueAgentWithZeroEpisodesShowsOnlyItsValuePhase) {
  // With the value agent and zero episodes, the output is only the value phase: the tables of a
  // 10-iteration, 0.9-discount agent, with no RUNNING line.
  const ProgramResult r = runTilescape({"-t", "-a", "value", "-k", "0"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  auto mdp = mdplab::gridworld::getBookGrid();
  mdplab::agents::ValueIterationAgent<State> agent(mdp, 0.9, 10);
  EXPECT_EQ(r.out, printed(mdp, [&](auto& display) {
              display.displayValues(agent, std::nullopt, "VALUES AFTER 10 ITERATIONS");
              display.displayQValues(agent, std::nullopt, "Q-VALUES AFTER 10 ITERATIONS");
            }));
}

TEST(TilescapeCli, ValueStepsShowBatchValuesThenTheChosenAgents) {
  // -v shows the batch values after 0, 1 and 2 iterations, then the asynchronous agent's values
  // and Q-values after 3.
  const ProgramResult r = runTilescape({"-t", "-v", "-a", "asynchvalue", "-i", "3", "-k", "0", "-d", "0.8"});
  EXPECT_EQ(r.exitStatus, 0);
  auto mdp = mdplab::gridworld::getBookGrid();
  const std::string expected = printed(mdp, [&](auto& display) {
    for (int i = 0; i < 3; ++i) {
      mdplab::agents::ValueIterationAgent<State> batch(mdp, 0.8, i);
      display.displayValues(batch, std::nullopt, "VALUES AFTER " + std::to_string(i) + " ITERATIONS");
    }
    mdplab::agents::AsynchronousValueIterationAgent<State> cyclic(mdp, 0.8, 3);
    display.displayValues(cyclic, std::nullopt, "VALUES AFTER 3 ITERATIONS");
    display.displayQValues(cyclic, std::nullopt, "Q-VALUES AFTER 3 ITERATIONS");
  });
  EXPECT_EQ(r.out, expected);
  // The cyclic agent's three iterations differ from three batch iterations.
  mdplab::agents::ValueIterationAgent<State> batch3(mdp, 0.8, 3);
  // find must fail: three batch iterations give different values, so the asynchronous agent's
  // table above is not the batch one.
  EXPECT_EQ(r.out.find(printed(mdp, [&](auto& d) { d.displayValues(batch3, std::nullopt, "VALUES AFTER 3 ITERATIONS"); })),
            std::string::npos);
}

TEST(TilescapeCli, EveryPlanningAgentShowsItsValuesAtEveryState) {
  for (const char* agent : {"value", "asynchvalue", "priosweepvalue"}) {
    SCOPED_TRACE(agent);
    const ProgramResult r = runTilescape({"-t", "-a", agent, "-k", "2", "-i", "50", "-g", "DiscountGrid"});
    EXPECT_EQ(r.exitStatus, 0);
    // Both headings contain "VALUES AFTER 50 ITERATIONS\n", so a count of 2 means one values table
    // and one Q-values table.
    EXPECT_EQ(count(r.out, "VALUES AFTER 50 ITERATIONS\n"), 2);  // values, then Q-values
    EXPECT_EQ(count(r.out, "\nRUNNING 2 EPISODES\n\n"), 1);
    // One table per step, plus the terminal state of each of the two episodes.
    EXPECT_EQ(count(r.out, "CURRENT VALUES\n"), count(r.out, "Took action: ") + 2);
    EXPECT_EQ(count(r.out, "COMPLETE: RETURN WAS "), 2);
  }
}

TEST(TilescapeCli, QuietStillShowsTheValuePhase) {
  const ProgramResult r = runTilescape({"-t", "-q", "-a", "value", "-k", "3"});
  EXPECT_EQ(r.exitStatus, 0);
  const std::size_t running = r.out.find("\nRUNNING 3 EPISODES\n\n");
  ASSERT_NE(running, std::string::npos);
  auto mdp = mdplab::gridworld::getBookGrid();
  mdplab::agents::ValueIterationAgent<State> agent(mdp, 0.9, 10);
  // Everything before the RUNNING line must be the value phase exactly, and everything from it on
  // a quiet run of three episodes.
  EXPECT_EQ(r.out.substr(0, running), printed(mdp, [&](auto& display) {
              display.displayValues(agent, std::nullopt, "VALUES AFTER 10 ITERATIONS");
              display.displayQValues(agent, std::nullopt, "Q-VALUES AFTER 10 ITERATIONS");
            }));
  EXPECT_TRUE(isQuietRun(r.out.substr(running), 3)) << r.out.substr(running);
}

TEST(TilescapeCli, QLearningWithZeroEpisodesStillShowsItsClosingTables) {
  const ProgramResult r = runTilescape({"-t", "-a", "q", "-k", "0"});
  EXPECT_EQ(r.exitStatus, 0);
  // Zero episodes with the q agent print neither the RUNNING line nor the AVERAGE line, yet the
  // closing tables are still shown.
  EXPECT_EQ(count(r.out, "RUNNING"), 0);
  EXPECT_EQ(count(r.out, "AVERAGE"), 0);
  // Nothing learnt: every Q-value 0. (The values table's arrows are the
  // agent's random tie-breaks, so only its frame is fixed.)
  auto mdp = mdplab::gridworld::getBookGrid();
  const std::string qTable = printed(mdp, [](auto& display) {
    // A fresh agent that has never been updated, so its Q-values table is what zero learning
    // prints; the Q-values table must open the output.
    mdplab::agents::QLearningAgent<State> fresh({.actionFn = [](const State&) -> const mdplab::core::ActionList& {
      static const mdplab::core::ActionList none;
      return none;
    }});
    display.displayQValues(fresh, std::nullopt, "Q-VALUES AFTER 0 EPISODES");
  });
  EXPECT_EQ(r.out.substr(0, qTable.size()), qTable);
  // Twenty-four characters is "VALUES AFTER 0 EPISODES\n", the values table following right after
  // the Q-values table.
  EXPECT_EQ(r.out.substr(qTable.size(), 24), "VALUES AFTER 0 EPISODES\n");
  EXPECT_EQ(count(r.out.substr(qTable.size()), "S: 0.00"), 1);
}

TEST(TilescapeCli, QLearningShowsQValuesAtEveryStateAndThenWhatItLearnt) {
  const ProgramResult r = runTilescape({"-t", "-a", "q", "-k", "3", "-g", "CliffGrid"});
  EXPECT_EQ(r.exitStatus, 0);
  // One Q-values table per step, plus one at the terminal state of each of the three episodes.
  EXPECT_EQ(count(r.out, "CURRENT Q-VALUES\n"), count(r.out, "Took action: ") + 3);
  const std::size_t average = r.out.find("\nAVERAGE RETURNS FROM START STATE: ");
  // The leading newline in the last search keeps it from matching inside "Q-VALUES AFTER 3
  // EPISODES"; the order must be average, then Q-values, then values.
  const std::size_t closing = r.out.find("Q-VALUES AFTER 3 EPISODES\n");
  ASSERT_NE(average, std::string::npos);
  ASSERT_NE(closing, std::string::npos);
  EXPECT_LT(average, closing);
  EXPECT_LT(closing, r.out.find("\nVALUES AFTER 3 EPISODES\n"));
}

TEST(TilescapeCli, ManualModeNeverBuildsAValueAgent) {
  // East three times, then north onto the -1 exit and out.
  const ProgramResult r = runTilescape({"-t", "-m", "-a", "value", "-n", "0"}, "e\ne\ne\nn\nn\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out.substr(0, 43), "## Disabling Agents in Manual Mode (-m) ##\n");
  EXPECT_EQ(count(r.out, "VALUES"), 0);  // no value phase, no value tables
  // Six bare layouts: the four cells along the bottom row, the exit cell above the last one, and
  // the terminal state.
  EXPECT_EQ(count(r.out, "| |     0     |     1     |   2    |     3     |\n"), 6);  // the bare layout
  // The -1 comes on the fifth step, discounted four times: -0.9 to the fourth power, -0.6561,
  // built by the same repeated multiplication so the double prints digit for digit like the
  // program's.
  double discount = 1.0;
  for (int step = 0; step < 4; ++step) discount *= 0.9;
  EXPECT_EQ(count(r.out, "\nAVERAGE RETURNS FROM START STATE: " + mdplab::core::formatDouble(-discount) + "\n"), 1);
}

TEST(TilescapeCli, ManualQLearningLearnsFromTheMovesAndSkipsTheClosingTables) {
  // Episode one: north twice and east three times reach the +1 exit, and the sixth move takes it;
  // episode two ends at "q". With the q agent the manual notice is not printed.
  const ProgramResult r = runTilescape({"-t", "-m", "-a", "q", "-n", "0", "-k", "2"}, "n\nn\ne\ne\ne\ne\nq\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(count(r.out, "Manual Mode"), 0);
  const std::size_t second = r.out.find("BEGINNING EPISODE: 2\n");
  ASSERT_NE(second, std::string::npos);
  const std::string first = r.out.substr(0, second);
  // Seven Q-values tables: one before each of the six moves, plus one at the terminal state.
  EXPECT_EQ(count(first, "CURRENT Q-VALUES\n"), 7);
  // Both exits at 0 until the +1 exit is taken; then, with alpha 0.5, its
  // Q-value is 0.5 from the terminal state's table on.
  EXPECT_EQ(count(first, "[ 0.00 ]"), 2 * 6 + 1);
  EXPECT_EQ(count(first, "[ 0.50 ]"), 1);
  EXPECT_EQ(count(r.out.substr(second), "[ 0.50 ]"), 1);
  // Only the RUNNING line contains "EPISODES\n", so no closing "Q-VALUES AFTER 2 EPISODES" tables
  // were printed.
  EXPECT_EQ(count(r.out, "EPISODES\n"), 1);  // RUNNING 2 EPISODES only: "q" ends the run
}

TEST(TilescapeCli, CtrlCDuringTheValuePhaseEndsQuietlyWithZero) {
  // Each -v step plans afresh: a long value phase.
  RunningProgram program(TILESCAPE_BIN, {"-t", "-v", "-a", "value", "-i", "100000", "-k", "5"});
  // By the time the third iteration's table is out, the value phase is well under way and far from
  // its end.
  ASSERT_TRUE(program.readUntil("VALUES AFTER 3 ITERATIONS\n"));
  program.interrupt();
  const ProgramResult r = program.wait();
  // Ctrl-C in the value phase is handled: the program ends by exit with status 0, not by the
  // signal, and no episode starts.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(count(r.out, "RUNNING"), 0);
  // What was shown before the interrupt stays shown.
  EXPECT_EQ(r.out.substr(0, 26), "VALUES AFTER 0 ITERATIONS\n");
}

TEST(TilescapeCli, CtrlCWhileValueIterationComputesEndsQuietlyWithZero) {
  // Two billion sweeps: minutes of planning inside the agent, before any table.
  RunningProgram program(TILESCAPE_BIN, {"-t", "--show-seed", "-a", "value", "-i", "2000000000"});
  // The seed line is printed before planning starts, so it marks a moment known to come before any
  // table.
  ASSERT_TRUE(program.readUntil("RANDOM SEED: "));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the planning, well before its end
  program.interrupt();
  const ProgramResult r = program.wait();
  // The interrupt reaches the agent in the middle of its sweeps and still gives a normal exit with
  // status 0 and an empty standard error.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  // What was printed before stays printed, and no table came.
  EXPECT_EQ(r.out.substr(0, 13), "RANDOM SEED: ");
  EXPECT_EQ(count(r.out, "VALUES AFTER"), 0);
}
