// tilescape run as an experimenter runs it: seeds, episode logs, training
// length, step limits, layouts from files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mdplab/core/numbers.hpp"
#include "runProgram.hpp"
#include "scratchFolder.hpp"

namespace {

ProgramResult tilescape(const std::vector<std::string>& arguments) { return runProgram(TILESCAPE_BIN, arguments); }

// Splits on line ends; a final line end adds no empty line, so "a\nb\n" gives two lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Splits one CSV row on commas without quoting. getline drops a trailing empty field, which the
// following line puts back: "1,,2," gives "1", "", "2", "".
std::vector<std::string> fieldsOf(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  if (!row.empty() && row.back() == ',') fields.emplace_back();
  return fields;
}

// A folder of its own for one test's files.
class Scratch : public ScratchFolder {
 public:
  // Gives each test its own folder with this prefix, and paths inside it.
  Scratch() : ScratchFolder("experiments_cli_") {}
};

// The eight columns of an episode log; fieldsOf must find all eight in every row.
const std::string kHeader = "episode,return,undiscounted_return,steps,training,epsilon,alpha,truncated";

}  // namespace

// Two agents, one with learning and one acting at random: both must replay on one seed and differ
// on another.
TEST(ExperimentsCli, TheSameSeedReplaysARunByteForByteAndAnotherSeedDoesNot) {
  for (const std::vector<std::string>& run :
       {std::vector<std::string>{"-t", "-a", "q", "-k", "200"}, std::vector<std::string>{"-t", "-a", "random", "-k", "20"}}) {
    SCOPED_TRACE(testing::PrintToString(run));
    auto seeded = [&](const char* seed) {
      std::vector<std::string> arguments = run;
      arguments.insert(arguments.end(), {"--seed", seed});
      return tilescape(arguments);
    };
    const ProgramResult first = seeded("42");
    const ProgramResult again = seeded("42");
    const ProgramResult other = seeded("43");
    ASSERT_EQ(first.exitStatus, 0);
    // At least 10000 bytes, so the comparisons cover a substantial transcript.
    EXPECT_GT(first.out.size(), 10000u);
    // EXPECT_TRUE on == instead of EXPECT_EQ keeps the long transcripts out of the failure
    // message.
    EXPECT_TRUE(first.out == again.out) << "the same seed gave two transcripts";
    EXPECT_FALSE(first.out == other.out) << "seeds 42 and 43 gave one transcript";
  }
}

TEST(ExperimentsCli, TheShownSeedOfAnUnseededRunReplaysIt) {
  const ProgramResult drawn = tilescape({"-t", "-a", "q", "-k", "30", "--show-seed"});
  ASSERT_EQ(drawn.exitStatus, 0);
  const std::string prefix = "RANDOM SEED: ";
  ASSERT_EQ(drawn.out.compare(0, prefix.size(), prefix), 0) << drawn.out.substr(0, 80);
  // The seed is the rest of the first line after the prefix.
  const std::string seed = drawn.out.substr(prefix.size(), drawn.out.find('\n') - prefix.size());
  // --show-seed is passed again, so the replay's first line matches the seed line of the drawn
  // run.
  const ProgramResult replayed = tilescape({"-t", "-a", "q", "-k", "30", "--show-seed", "--seed", seed});
  EXPECT_TRUE(drawn.out == replayed.out);
}

TEST(ExperimentsCli, TheLogsMeanReturnIsThePrintedAverage) {
  Scratch scratch;
  for (const char* agent : {"q", "random", "value"}) {
    SCOPED_TRACE(agent);
    const ProgramResult r =
        tilescape({"-t", "-q", "-a", agent, "-k", "200", "-r", "-0.03", "--seed", "7", "--log", scratch.path("log.csv")});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::vector<std::string> rows = linesOf(scratch.read("log.csv"));
    // A header plus one row for each of the 200 episodes.
    ASSERT_EQ(rows.size(), 201u);
    EXPECT_EQ(rows[0], kHeader);
    double total = 0.0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const std::vector<std::string> fields = fieldsOf(rows[i]);
      ASSERT_EQ(fields.size(), 8u) << rows[i];
      // Episodes are numbered from 1 in order.
      EXPECT_EQ(fields[0], std::to_string(i));
      total += std::strtod(fields[1].c_str(), nullptr);
    }
    // The expected line uses formatDouble, so it matches only when the program prints the mean in
    // that same format.
    const std::string average = "AVERAGE RETURNS FROM START STATE: " + mdplab::core::formatDouble(total / 200) + "\n";
    EXPECT_NE(r.out.find(average), std::string::npos) << r.out.substr(0, 400);
  }
}

TEST(ExperimentsCli, TrainingEndsAfterItsEpisodesInTheLogAndTheTranscript) {
  Scratch scratch;
  const ProgramResult r =
      tilescape({"-t", "-q", "-a", "q", "-k", "500", "--train", "300", "--seed", "1", "--log", scratch.path("log.csv")});
  ASSERT_EQ(r.exitStatus, 0);
  const std::vector<std::string> rows = linesOf(scratch.read("log.csv"));
  ASSERT_EQ(rows.size(), 501u);
  const std::vector<std::string> row300 = fieldsOf(rows[300]);
  const std::vector<std::string> row301 = fieldsOf(rows[301]);
  const std::vector<std::string> row500 = fieldsOf(rows[500]);
  EXPECT_EQ(row300[0], "300");
  // Columns 4 to 6 are training, epsilon and alpha: episode 300 still trains with 0.3 and 0.5,
  // episode 301 and later read 0, 0.0 and 0.0.
  EXPECT_EQ(std::vector<std::string>(row300.begin() + 4, row300.begin() + 7), (std::vector<std::string>{"1", "0.3", "0.5"}));
  EXPECT_EQ(row301[0], "301");
  EXPECT_EQ(std::vector<std::string>(row301.begin() + 4, row301.begin() + 7), (std::vector<std::string>{"0", "0.0", "0.0"}));
  EXPECT_EQ(std::vector<std::string>(row500.begin() + 4, row500.begin() + 7), (std::vector<std::string>{"0", "0.0", "0.0"}));
  // Everything before the average: the header, then the line marking the end of training after
  // episode 300.
  EXPECT_EQ(r.out.substr(0, r.out.find("AVERAGE")), "\nRUNNING 500 EPISODES\n\nTRAINING ENDED AFTER EPISODE 300\n\n\n");
}

TEST(ExperimentsCli, WithoutTrainOrLogNoTrainingLineIsPrinted) {
  const ProgramResult r = tilescape({"-t", "-q", "-a", "q", "-k", "150", "--seed", "1"});
  ASSERT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out.find("TRAINING ENDED"), std::string::npos);
}

TEST(ExperimentsCli, ALogAloneOnStandardOutputWithQuietLeavesNothingElseThere) {
  const ProgramResult r =
      tilescape({"-t", "-q", "-a", "q", "-k", "5", "--seed", "3", "--log", "-", "--show-seed", "--train", "2"});
  ASSERT_EQ(r.exitStatus, 0);
  const std::vector<std::string> lines = linesOf(r.out);
  // The header and five episode rows; with the log on standard output, the seed line goes to
  // standard error.
  ASSERT_EQ(lines.size(), 6u) << r.out;
  EXPECT_EQ(lines[0], kHeader);
  EXPECT_EQ(r.err, "RANDOM SEED: 3\n");
}

TEST(ExperimentsCli, AStepLimitEndsALoopingGreedyPolicy) {
  // Without noise and without planning, the value agent's first action,
  // north, runs into the top wall for ever.
  const ProgramResult r =
      tilescape({"-t", "-a", "value", "-i", "0", "-n", "0", "-k", "2", "--max-steps", "10", "--log", "-"});
  ASSERT_EQ(r.exitStatus, 0);
  // Both episodes reach the 10-step limit with return 0.0.
  EXPECT_NE(r.out.find("EPISODE 1 TRUNCATED AFTER 10 STEPS: RETURN WAS 0.0\n\n"), std::string::npos);
  EXPECT_NE(r.out.find("EPISODE 2 TRUNCATED AFTER 10 STEPS: RETURN WAS 0.0\n\n"), std::string::npos);
  // The value agent's log rows leave epsilon and alpha empty, and the last column marks them
  // truncated.
  EXPECT_NE(r.out.find("\n1,0.0,0.0,10,0,,,1\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n2,0.0,0.0,10,0,,,1\n"), std::string::npos);
  EXPECT_NE(r.out.find("AVERAGE RETURNS FROM START STATE: 0.0\n"), std::string::npos);
}

TEST(ExperimentsCli, EachBuiltInLayoutsFileGivesTheBuiltInsTranscript) {
  for (const char* name : {"BookGrid", "BridgeGrid", "CliffGrid", "CliffGrid2", "DiscountGrid", "MazeGrid"}) {
    for (const std::vector<std::string>& run :
         {std::vector<std::string>{"-t", "-a", "q", "-k", "10", "--seed", "5"},
          std::vector<std::string>{"-t", "-a", "value", "-k", "2", "--seed", "5"}}) {
      SCOPED_TRACE(std::string(name) + " " + run[2]);
      auto on = [&](const std::string& grid) {
        std::vector<std::string> arguments = run;
        arguments.insert(arguments.end(), {"-g", grid});
        return tilescape(arguments);
      };
      const ProgramResult builtIn = on(name);
      // The layout files shipped with the sources must reproduce each built-in layout's transcript
      // exactly.
      const ProgramResult fromFile = on(std::string(SOURCE_DIR) + "/examples/layouts/" + name + ".txt");
      ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.err;
      EXPECT_TRUE(builtIn.out == fromFile.out);
    }
  }
}

TEST(ExperimentsCli, BadLayoutFilesAreRefusedWithTheirPlaceAndStatusTwo) {
  Scratch scratch;
  // A directory named folder.txt, so the name alone does not mark it as a file.
  std::filesystem::create_directories(scratch.path("folder.txt"));
  // write returns the new file's path; each message gives the line and column of the first fault
  // found.
  const std::vector<std::pair<std::string, std::string>> cases{
      {scratch.write("unknown.txt", ". . 1\nS x .\n"), ":2:3: unknown cell 'x' (use '.', '#', 'S' or a whole number)"},
      {scratch.write("nostart.txt", ". . 1\n. . .\n"), ":1:1: no start cell 'S'"},
      {scratch.write("twostarts.txt", "S . 1\n. S .\n"), ":2:3: a second start cell 'S' (the first is at 1:1)"},
      {scratch.write("ragged.txt", "S . 1\n. .\n"), ":2:1: row of 2 cells, but the first row (line 1) has 3"},
      {scratch.write("empty.txt", ""), ":1:1: no rows: a layout needs at least one row of cells"},
      {scratch.path("folder.txt"), ": cannot read: it is a directory"},
      {"/dev/zero", ": cannot read: it is not a regular file"},  // endless: never read at all
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file);
    const ProgramResult r = tilescape({"-t", "-g", file});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "usage: tilescape [options]\ntilescape: error: " + file + message + "\n");
  }
}

TEST(ExperimentsCli, PlanningToAToleranceSaysWhenItConvergedAndStopsThere) {
  const std::vector<std::pair<std::string, std::string>> kinds{
      {"value", " sweeps"}, {"asynchvalue", " single-state updates"}, {"priosweepvalue", " updates"}};
  for (const auto& [agent, unit] : kinds) {
    SCOPED_TRACE(agent);
    // -i 100000 is only an upper bound; with the tolerance the agent stops once the largest change
    // falls below 1e-6.
    const ProgramResult r = tilescape({"-t", "-a", agent, "-i", "100000", "-k", "2", "--seed", "9", "--tolerance", "1e-6"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::string head = "converged after ";
    ASSERT_EQ(r.out.compare(0, head.size(), head), 0) << r.out.substr(0, 100);
    // K is the number after "converged after "; its to_string length shows where the number ends.
    const long long k = std::stoll(r.out.substr(head.size()));
    const std::string rest = r.out.substr(head.size() + std::to_string(k).size());
    // 17 is the length of " (largest change ", so the value read next follows that text.
    ASSERT_EQ(rest.compare(0, unit.size() + 17, unit + " (largest change "), 0) << rest.substr(0, 80);
    EXPECT_LT(std::strtod(rest.c_str() + unit.size() + 17, nullptr), 1e-6);
    // Skips the convergence line and the character after its line end, leaving the value tables.
    const std::string tables = r.out.substr(r.out.find('\n') + 2);
    EXPECT_EQ(tables.substr(0, tables.find('\n')), "VALUES AFTER " + std::to_string(k) + " ITERATIONS");
    if (agent == "priosweepvalue") continue;  // its threshold is the tolerance: no -i run compares
    // The run is the one with -i K; one iteration fewer has not converged.
    EXPECT_TRUE(tables == tilescape({"-t", "-a", agent, "-i", std::to_string(k), "-k", "2", "--seed", "9"}).out);
    // -k 0 runs no episodes; only the convergence report matters here.
    const ProgramResult shorter =
        tilescape({"-t", "-a", agent, "-i", std::to_string(k - 1), "-k", "0", "--tolerance", "1e-6"});
    const std::string notYet = "not converged after " + std::to_string(k - 1) + unit + " (largest change ";
    EXPECT_EQ(shorter.out.substr(0, notYet.size()), notYet);
  }
}
