// tilescape's learners beside q, run as a user runs them: each one's run is
// the learner's own, its closing tables show its Q-values, and the settings
// that make one learner another give that one's run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mdplab/agents/learnerFactory.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/gridworld/episodeRunner.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/textTilescapeDisplay.hpp"
#include "runProgram.hpp"

namespace {

using mdplab::gridworld::State;

// Every test starts the tilescape binary this way, with an empty third argument, so runs differ
// only in their arguments.
ProgramResult runTilescape(const std::vector<std::string>& arguments) {
  return runProgram(TILESCAPE_BIN, arguments, "");
}

// Noise 0, epsilon 0.1, 20 episodes and seed 9 are rebuilt by hand in expectedRun, which also
// takes alpha 0.5 and gamma 0.9 as the values tilescape uses when they are not given.
const std::vector<std::string> kCliff{"-t", "-q", "-g", "CliffGrid", "-n", "0", "-e", "0.1", "-k", "20", "--seed", "9"};

// Extra options follow the shared ones: onCliff({"-a", "q"}) gives kCliff then -a q.
std::vector<std::string> onCliff(std::vector<std::string> more) {
  std::vector<std::string> arguments = kCliff;
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// What tilescape prints for the learner after 20 quiet episodes on the
// cliff: the average line and the closing Q-values, computed in this process.
std::string expectedRun(mdplab::agents::LearnerKind kind) {
  auto cliff = mdplab::gridworld::getCliffGrid();
  cliff->setNoise(0);
  // Seeding between building the grid and making the learner lets this process draw the numbers
  // the program draws under --seed 9.
  mdplab::core::seedGenerator(9);
  // The action function keeps its own copy of the cliff handle and returns the grid's action list
  // for each state.
  auto agent = mdplab::agents::makeLearner<State>(
      kind, {.actionFn = [cliff](const State& s) -> const mdplab::core::ActionList& { return cliff->getPossibleActions(s); },
             .epsilon = 0.1,
             .alpha = 0.5,
             .gamma = 0.9});
  mdplab::gridworld::TilescapeEnvironment environment(cliff);
  double total = 0;
  // Adds up the 20 episode returns under discount 0.9, with no display, messages or pauses;
  // returns summing to -260 would print an average of -13.
  for (int episode = 1; episode <= 20; ++episode)
    total += mdplab::gridworld::runEpisode(
        agent.get(), environment, 0.9, [&](const State& s) { return agent->chooseAction(s); },
        mdplab::gridworld::NoDisplay{}, mdplab::gridworld::NoMessages{}, mdplab::gridworld::NoPause{}, episode);
  std::ostringstream out;
  out << "\nRUNNING 20 EPISODES\n\n\nAVERAGE RETURNS FROM START STATE: " << mdplab::core::formatDouble(total / 20)
      << "\n\n\n";
  mdplab::gridworld::TextTilescapeDisplay display(cliff, out);
  display.displayQValues(*agent, std::nullopt, "Q-VALUES AFTER 20 EPISODES");
  return out.str();
}

}  // namespace

TEST(TilescapeLearnersCli, EachLearnerRunsAsTheLibraryRunsItAndShowsItsQValues) {
  // Each learner in kLearnerNames is run by name and checked against its kind run in this process.
  for (const auto& [name, kind] : mdplab::agents::kLearnerNames) {
    SCOPED_TRACE(std::string(name));
    const ProgramResult r = runTilescape(onCliff({"-a", std::string(name)}));
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    const std::string expected = expectedRun(kind);
    // Only the front is compared, since the program keeps printing after the Q-value table.
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    // The 25 characters right after that front must finish a heading line ending in VALUES AFTER
    // 20 EPISODES.
    EXPECT_EQ(r.out.substr(expected.size(), 25), "VALUES AFTER 20 EPISODES\n");
  }
}

// Whole outputs are compared: sarsalambda with lambda 0 must print exactly sarsa's run, and dynaq
// with no planning steps exactly q's.
TEST(TilescapeLearnersCli, LambdaZeroIsSarsaAndNoPlanningIsQLearning) {
  const ProgramResult sarsa = runTilescape(onCliff({"-a", "sarsa"}));
  const ProgramResult lambdaZero = runTilescape(onCliff({"-a", "sarsalambda", "--lambda", "0"}));
  EXPECT_EQ(lambdaZero.out, sarsa.out);
  const ProgramResult q = runTilescape(onCliff({"-a", "q"}));
  const ProgramResult noPlanning = runTilescape(onCliff({"-a", "dynaq", "--planning-steps", "0"}));
  EXPECT_EQ(noPlanning.out, q.out);
  // The settings matter otherwise: more planning is another run.
  EXPECT_NE(runTilescape(onCliff({"-a", "dynaq", "--planning-steps", "5"})).out, q.out);
}

// Bad values fail as a usage error with exit status 2, the usage line and message on standard
// error, and nothing on standard output; the lambda value 2 is echoed as 2.0.
TEST(TilescapeLearnersCli, BadLearnerSettingsAreABadCommandLine) {
  for (const auto& [arguments, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-a", "sarsalambda", "--lambda", "2"}, "option --lambda: invalid value 2.0 (it must be between 0 and 1)"},
           {{"-a", "dynaq", "--planning-steps", "-3"},
            "option --planning-steps: invalid number of steps -3 (it must be 0 or more)"},
       }) {
    const ProgramResult r = runTilescape(arguments);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.err, "usage: tilescape [options]\ntilescape: error: " + message + "\n");
    EXPECT_EQ(r.out, "");
  }
}
