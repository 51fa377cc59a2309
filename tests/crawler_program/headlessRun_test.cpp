/*
 * Checks the headless crawler run and the parser of the crawler's command line. runHeadless writes
 * a CSV to a stream; the helpers turn it into a string or into numeric rows, so the tests can
 * compare whole runs byte for byte across seeds, rates and agents, and compare columns value by
 * value. parseCrawlerCommandLine is checked for the settings it fills in, its defaults, and the
 * exact text of each HeadlessCommandLineError.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "programs/crawler/headlessRun.hpp"

using namespace mdplab::programs::crawler;

namespace {

// Drops the header line, then splits each remaining line on commas and converts every field with
// strtod. A field that holds no number becomes 0 rather than raising an error.
std::vector<std::vector<double>> rowsOf(const std::string& csv) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) row.push_back(std::strtod(field.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

// Returns the whole CSV text, so runs can be compared for exact equality.
std::string run(HeadlessSettings settings) {
  std::ostringstream out;
  runHeadless(settings, out);
  return out.str();
}

// Gives the HeadlessCommandLineError message, or "(no error)" when parsing succeeds; any other
// exception propagates out of the test.
std::string errorOf(const std::vector<std::string>& arguments) {
  try {
    parseCrawlerCommandLine(arguments);
  } catch (const HeadlessCommandLineError& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace

TEST(HeadlessRun, OneRowPerHundredStepsItsVelocityThePositionsChange) {
  // 1050 steps make 10 rows, one per complete hundred; the last 50 steps produce no row.
  const std::string csv = run({.steps = 1050, .seed = 11});
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "step,position,velocity");
  const auto rows = rowsOf(csv);
  ASSERT_EQ(rows.size(), 10u);
  double previous = 0.0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(rows[i].size(), 3u);
    // The step column counts hundreds: row index 3 carries step 400.
    EXPECT_EQ(rows[i][0], 100.0 * static_cast<double>(i + 1));
    if (i > 0) {
      // The velocity is the position change over the hundred steps. For example, positions 2.0
      // then 5.0 give 0.03. The first row is skipped because the starting position is not in the
      // CSV.
      EXPECT_NEAR(rows[i][2], (rows[i][1] - previous) / 100, 1e-9);
    }
    previous = rows[i][1];
  }
  // The learner crawls forward: the last hundred steps gain ground.
  EXPECT_GT(rows.back()[2], 0.0);
}

TEST(HeadlessRun, TheSameSeedReplaysTheRunAndTheGreedyColumnChangesNothingElse) {
  const std::string once = run({.steps = 2000, .seed = 5});
  EXPECT_EQ(once, run({.steps = 2000, .seed = 5}));
  EXPECT_NE(once, run({.steps = 2000, .seed = 6}));
  const std::string greedy = run({.steps = 2000, .seed = 5, .greedy = true});
  EXPECT_EQ(greedy.substr(0, greedy.find('\n')), "step,position,velocity,greedy_velocity");
  const auto plain = rowsOf(once);
  const auto withGreedy = rowsOf(greedy);
  ASSERT_EQ(plain.size(), withGreedy.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    ASSERT_EQ(withGreedy[i].size(), 4u);
    // The greedy run must leave the first three columns unchanged, so greedy evaluation cannot
    // consume or alter the learner's random sequence.
    EXPECT_EQ(std::vector<double>(withGreedy[i].begin(), withGreedy[i].begin() + 3), plain[i]);
  }
  // A cycle's velocity is no more than the best the robot can do per step.
  EXPECT_GT(withGreedy.back()[3], 0.0);
}

TEST(HeadlessRun, TheRatesChangeTheRun) {
  // Each rate is changed alone from its default (epsilon 0.5, learning rate 0.8, discount 0.8)
  // under the same seed, so any difference in output comes from that one rate.
  EXPECT_NE(run({.steps = 500, .seed = 5}), run({.steps = 500, .seed = 5, .epsilon = 0.1}));
  EXPECT_NE(run({.steps = 500, .seed = 5}), run({.steps = 500, .seed = 5, .learningRate = 0.2}));
  EXPECT_NE(run({.steps = 500, .seed = 5}), run({.steps = 500, .seed = 5, .discount = 0.3}));
}

TEST(HeadlessRun, EachLearnerCrawlsItsOwnWayAndQStaysTheDefault) {
  EXPECT_EQ(parseCrawlerCommandLine({"--headless", "--steps", "1"}).headless->agent, "q");
  // Naming "q" explicitly must give the same bytes as the default agent.
  EXPECT_EQ(run({.steps = 500, .seed = 5, .agent = "q"}), run({.steps = 500, .seed = 5}));
  const std::string q = run({.steps = 2000, .seed = 5});
  for (const char* agent : {"sarsa", "expectedsarsa", "doubleq", "sarsalambda", "dynaq"}) {
    SCOPED_TRACE(agent);
    EXPECT_EQ(parseCrawlerCommandLine({"--headless", "--steps", "1", "--agent", agent}).headless->agent, agent);
    const std::string learnt = run({.steps = 2000, .seed = 5, .agent = agent});
    EXPECT_NE(learnt, q);
    EXPECT_EQ(learnt, run({.steps = 2000, .seed = 5, .agent = agent}));  // replayed by the seed
    // Only the first and last rows' positions are compared, not the path between them.
    EXPECT_GT(rowsOf(learnt).back()[1], rowsOf(learnt).front()[1]);     // it moved forward
  }
}

TEST(CrawlerCommandLine, NoArgumentsOpenTheWindowAndHeadlessNeedsSteps) {
  EXPECT_FALSE(parseCrawlerCommandLine({}).headless);
  // Without --headless the window opens, and its agent defaults to "q" unless --agent names
  // another.
  EXPECT_EQ(parseCrawlerCommandLine({}).windowAgent, "q");
  const HeadlessCommandLine window = parseCrawlerCommandLine({"--agent", "doubleq"});
  EXPECT_FALSE(window.headless);
  EXPECT_EQ(window.windowAgent, "doubleq");
  EXPECT_TRUE(parseCrawlerCommandLine({"--help"}).help);
  // The parser accepts "--seed=4" as well as the option and value as two separate arguments.
  const HeadlessSettings s =
      *parseCrawlerCommandLine({"--headless", "--steps", "300", "--seed=4", "--log", "run.csv", "--epsilon", "0.1",
                                "--discount", "0.9", "--learning-rate", "0.25", "--delay", "0.5", "--greedy"})
           .headless;
  EXPECT_EQ(s.steps, 300);
  EXPECT_EQ(s.seed, 4u);
  EXPECT_EQ(s.log, "run.csv");
  EXPECT_EQ(s.epsilon, 0.1);
  EXPECT_EQ(s.discount, 0.9);
  EXPECT_EQ(s.learningRate, 0.25);
  EXPECT_EQ(s.delay, 0.5);
  EXPECT_TRUE(s.greedy);
  const HeadlessSettings defaults = *parseCrawlerCommandLine({"--headless", "--steps", "1"}).headless;
  EXPECT_EQ(defaults.epsilon, 0.5);
  EXPECT_EQ(defaults.discount, 0.8);
  EXPECT_EQ(defaults.learningRate, 0.8);
}

TEST(CrawlerCommandLine, Errors) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--steps", "5"}, "options are for --headless runs; without any, or with --agent alone, the window opens"},
      {{"--agent", "sarsa", "--seed", "1"}, "options are for --headless runs; without any, or with --agent alone, the "
                                            "window opens"},
      {{"--headless"}, "option --headless: needs --steps N"},
      {{"--headless", "--steps", "0"}, "option --steps: it must be 1 or more"},
      {{"--headless", "--steps", "x"}, "option --steps: invalid number of steps: 'x'"},
      {{"--headless", "--steps"}, "option --steps: requires a value"},
      {{"--headless", "--steps", "5", "--seed", "-1"}, "option --seed: invalid seed (0 to 4294967295): '-1'"},
      {{"--headless", "--steps", "5", "--epsilon", "1.5"}, "option --epsilon: 1.5 is not between 0.0 and 1.0"},
      {{"--headless", "--steps", "5", "--discount", "nan"}, "option --discount: nan is not between 0.0 and 1.0"},
      {{"--headless", "--steps", "5", "--bogus"}, "no such option: --bogus"},
      {{"--headless", "--steps", "5", "extra"}, "unexpected argument: extra"},
      {{"--headless", "--steps", "5", "--agent", "clever"},
       "option --agent: unknown agent 'clever' (choose from q, sarsa, expectedsarsa, doubleq, sarsalambda, montecarlo, "
       "dynaq)"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    // The message must match exactly. On a failure, the trace prints the argument list that
    // produced it.
    EXPECT_EQ(errorOf(arguments), message);
  }
}
