#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qlearningAgents.hpp"
#include "seeded.hpp"
#include "tilescape.hpp"

using namespace tilescape;

namespace {
// Steps north, north, east, east, east from (0, 0) reach (3, 2); then exit.
struct ScriptedDecision {
  std::vector<std::string> moves;
  std::size_t next = 0;
  MaybeAction operator()(const State&) { return moves.at(next++); }
};
}  // namespace

TEST(RunEpisode, TranscriptMatchesTheBookExampleByteForByte) {
  auto mdp = getBookGrid();
  TilescapeEnvironment environment(mdp);
  ScriptedDecision decision{{"north", "north", "east", "east", "east", "exit"}};
  std::ostringstream out;
  int displays = 0;
  // Noise 0: every move reaches its target whatever the draw.
  mdp->setNoise(0.0);
  const double result = runEpisode(
      nullptr, environment, 0.9, decision, [&](const State&) { ++displays; },
      [&](std::string_view text) { out << text << '\n'; }, NoPause{}, 1);
  const std::string expected =
      "BEGINNING EPISODE: 1\n\n"
      "Started in state: (0, 0)\nTook action: north\nEnded in state: (0, 1)\nGot reward: 0.0\n\n"
      "Started in state: (0, 1)\nTook action: north\nEnded in state: (0, 2)\nGot reward: 0.0\n\n"
      "Started in state: (0, 2)\nTook action: east\nEnded in state: (1, 2)\nGot reward: 0.0\n\n"
      "Started in state: (1, 2)\nTook action: east\nEnded in state: (2, 2)\nGot reward: 0.0\n\n"
      "Started in state: (2, 2)\nTook action: east\nEnded in state: (3, 2)\nGot reward: 0.0\n\n"
      "Started in state: (3, 2)\nTook action: exit\nEnded in state: TERMINAL_STATE\nGot reward: 1\n\n"
      "EPISODE 1 COMPLETE: RETURN WAS 0.5904900000000002\n\n";
  EXPECT_EQ(out.str(), expected);
  EXPECT_EQ(result, 0.5904900000000002);
  EXPECT_EQ(displays, 7);
}

TEST(RunEpisode, QLearningAgentGetsItsHooks) {
  Seeded seed;
  auto mdp = getBookGrid();
  TilescapeEnvironment environment(mdp);
  framework::QLearningAgent<State> agent(
      {.actionFn = [mdp](const State& s) -> const ActionList& { return mdp->getPossibleActions(s); },
       .epsilon = 0.3});
  for (int episode = 1; episode <= 3; ++episode)
    runEpisode(&agent, environment, 0.9, [&](const State& s) { return agent.getAction(s); }, NoDisplay{},
               NoMessages{}, NoPause{}, episode);
  EXPECT_EQ(agent.episodesSoFar, 3);
}
