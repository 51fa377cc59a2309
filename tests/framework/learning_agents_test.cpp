/*
 * Tests the reinforcement-learning agent framework with a tiny Board state. It covers defaults,
 * option conversion on construction, and the switch to testing after numTraining episodes, which
 * zeroes epsilon and alpha. It also covers reward accumulation, observationFunction turning score
 * changes into rewards, status reports every hundred episodes, and abstract operations that end
 * the program. RecordingAgent overrides only update, so each test sees exactly which transitions
 * the base class passes on. playGame drives a game in the order registerInitialState,
 * observationFunction, doAction, final.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "mdplab/framework/learningAgents.hpp"
#include "notDefined.hpp"

using framework::Action;
using framework::ActionList;
using framework::ReinforcementAgent;
using framework::ReinforcementOptions;
using testing::MatchesRegex;

namespace {

// A tiny board-game state: a score and the legal actions of the moment.
struct Board {
  // observationFunction rewards a move by the change in this score between successive boards.
  double score = 0;
  // Identifies a board in recorded updates and in failure messages.
  int turn = 0;
  double getScore() const { return score; }
  const ActionList& getLegalActions() const {
    // Static, so the returned reference stays valid after the call.
    static const ActionList moves{"North", "South", "Stop"};
    return moves;
  }
  // Compares score and turn, as EXPECT_EQ does on the boards observationFunction returns.
  friend bool operator==(const Board&, const Board&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Board& b) { return out << "board " << b.turn; }
};

using Update = std::tuple<int, Action, int, double>;

// Records every call of the learning rule.
class RecordingAgent : public ReinforcementAgent<Board> {
 public:
  using ReinforcementAgent<Board>::ReinforcementAgent;
  // Records turns rather than whole boards, so expected tuples stay short.
  void update(const Board& state, const Action& action, const Board& nextState, double reward) override {
    updates.emplace_back(state.turn, action, nextState.turn, reward);
  }
  std::vector<Update> updates;
};

// One board game of one move: from score 0 to the final score.
void playGame(RecordingAgent& agent, double finalScore) {
  // The start score is 0, so the one transition's reward equals the final score: game 100 earns
  // 100.
  const Board start{0, 0};
  agent.registerInitialState(start);
  // There is no last state before the first move, so this observationFunction reports no
  // transition.
  agent.doAction(agent.observationFunction(start), "North");
  agent.final(Board{finalScore, 1});
}

// Plays the games numbered first..last (each ending with its number as the
// final score) and returns what they printed.
std::string playGames(RecordingAgent& agent, int first, int last) {
  // One capture spans all the games, collecting whatever each final prints.
  testing::internal::CaptureStdout();
  for (int game = first; game <= last; ++game) playGame(agent, game);
  return testing::internal::GetCapturedStdout();
}

// The status report as a pattern: the two lines of its phase, the window
// average, and a time line of any duration.
std::string statusReport(const std::string& phaseLines, const std::string& windowAverage) {
  // The duration varies between runs, so only its digit pattern is matched.
  return "Reinforcement Learning Status:\n" + phaseLines + "\tAverage Rewards for last 100 episodes: " +
         windowAverage + "\n\tEpisode took [0-9]+\\.[0-9][0-9] seconds\n";
}

}  // namespace

// These defaults differ from ReinforcementAgent's (alpha 1.0 against 0.5, numTraining 10 against
// 100).
TEST(ValueEstimationAgent, HasItsOwnDefaults) {
  framework::ValueEstimationAgent<Board> agent;
  EXPECT_EQ(agent.alpha, 1.0);
  EXPECT_EQ(agent.epsilon, 0.05);
  EXPECT_EQ(agent.discount, 0.8);
  EXPECT_EQ(agent.numTraining, 10);
  EXPECT_EQ(agent.index, 0);
}

TEST(ReinforcementAgent, FreshAgentHasTheDefaultsAndIsInTraining) {
  RecordingAgent agent;
  EXPECT_EQ(agent.numTraining, 100);
  EXPECT_EQ(agent.epsilon, 0.5);
  EXPECT_EQ(agent.alpha, 0.5);
  EXPECT_EQ(agent.discount, 1.0);
  EXPECT_EQ(agent.episodesSoFar, 0);
  // 0 episodes so far is below numTraining 100, so a fresh agent is in training.
  EXPECT_TRUE(agent.isInTraining());
  EXPECT_FALSE(agent.isInTesting());
  // The default action function asks the state.
  EXPECT_EQ(agent.getLegalActions(Board{}), (ActionList{"North", "South", "Stop"}));
}

TEST(ReinforcementAgent, ConvertsTextsAndNumbersOnConstruction) {
  // Each option takes text or a number; "7" parses to 7, and gamma sets discount.
  RecordingAgent agent({.numTraining = "7", .epsilon = "0.25", .alpha = 1, .gamma = "0.9"});
  EXPECT_EQ(agent.numTraining, 7);
  EXPECT_EQ(agent.epsilon, 0.25);
  EXPECT_EQ(agent.alpha, 1.0);
  EXPECT_EQ(agent.discount, 0.9);
  // A number such as 2.9 is truncated to 2, but the text "2.5" is not accepted as an integer and
  // throws invalid_argument.
  RecordingAgent truncated({.numTraining = 2.9});
  EXPECT_EQ(truncated.numTraining, 2);
  EXPECT_THROW(RecordingAgent({.numTraining = "2.5"}), std::invalid_argument);
}

TEST(ReinforcementAgent, TrainingEndsAfterNumTrainingEpisodes) {
  // With numTraining 2, the second stopEpisode ends training and sets epsilon and alpha to 0.
  RecordingAgent agent({.numTraining = 2, .epsilon = 0.3, .alpha = 0.4});
  const double rewards[] = {1.5, 2.0, 4.0};
  for (int episode = 0; episode < 3; ++episode) {
    agent.startEpisode();
    agent.observeTransition(Board{}, "North", Board{}, rewards[episode]);
    agent.stopEpisode();
    if (episode == 0) {
      EXPECT_EQ(agent.epsilon, 0.3);
      EXPECT_EQ(agent.alpha, 0.4);
      EXPECT_TRUE(agent.isInTraining());
    } else {
      EXPECT_EQ(agent.epsilon, 0.0);
      EXPECT_EQ(agent.alpha, 0.0);
      EXPECT_TRUE(agent.isInTesting());
    }
  }
  // Training rewards are 1.5 + 2.0 = 3.5; the third episode runs in testing and adds its 4.0 to
  // the test total.
  EXPECT_EQ(agent.accumTrainRewards, 3.5);
  EXPECT_EQ(agent.accumTestRewards, 4.0);
  EXPECT_EQ(agent.episodesSoFar, 3);
}

// In testing, each stopEpisode sets epsilon and alpha back to 0, so rates raised by the setters
// last one episode; discount is left alone.
TEST(ReinforcementAgent, ARaisedRateLastsUntilTheNextStopEpisode) {
  RecordingAgent agent({.numTraining = 0});
  agent.startEpisode();
  agent.stopEpisode();
  agent.setEpsilon(0.3);
  agent.setLearningRate(0.7);
  agent.setDiscount(0.5);
  EXPECT_EQ(agent.epsilon, 0.3);
  EXPECT_EQ(agent.alpha, 0.7);
  agent.startEpisode();
  agent.stopEpisode();
  EXPECT_EQ(agent.epsilon, 0.0);
  EXPECT_EQ(agent.alpha, 0.0);
  EXPECT_EQ(agent.discount, 0.5);
}

TEST(ReinforcementAgent, ObserveTransitionSumsRewardsAndCallsUpdateEachTime) {
  RecordingAgent agent;
  agent.startEpisode();
  agent.observeTransition(Board{0, 1}, "North", Board{0, 2}, 1);
  agent.observeTransition(Board{0, 2}, "South", Board{0, 3}, -2);
  agent.observeTransition(Board{0, 3}, "Stop", Board{0, 4}, 0.5);
  // 1 - 2 + 0.5 = -0.5, and update receives each transition in call order.
  EXPECT_EQ(agent.episodeRewards, -0.5);
  EXPECT_EQ(agent.updates, (std::vector<Update>{{1, "North", 2, 1.0}, {2, "South", 3, -2.0}, {3, "Stop", 4, 0.5}}));
}

TEST(ReinforcementAgent, ObservationFunctionTurnsScoreChangesIntoRewards) {
  RecordingAgent agent;
  agent.startEpisode();
  const Board first{3, 1};
  // No move yet: nothing to report.
  EXPECT_EQ(agent.observationFunction(first), first);
  EXPECT_TRUE(agent.updates.empty());
  agent.doAction(first, "North");
  const Board second{1, 2};
  // The reward is the score change 1 - 3 = -2, reported as a move from turn 1 to turn 2.
  EXPECT_EQ(agent.observationFunction(second), second);
  EXPECT_EQ(agent.updates, (std::vector<Update>{{1, "North", 2, -2.0}}));
  EXPECT_EQ(agent.lastState, first);
  EXPECT_EQ(agent.lastAction, "North");
}

TEST(ReinforcementAgent, RegisterInitialStateAnnouncesTrainingBeforeTheFirstGameOnly) {
  RecordingAgent agent;
  testing::internal::CaptureStdout();
  agent.registerInitialState(Board{});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Beginning 100 episodes of Training\n");
  agent.doAction(Board{}, "North");
  testing::internal::CaptureStdout();
  agent.final(Board{5, 1});
  // episodesSoFar is now 1, so nothing is printed, while the episode's reward and last state are
  // reset.
  agent.registerInitialState(Board{});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(agent.episodeRewards, 0.0);
  EXPECT_FALSE(agent.lastState.has_value());
}

TEST(ReinforcementAgent, FinalReportsEveryHundredEpisodesAndAnnouncesTheEndOfTraining) {
  RecordingAgent agent;
  testing::internal::CaptureStdout();
  playGame(agent, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Beginning 100 episodes of Training\n");
  EXPECT_EQ(playGames(agent, 2, 99), "");
  // Final scores 1..100 sum to 5050, so both the all-training and last-100 averages are 50.50; the
  // 100th episode also ends training and prints the closing lines.
  EXPECT_THAT(playGames(agent, 100, 100),
              MatchesRegex(statusReport("\tCompleted 100 out of 100 training episodes\n"
                                        "\tAverage Rewards over all training: 50\\.50\n",
                                        "50\\.50") +
                           "Training Done \\(turning off epsilon and alpha\\)\n"
                           "---------------------------------------------\n"));
  EXPECT_EQ(agent.epsilon, 0.0);
  EXPECT_EQ(agent.alpha, 0.0);
  EXPECT_EQ(playGames(agent, 101, 199), "");
  // Scores 101..200 sum to 15050, giving 150.50 for testing and for the window.
  EXPECT_THAT(playGames(agent, 200, 200),
              MatchesRegex(statusReport("\tCompleted 100 test episodes\n"
                                        "\tAverage Rewards over testing: 150\\.50\n",
                                        "150\\.50")));
}

TEST(ReinforcementAgent, WithoutTrainingTheFirstReportIsATestReport) {
  RecordingAgent agent({.numTraining = 0});
  testing::internal::CaptureStdout();
  playGame(agent, 1);
  // With numTraining 0, every episode is a test episode, so the first report after 100 games is a
  // test report, and "Training Done" never appears.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Beginning 0 episodes of Training\n");
  const std::string output = playGames(agent, 2, 100);
  EXPECT_THAT(output, MatchesRegex(statusReport("\tCompleted 100 test episodes\n"
                                                "\tAverage Rewards over testing: 50\\.50\n",
                                                "50\\.50")));
  EXPECT_EQ(output.find("Training Done"), std::string::npos);
}

// The window average is of final scores, not of episode rewards.
TEST(ReinforcementAgent, WindowAverageUsesFinalScores) {
  RecordingAgent agent({.numTraining = 0});
  testing::internal::CaptureStdout();
  for (int game = 1; game <= 100; ++game) {
    agent.registerInitialState(Board{10, 0});
    agent.doAction(Board{10, 0}, "North");
    agent.final(Board{12, 1});
  }
  // Each game moves from score 10 to 12, a reward of 2, but the window averages the final score of
  // 12.
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::HasSubstr("\tAverage Rewards over testing: 2.00\n"
                                 "\tAverage Rewards for last 100 episodes: 12.00\n"));
}

// A game that ended before the agent's first move has no transition to
// report; the episode still ends and counts.
TEST(ReinforcementAgent, FinalWithoutAMoveEndsTheEpisodeWithoutATransition) {
  RecordingAgent agent;
  testing::internal::CaptureStdout();
  agent.registerInitialState(Board{});
  // final without a doAction has no last state, so no update is made.
  agent.final(Board{4, 1});
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(agent.updates.empty());
  EXPECT_EQ(agent.episodesSoFar, 1);
  // No transition means no reward, so the training total stays 0 even though the episode counts.
  EXPECT_EQ(agent.accumTrainRewards, 0.0);
}

TEST(RaiseNotDefined, AbstractOperationsNameThemselvesAndEndTheProgramWithOne) {
  framework::Agent<Board> agent;
  framework::ValueEstimationAgent<Board> estimator;
  RecordingAgent recording;
  // The qualified call below uses the base class's update, skipping RecordingAgent's override.
  ReinforcementAgent<Board>& learner = recording;
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"getAction", [&] { agent.getAction(Board{}); }},
      {"getQValue", [&] { estimator.getQValue(Board{}, "North"); }},
      {"getValue", [&] { estimator.getValue(Board{}); }},
      {"getPolicy", [&] { estimator.getPolicy(Board{}); }},
      {"getAction", [&] { estimator.getAction(Board{}); }},
      {"update", [&] { learner.ReinforcementAgent<Board>::update(Board{}, "North", Board{}, 1.0); }},
  };
  // Each abstract operation is expected to end the program with a report naming itself and the
  // header.
  for (const auto& c : cases) EXPECT_THAT(programEndReport(c.call), reportsNotImplemented(c.name, "learningAgents.hpp"));
}
