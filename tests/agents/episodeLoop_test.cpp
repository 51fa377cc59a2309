// The whole-episode loop: every learner plays the grid world through it
// exactly as through tilescape's episode runner (draws, returns, records,
// tables), and the step limit truncates only short of the terminal state.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mdplab/agents/episodeLoop.hpp"
#include "mdplab/agents/learnerFactory.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/core/stepLimit.hpp"
#include "mdplab/gridworld/episodeRunner.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"

using mdplab::agents::EpisodeOutcome;
using mdplab::agents::kLearnerNames;
using mdplab::agents::QLearningAgent;
using mdplab::core::StepLimit;
using mdplab::gridworld::State;

namespace {

std::unique_ptr<QLearningAgent<State>> learner(std::string_view name, const mdplab::gridworld::TilescapePtr& grid) {
  return mdplab::agents::makeLearner<State>(
      *mdplab::agents::learnerKindOf(name),
      {.actionFn = mdplab::gridworld::TilescapeActions{grid}, .numTraining = 6, .epsilon = 0.3, .alpha = 0.5,
       .gamma = 0.9},
      {.lambda = 0.8, .planningSteps = 3});
}

struct Played {
  std::vector<EpisodeOutcome> outcomes;
  mdplab::core::Counter<std::pair<State, mdplab::core::Action>> table;
  double nextDraw;
};

// A fresh learner of the kind plays by play(agent, environment, outcomes)
// with every draw, the learner's and the environment's, from a generator
// seeded alike and given to both: its outcomes, table and the generator's
// next draw. The process-wide generator is not drawn from.
template <class Play>
Played played(std::string_view name, const mdplab::gridworld::TilescapePtr& grid, Play&& play) {
  auto agent = learner(name, grid);
  mdplab::core::MersenneTwister generator(17);
  agent->drawFrom(generator);
  mdplab::gridworld::TilescapeEnvironment environment(grid, generator);
  const mdplab::core::MersenneTwister process = mdplab::core::generator();
  Played out;
  play(*agent, environment, out.outcomes);
  EXPECT_TRUE(process == mdplab::core::generator());
  out.table = agent->q_values.counter();
  out.nextDraw = mdplab::core::uniformFrom(generator);
  return out;
}

TEST(EpisodeLoop, EveryLearnerPlaysAsTheEpisodeRunnerPlaysIt) {
  const std::vector<mdplab::gridworld::TilescapePtr> grids{mdplab::gridworld::getCliffGrid(),
                                                           mdplab::gridworld::getMazeGrid()};
  for (const auto& grid : grids)
    for (const auto& [name, kind] : kLearnerNames) {
      SCOPED_TRACE(std::string(name));
      constexpr int kEpisodes = 10, kLimit = 40;
      using Environment = mdplab::gridworld::TilescapeEnvironment;
      const Played byLoop =
          played(name, grid, [](QLearningAgent<State>& agent, Environment& environment, auto& outcomes) {
            mdplab::agents::runLearningEpisodes<State>(
                environment, agent, kEpisodes, 0.9, StepLimit{kLimit},
                [&](long long, const EpisodeOutcome& outcome) { outcomes.push_back(outcome); });
          });
      const Played byRunner =
          played(name, grid, [](QLearningAgent<State>& agent, Environment& environment, auto& outcomes) {
            for (int episode = 1; episode <= kEpisodes; ++episode) {
              mdplab::gridworld::EpisodeRecord record;
              const double total = mdplab::gridworld::runEpisode(
                  &agent, environment, 0.9, mdplab::gridworld::AgentsChoice{}, mdplab::gridworld::NoDisplay{},
                  mdplab::gridworld::NoMessages{}, mdplab::gridworld::NoPause{}, episode, &record, kLimit);
              outcomes.push_back({total, record.undiscountedReturn, record.steps, record.truncated});
            }
          });
      ASSERT_EQ(byLoop.outcomes.size(), byRunner.outcomes.size());
      bool truncatedOnce = false;
      for (std::size_t i = 0; i < byLoop.outcomes.size(); ++i) {
        EXPECT_EQ(byLoop.outcomes[i].discountedReturn, byRunner.outcomes[i].discountedReturn) << i;
        EXPECT_EQ(byLoop.outcomes[i].undiscountedReturn, byRunner.outcomes[i].undiscountedReturn) << i;
        EXPECT_EQ(byLoop.outcomes[i].steps, byRunner.outcomes[i].steps) << i;
        EXPECT_EQ(byLoop.outcomes[i].truncated, byRunner.outcomes[i].truncated) << i;
        truncatedOnce |= byLoop.outcomes[i].truncated;
      }
      EXPECT_TRUE(byLoop.table == byRunner.table);
      EXPECT_EQ(byLoop.nextDraw, byRunner.nextDraw);  // the same number of draws
      if (grid == grids[1]) {
        EXPECT_TRUE(truncatedOnce);  // the maze takes longer than the limit at first
      }
    }
}

TEST(EpisodeLoop, TheStepLimitTruncatesOnlyAStepThatReachesItShortOfTheTerminalState) {
  struct Case {
    long long maxSteps;
    long long stepsBefore;
    bool terminal;
    bool truncates;
  };
  const Case cases[] = {
      {3, 2, false, true},   // the step reaching the limit
      {3, 2, true, false},   // reaching the terminal state on it wins
      {3, 1, false, false},  // short of the limit
      {3, 3, false, false},  // past it: an episode that went on is not cut again
      {0, 0, false, false},  // 0: no limit
      {-1, 5, false, false},
      {1, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxSteps) + " after " + std::to_string(c.stepsBefore));
    long long steps = c.stepsBefore;
    EXPECT_EQ(StepLimit{c.maxSteps}.countStep(steps, c.terminal), c.truncates);
    EXPECT_EQ(steps, c.stepsBefore + 1);
    EXPECT_EQ(StepLimit{c.maxSteps}.reachedAt(steps), c.maxSteps > 0 && steps == c.maxSteps);
  }
}

}  // namespace
