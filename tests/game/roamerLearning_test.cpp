#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "capturedStreams.hpp"
#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/game/game.hpp"
#include "seeded.hpp"
#include "tinyGame.hpp"

using mdplab::game::GameStateRef;

namespace {
// A ring of eight cells around a wall: six food, the roamer and one ghost.
std::shared_ptr<const tiny::TinyLayout> ring() {
  return std::make_shared<tiny::TinyLayout>(std::vector<std::string>{"%%%%%", "%P..%", "%.%.%", "%..G%", "%%%%%"});
}

// A roamer that moves at random among its legal moves.
class RandomRoamer final : public mdplab::game::GameAgent {
 public:
  mdplab::core::MaybeAction getAction(const GameStateRef& state) override {
    return mdplab::core::randomChoice(state.getLegalActions());
  }
};

// Plays one game of the ring and returns its final score.
double play(const std::shared_ptr<mdplab::game::GameAgent>& roamer) {
  mdplab::game::Game game({roamer, std::make_shared<tiny::RandomGhost>(1)}, std::make_shared<tiny::RecordingDisplay>(),
                  std::make_shared<tiny::TinyRules>(tiny::Limits{}, 60), 0, false, true);
  game.state = tiny::TinyState::start(ring(), 1);
  game.run();
  if (game.agentCrashed) throw std::runtime_error("a game of the ring crashed");
  return game.state.getScore();
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}
}  // namespace

TEST(RoamerQAgent, LearnsTheRingInTwoHundredGames) {
  Seeded seed;
  auto agent = std::make_shared<mdplab::features::RoamerQAgent<GameStateRef>>(
      mdplab::features::RoamerOptions<GameStateRef>{.numTraining = 100});
  std::string report;
  {
    CapturedStreams streams;
    for (int i = 0; i < 200; ++i) play(agent);
    report = streams.out();
  }
  std::cout << report;

  EXPECT_EQ(agent->episodesSoFar, 200);
  EXPECT_EQ(report.rfind("Beginning 100 episodes of Training\n", 0), 0u);
  EXPECT_EQ(occurrences(report, "Reinforcement Learning Status:\n"), 2u);
  EXPECT_EQ(occurrences(report, "\tCompleted 100 out of 100 training episodes\n"), 1u);
  EXPECT_EQ(occurrences(report, "\tCompleted 100 test episodes\n"), 1u);
  EXPECT_EQ(occurrences(report, "\tAverage Rewards for last 100 episodes: "), 2u);
  EXPECT_EQ(occurrences(report, "Training Done (turning off epsilon and alpha)\n"
                                "---------------------------------------------\n"),
            1u);
  EXPECT_LT(report.find("training episodes"), report.find("Training Done"));
  EXPECT_LT(report.find("Training Done"), report.find("test episodes"));
  EXPECT_EQ(agent->epsilon, 0.0);
  EXPECT_EQ(agent->alpha, 0.0);

  // What it learnt beats chance: its test games score better on average
  // than a hundred games of a roamer that moves at random.
  double randomScores = 0;
  auto randomRoamer = std::make_shared<RandomRoamer>();
  for (int i = 0; i < 100; ++i) randomScores += play(randomRoamer);
  const double learnt = agent->accumTestRewards / 100;
  const double chance = randomScores / 100;
  std::cout << "learnt " << learnt << " against chance " << chance << "\n";
  EXPECT_GT(learnt, chance);
}
