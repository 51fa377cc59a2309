// tilescape's rtdp agent, run as a user runs it: its value phase is the
// library's run on the seeded generator, a seed replays the whole
// transcript, and --tolerance makes it run labelled until the start state
// is solved.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mdplab/agents/rtdpAgent.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/textTilescapeDisplay.hpp"
#include "runProgram.hpp"

namespace {

using mdplab::gridworld::State;

ProgramResult runTilescape(const std::vector<std::string>& arguments) {
  return runProgram(TILESCAPE_BIN, arguments, "");
}

// The value phase tilescape shows for rtdp on MazeGrid with seed 5,
// computed in this process.
std::string expectedValuePhase(int trials, mdplab::planning::RtdpSettings settings, const std::string& line = "") {
  auto maze = mdplab::gridworld::getMazeGrid();
  // Seeding right before the agent is built matters: its trials have run by the time report() is
  // read, drawing from the shared generator as the program does under --seed 5.
  mdplab::core::seedGenerator(5);
  mdplab::agents::RtdpAgent<State> agent(maze, 0.9, trials, settings);
  std::ostringstream out;
  // A summary line, when given, comes first with a blank line after it, as the labelled run prints
  // it.
  if (!line.empty()) out << line << "\n\n";
  mdplab::gridworld::TextTilescapeDisplay display(maze, out);
  // Titles count the trials made: the labelled run's iterations from its report, otherwise the
  // requested number, so 7 trials give VALUES AFTER 7 TRIALS.
  const std::string made = std::to_string(settings.labelled ? agent.report().iterations : trials);
  display.displayValues(agent, std::nullopt, "VALUES AFTER " + made + " TRIALS");
  display.displayQValues(agent, std::nullopt, "Q-VALUES AFTER " + made + " TRIALS");
  return out.str();
}

}  // namespace

TEST(TilescapePlannersCli, RtdpShowsTheLibrarysValuesAndASeedReplaysItsRun) {
  // Seven trials on MazeGrid, then 3 episodes, with the seed last so otherSeed can swap it.
  const std::vector<std::string> arguments{"-t", "-g", "MazeGrid", "-a", "rtdp", "-i", "7", "-k", "3", "--seed", "5"};
  const ProgramResult first = runTilescape(arguments);
  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.err, "");
  const std::string expected = expectedValuePhase(7, {});
  // The value phase is the output's front; the episodes after it are only checked for their
  // heading, a rerun must match byte for byte, and seed 6 must not.
  EXPECT_EQ(first.out.substr(0, expected.size()), expected);
  EXPECT_NE(first.out.find("RUNNING 3 EPISODES"), std::string::npos);
  EXPECT_EQ(runTilescape(arguments).out, first.out);
  std::vector<std::string> otherSeed = arguments;
  otherSeed.back() = "6";
  EXPECT_NE(runTilescape(otherSeed).out, first.out);
}

TEST(TilescapePlannersCli, RtdpWithAToleranceRunsLabelledAndSaysHowFarItGot) {
  const ProgramResult r =
      runTilescape({"-t", "-q", "-g", "MazeGrid", "-a", "rtdp", "-i", "1000", "--tolerance", "1e-6", "-k", "0",
                    "--seed", "5", "--depth", "50"});
  EXPECT_EQ(r.exitStatus, 0);
  // Builds the same labelled agent here to read its trial count, residual and states visited; -q
  // and -k 0 leave only that line and the tables in the output.
  mdplab::core::seedGenerator(5);
  mdplab::agents::RtdpAgent<State> agent(mdplab::gridworld::getMazeGrid(), 0.9, 1000,
                                         {.depth = 50, .labelled = true, .tolerance = 1e-6});
  ASSERT_TRUE(agent.report().converged);
  const std::string line = "solved after " + std::to_string(agent.report().iterations) + " trials (largest residual " +
                           mdplab::core::formatDouble(agent.report().residual) + ", " +
                           std::to_string(agent.visited) + " states visited)";
  EXPECT_EQ(r.out, expectedValuePhase(1000, {.depth = 50, .labelled = true, .tolerance = 1e-6}, line));
}
