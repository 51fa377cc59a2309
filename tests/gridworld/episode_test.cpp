#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/gridworld/episodeRunner.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"
#include "seeded.hpp"

using namespace mdplab::gridworld;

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
  mdplab::agents::QLearningAgent<State> agent(
      {.actionFn = [mdp](const State& s) -> const ActionList& { return mdp->getPossibleActions(s); },
       .epsilon = 0.3});
  for (int episode = 1; episode <= 3; ++episode)
    runEpisode(&agent, environment, 0.9, [&](const State& s) { return agent.getAction(s); }, NoDisplay{},
               NoMessages{}, NoPause{}, episode);
  EXPECT_EQ(agent.episodesSoFar, 3);
}

namespace {
// Records the hook calls the runner makes.
class HookRecorder final : public mdplab::agents::Agent<State>, public mdplab::agents::EpisodeHooks<State> {
 public:
  void startEpisode() override { calls += "start;"; }
  void observeTransition(const State& s, const Action& a, const State& n, double r) override {
    calls += s.toString() + " " + a + " " + n.toString() + " " + mdplab::core::formatDouble(r) + ";";
  }
  void stopEpisode() override { calls += "stop;"; }
  std::string calls;
};
}  // namespace

TEST(RunEpisode, BouncesPayTheLivingRewardAndHooksBracketTheEpisode) {
  auto mdp = getBookGrid();
  mdp->setNoise(0.0);
  mdp->setLivingReward(-0.5);
  TilescapeEnvironment environment(mdp);
  ScriptedDecision decision{{"west", "north", "north", "east", "east", "east", "exit"}};
  HookRecorder agent;
  std::string out;
  std::vector<std::string> shown;
  const double result = runEpisode(
      &agent, environment, 1.0, decision, [&](const State& s) { shown.push_back(s.toString() + (out.find("COMPLETE") == std::string::npos ? "" : "!")); },
      [&](std::string_view text) { out += std::string(text) + "\n"; }, NoPause{}, 3);
  EXPECT_NE(out.find("Started in state: (0, 0)\nTook action: west\nEnded in state: (0, 0)\nGot reward: -0.5\n"),
            std::string::npos);
  EXPECT_EQ(result, -0.5 * 6 + 1) << "discount 1: the plain sum of the rewards";
  EXPECT_EQ(agent.calls.substr(0, 6), "start;");
  EXPECT_EQ(agent.calls.substr(agent.calls.size() - 5), "stop;");
  EXPECT_NE(agent.calls.find("(3, 2) exit TERMINAL_STATE 1.0;stop;"), std::string::npos);
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(shown.back(), "TERMINAL_STATE") << "the terminal state is shown once, before the completion message";
}

TEST(RunEpisode, ADecisionWithoutActionFails) {
  auto mdp = getBookGrid();
  TilescapeEnvironment environment(mdp);
  try {
    runEpisode(nullptr, environment, 0.9, [](const State&) -> MaybeAction { return std::nullopt; }, NoDisplay{},
               NoMessages{}, NoPause{}, 1);
    ADD_FAILURE() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error: Agent returned None action");
  }
}
