#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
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

namespace {

std::string bitsOf(double value) { return std::to_string(std::bit_cast<std::uint64_t>(value)); }

// Q-learning as QLearningAgent defines it, every Q-value asked of getQValue:
// the plain path, which reads no row of the table.
class PlainLearner final : public mdplab::agents::QLearningAgent<State> {
 public:
  explicit PlainLearner(mdplab::agents::ReinforcementOptions<State> options)
      : QLearningAgent(std::move(options), 0, {.getQValue = true}) {}
  double getQValue(const State& state, const Action& action) override {
    return QLearningAgent::getQValue(state, action);
  }
};

// How the episodes of learnerRun are played: by the runner's own loop for
// a Q-learner, by its general loop asking chooseAction at every step, or by
// the general loop with the plain learner.
enum class Played { OwnLoop, GeneralLoop, PlainPath };

// A Q-learner on a layout, its quiet episodes played as `played` says: each
// episode's return and record, then the Q-table (keys in order, values bit
// for bit), the accumulated rewards and the generator's next word. The
// learner trains for 30 of the 60 episodes, then only acts; on the way the
// MDP's noise and living reward change, the table is written through the
// Counter and then replaced by its own entries in reverse order; a step
// limit ends the episodes that wander.
std::vector<std::string> learnerRun(const std::string& layout, std::uint32_t seed, Played played) {
  const auto mdp = makeLayout(layout);
  TilescapeEnvironment environment(mdp);
  const mdplab::agents::ReinforcementOptions<State> options{
      .actionFn = TilescapeActions{mdp}, .numTraining = 30, .epsilon = 0.3, .alpha = 0.5, .gamma = 0.9};
  std::unique_ptr<mdplab::agents::QLearningAgent<State>> learner;
  if (played == Played::PlainPath)
    learner = std::make_unique<PlainLearner>(options);
  else
    learner = std::make_unique<mdplab::agents::QLearningAgent<State>>(options);
  mdplab::agents::QLearningAgent<State>& agent = *learner;
  EXPECT_EQ(learnerWithOwnLoop(&agent, environment) != nullptr, played != Played::PlainPath);
  mdplab::core::seedGenerator(seed);
  std::vector<std::string> run;
  auto general = [&agent](const State& s) { return agent.chooseAction(s); };
  for (int episode = 1; episode <= 60; ++episode) {
    if (episode == 10) {
      mdp->setNoise(0.35);
      mdp->setLivingReward(-0.25);
    }
    if (episode == 15) agent.q_values[{mdp->getStartState(), "east"}] += 0.75;
    if (episode == 20) {
      mdplab::core::Counter<mdplab::agents::QLearningAgent<State>::QKey> reversed;
      for (auto it = agent.q_values.end(); it != agent.q_values.begin();) {
        --it;
        reversed[it->first] = it->second / 2;
      }
      agent.q_values = reversed;
    }
    EpisodeRecord record;
    const double returned =
        played == Played::OwnLoop
            ? runEpisode(&agent, environment, 0.9, AgentsChoice{}, NoDisplay{}, NoMessages{}, NoPause{}, episode,
                         &record, 40)
            : runEpisode(&agent, environment, 0.9, general, NoDisplay{}, NoMessages{}, NoPause{}, episode, &record,
                         40);
    run.push_back(bitsOf(returned) + " " + bitsOf(record.undiscountedReturn) + " " + std::to_string(record.steps) +
                  (record.truncated ? " truncated" : "") + " at " + environment.state.toString());
  }
  for (const auto& [key, value] : agent.q_values)
    run.push_back(key.first.toString() + " " + key.second + " " + bitsOf(value));
  run.push_back(bitsOf(agent.accumTrainRewards) + " " + bitsOf(agent.accumTestRewards));
  run.push_back(std::to_string(mdplab::core::generator()()));
  return run;
}

}  // namespace

TEST(RunEpisode, ALearnersOwnLoopPlaysExactlyAsTheGeneralLoopAndThePlainPath) {
  for (const std::string& layout : layoutNames())
    for (const std::uint32_t seed : {1u, 7u, 20261217u}) {
      SCOPED_TRACE(layout + " seed " + std::to_string(seed));
      const std::vector<std::string> own = learnerRun(layout, seed, Played::OwnLoop);
      EXPECT_EQ(own, learnerRun(layout, seed, Played::GeneralLoop));
      EXPECT_EQ(own, learnerRun(layout, seed, Played::PlainPath));
    }
}

namespace {
// Changes only update: a subclass the runner's own loop cannot know.
class DecayingLearner final : public mdplab::agents::QLearningAgent<State> {
 public:
  using QLearningAgent::QLearningAgent;
  void update(const State& state, const Action& action, const State& nextState, double reward) override {
    QLearningAgent::update(state, action, nextState, reward);
    alpha = alpha * 0.99;
  }
};
}  // namespace

// The runner's own loop is for QLearningAgent itself, reading its table,
// with the legal lists of the MDP the environment steps: any other learner
// is played by the general loop.
TEST(RunEpisode, OnlyAQLearnerOnTheEnvironmentsOwnLegalListsHasItsOwnLoop) {
  using mdplab::agents::QLearningAgent;
  const auto mdp = getBookGrid();
  TilescapeEnvironment environment(mdp);
  auto sameAnswers = [mdp](const State& s) -> const ActionList& { return mdp->getPossibleActions(s); };
  struct Case {
    std::string what;
    std::unique_ptr<mdplab::agents::Agent<State>> agent;
  };
  std::vector<Case> cases;
  cases.push_back({"an action function answering the same", std::make_unique<QLearningAgent<State>>(
                                                                 mdplab::agents::ReinforcementOptions<State>{
                                                                     .actionFn = sameAnswers})});
  cases.push_back({"another MDP's legal lists", std::make_unique<QLearningAgent<State>>(
                                                     mdplab::agents::ReinforcementOptions<State>{
                                                         .actionFn = TilescapeActions{getBookGrid()}})});
  cases.push_back({"a subclass", std::make_unique<DecayingLearner>(
                                     mdplab::agents::ReinforcementOptions<State>{.actionFn = TilescapeActions{mdp}})});
  cases.push_back({"a Q-function of its own declared",
                   std::make_unique<QLearningAgent<State>>(
                       mdplab::agents::ReinforcementOptions<State>{.actionFn = TilescapeActions{mdp}}, 0,
                       mdplab::agents::QLearnerOverrides{.getQValue = true})});
  for (const Case& c : cases) EXPECT_EQ(learnerWithOwnLoop(c.agent.get(), environment), nullptr) << c.what;
  EXPECT_EQ(learnerWithOwnLoop(nullptr, environment), nullptr);
}

TEST(RunEpisode, TheAgentsChoiceWithoutAnAgentFails) {
  auto mdp = getBookGrid();
  TilescapeEnvironment environment(mdp);
  EXPECT_THROW(runEpisode(nullptr, environment, 0.9, AgentsChoice{}, NoDisplay{}, NoMessages{}, NoPause{}, 1),
               AgentReturnedNoAction);
}
