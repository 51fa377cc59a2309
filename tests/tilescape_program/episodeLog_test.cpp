#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/gridworld/episodeRunner.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"
#include "programs/tilescape/episodeLog.hpp"
#include "seeded.hpp"

using namespace mdplab::gridworld;
using namespace mdplab::programs::tilescape;
using mdplab::core::ProgramEnd;

TEST(EpisodeLog, RowsWriteNumbersAsTheTranscriptDoes) {
  EXPECT_EQ(episodeLogLine({.episode = 3,
                            .discountedReturn = 0.5904900000000002,
                            .record = {.undiscountedReturn = 1.0, .steps = 6, .truncated = false},
                            .training = true,
                            .epsilon = 0.3,
                            .alpha = 0.5}),
            "3,0.5904900000000002,1.0,6,1,0.3,0.5,0");
  // A planning or random agent has no rates.
  EXPECT_EQ(episodeLogLine({.episode = 12, .discountedReturn = -0.04, .record = {-0.4, 10, true}}),
            "12,-0.04,-0.4,10,0,,,1");
}

namespace {

// The loop of BookGrid without noise: north from the start until the wall
// above, then north again for ever.
struct AlwaysNorth {
  MaybeAction operator()(const State& state) const { return state.x == 3 ? "exit" : "north"; }
};

}  // namespace

TEST(EpisodeLimit, AnEpisodeEndsTruncatedAtTheLimitAndOtherwiseCompletes) {
  auto mdp = getBookGrid();
  mdp->setNoise(0.0);
  mdp->setLivingReward(-0.5);
  TilescapeEnvironment environment(mdp);
  mdplab::agents::QLearningAgent<State> agent(
      {.actionFn = [mdp](const State& s) -> const ActionList& { return mdp->getPossibleActions(s); }});
  std::ostringstream out;
  auto message = [&](std::string_view text) { out << text << '\n'; };
  EpisodeRecord record;
  const double returned = runEpisode(&agent, environment, 1.0, AlwaysNorth{}, NoDisplay{}, message, NoPause{}, 4,
                                     &record, 5);
  EXPECT_EQ(returned, -2.5);
  EXPECT_EQ(record.undiscountedReturn, -2.5);
  EXPECT_EQ(record.steps, 5);
  EXPECT_TRUE(record.truncated);
  EXPECT_EQ(agent.episodesSoFar, 1);  // the hooks closed the episode
  EXPECT_NE(out.str().find("EPISODE 4 TRUNCATED AFTER 5 STEPS: RETURN WAS -2.5\n\n"), std::string::npos);

  // The book's path to +1 takes six steps, the exit included: at a limit of
  // six the episode completes.
  const std::vector<std::string> path{"north", "north", "east", "east", "east", "exit"};
  std::size_t next = 0;
  mdp->setLivingReward(0.0);
  const double exited = runEpisode(nullptr, environment, 1.0, [&](const State&) -> MaybeAction { return path[next++]; },
                                   NoDisplay{}, NoMessages{}, NoPause{}, 5, &record, 6);
  EXPECT_EQ(exited, 1.0);
  EXPECT_EQ(record.steps, 6);
  EXPECT_FALSE(record.truncated);
}

TEST(EpisodeTracker, TheTrainingLineComesOnceWhenTrainingEnds) {
  Seeded seed;
  auto mdp = getBookGrid();
  TilescapeEnvironment environment(mdp);
  mdplab::agents::QLearningAgent<State> agent(
      {.actionFn = [mdp](const State& s) -> const ActionList& { return mdp->getPossibleActions(s); },
       .numTraining = 2,
       .epsilon = 0.3});
  std::ostringstream captured;
  std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
  EpisodeTracker tracker(&agent, nullptr, true);
  for (int episode = 1; episode <= 4; ++episode) {
    tracker.before();
    EpisodeRecord record;
    const double r = runEpisode(&agent, environment, 0.9, [&](const State& s) { return agent.getAction(s); },
                                NoDisplay{}, NoMessages{}, NoPause{}, episode, &record);
    tracker.after(episode, r, record);
  }
  std::cout.rdbuf(previous);
  EXPECT_EQ(captured.str(), "TRAINING ENDED AFTER EPISODE 2\n\n");
}
