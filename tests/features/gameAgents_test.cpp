// The board game's learners: notifications turned into transitions rewarded
// by score changes, the learning status every hundred games, and the
// Q-learner that plays.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "mdplab/features/gameAgents.hpp"
#include "mdplab/gridworld/state.hpp"
#include "seeded.hpp"

using mdplab::core::Action;
using mdplab::core::ActionList;
using mdplab::core::MaybeAction;
using mdplab::features::GameLearner;
using mdplab::features::RoamerQAgent;
using mdplab::gridworld::State;
using testing::MatchesRegex;

namespace {

// A tiny board-game state: a score and the legal actions of the moment.
struct Board {
  double score = 0;
  int turn = 0;
  double getScore() const { return score; }
  const ActionList& getLegalActions() const {
    static const ActionList moves{"North", "South", "Stop"};
    return moves;
  }
  friend bool operator==(const Board&, const Board&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Board& b) { return out << "board " << b.turn; }
};

using Update = std::tuple<int, Action, int, double>;

// Records every call of the learning rule.
class RecordingAgent : public GameLearner<Board> {
 public:
  using GameLearner<Board>::GameLearner;
  void update(const Board& state, const Action& action, const Board& nextState, double reward) override {
    updates.emplace_back(state.turn, action, nextState.turn, reward);
  }
  std::vector<Update> updates;
};

// One board game of one move: from score 0 to the final score.
void playGame(RecordingAgent& agent, double finalScore) {
  const Board start{0, 0};
  agent.registerInitialState(start);
  agent.doAction(agent.observationFunction(start), "North");
  agent.final(Board{finalScore, 1});
}

// Plays the games numbered first..last (each ending with its number as the
// final score) and returns what they printed.
std::string playGames(RecordingAgent& agent, int first, int last) {
  testing::internal::CaptureStdout();
  for (int game = first; game <= last; ++game) playGame(agent, game);
  return testing::internal::GetCapturedStdout();
}

// The status report as a pattern: the two lines of its phase, the window
// average, and a time line of any duration.
std::string statusReport(const std::string& phaseLines, const std::string& windowAverage) {
  return "Reinforcement Learning Status:\n" + phaseLines + "\tAverage Rewards for last 100 episodes: " +
         windowAverage + "\n\tEpisode took [0-9]+\\.[0-9][0-9] seconds\n";
}

State cell(int x, int y) { return State::cell(x, y); }

// (1, 0) offers a, b and c; (2, 0) a and b; every other state nothing.
const ActionList& legalActions(const State& s) {
  static const ActionList none, abc{"a", "b", "c"}, ab{"a", "b"};
  if (s == cell(1, 0)) return abc;
  if (s == cell(2, 0)) return ab;
  return none;
}

}  // namespace

TEST(GameLearner, ObservationFunctionTurnsScoreChangesIntoRewards) {
  RecordingAgent agent;
  agent.startEpisode();
  const Board first{3, 1};
  // No move yet: nothing to report.
  EXPECT_EQ(agent.observationFunction(first), first);
  EXPECT_TRUE(agent.updates.empty());
  agent.doAction(first, "North");
  const Board second{1, 2};
  EXPECT_EQ(agent.observationFunction(second), second);
  EXPECT_EQ(agent.updates, (std::vector<Update>{{1, "North", 2, -2.0}}));
  EXPECT_EQ(agent.lastState, first);
  EXPECT_EQ(agent.lastAction, "North");
}

TEST(GameLearner, RegisterInitialStateAnnouncesTrainingBeforeTheFirstGameOnly) {
  RecordingAgent agent;
  testing::internal::CaptureStdout();
  agent.registerInitialState(Board{});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Beginning 100 episodes of Training\n");
  agent.doAction(Board{}, "North");
  testing::internal::CaptureStdout();
  agent.final(Board{5, 1});
  agent.registerInitialState(Board{});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(agent.episodeRewards, 0.0);
  EXPECT_FALSE(agent.lastState.has_value());
}

TEST(GameLearner, FinalReportsEveryHundredEpisodesAndAnnouncesTheEndOfTraining) {
  RecordingAgent agent;
  testing::internal::CaptureStdout();
  playGame(agent, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Beginning 100 episodes of Training\n");
  EXPECT_EQ(playGames(agent, 2, 99), "");
  EXPECT_THAT(playGames(agent, 100, 100),
              MatchesRegex(statusReport("\tCompleted 100 out of 100 training episodes\n"
                                        "\tAverage Rewards over all training: 50\\.50\n",
                                        "50\\.50") +
                           "Training Done \\(turning off epsilon and alpha\\)\n"
                           "---------------------------------------------\n"));
  EXPECT_EQ(agent.epsilon, 0.0);
  EXPECT_EQ(agent.alpha, 0.0);
  EXPECT_EQ(playGames(agent, 101, 199), "");
  EXPECT_THAT(playGames(agent, 200, 200),
              MatchesRegex(statusReport("\tCompleted 100 test episodes\n"
                                        "\tAverage Rewards over testing: 150\\.50\n",
                                        "150\\.50")));
}

TEST(GameLearner, WithoutTrainingTheFirstReportIsATestReport) {
  RecordingAgent agent({.numTraining = 0});
  testing::internal::CaptureStdout();
  playGame(agent, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Beginning 0 episodes of Training\n");
  const std::string output = playGames(agent, 2, 100);
  EXPECT_THAT(output, MatchesRegex(statusReport("\tCompleted 100 test episodes\n"
                                                "\tAverage Rewards over testing: 50\\.50\n",
                                                "50\\.50")));
  EXPECT_EQ(output.find("Training Done"), std::string::npos);
}

// The window average is of final scores, not of episode rewards.
TEST(GameLearner, WindowAverageUsesFinalScores) {
  RecordingAgent agent({.numTraining = 0});
  testing::internal::CaptureStdout();
  for (int game = 1; game <= 100; ++game) {
    agent.registerInitialState(Board{10, 0});
    agent.doAction(Board{10, 0}, "North");
    agent.final(Board{12, 1});
  }
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::HasSubstr("\tAverage Rewards over testing: 2.00\n"
                                 "\tAverage Rewards for last 100 episodes: 12.00\n"));
}

// A game that ended before the agent's first move has no transition to
// report; the episode still ends and counts.
TEST(GameLearner, FinalWithoutAMoveEndsTheEpisodeWithoutATransition) {
  RecordingAgent agent;
  testing::internal::CaptureStdout();
  agent.registerInitialState(Board{});
  agent.final(Board{4, 1});
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(agent.updates.empty());
  EXPECT_EQ(agent.episodesSoFar, 1);
  EXPECT_EQ(agent.accumTrainRewards, 0.0);
}

TEST(RoamerQAgent, HasItsOwnDefaultsAndRecordsItsMoves) {
  Seeded seed;
  RoamerQAgent<State> agent({.actionFn = legalActions});
  EXPECT_EQ(agent.epsilon, 0.05);
  EXPECT_EQ(agent.discount, 0.8);
  EXPECT_EQ(agent.alpha, 0.2);
  EXPECT_EQ(agent.numTraining, 0);
  EXPECT_EQ(agent.index, 0);
  EXPECT_TRUE(agent.isInTesting());

  agent.startEpisode();
  const MaybeAction action = agent.getAction(cell(1, 0));
  EXPECT_EQ(agent.lastState, cell(1, 0));
  EXPECT_EQ(agent.lastAction, action);
  agent.update(cell(1, 0), *action, mdplab::gridworld::TERMINAL_STATE, 10);
  EXPECT_EQ(agent.getQValue(cell(1, 0), *action), 0.2 * 10);
  EXPECT_EQ(agent.getAction(cell(5, 5)), std::nullopt);
  EXPECT_EQ(agent.lastState, cell(5, 5));
  EXPECT_EQ(agent.lastAction, std::nullopt);

  agent.stopEpisode();
  EXPECT_EQ(agent.epsilon, 0.0);
  EXPECT_EQ(agent.alpha, 0.0);
}

// A roamer chooses in its own getAction (which records the move), also when
// a runner asks for the choice lent.
TEST(RoamerQAgent, ChooseActionRecordsTheMoveToo) {
  Seeded seed;
  RoamerQAgent<State> roamer({.actionFn = legalActions});
  roamer.startEpisode();
  const mdplab::core::ActionRef moved = roamer.chooseAction(cell(2, 0));
  ASSERT_TRUE(moved);
  EXPECT_EQ(roamer.lastState, cell(2, 0)) << "the roamer's getAction records its move";
  EXPECT_EQ(roamer.lastAction, *moved);
  EXPECT_FALSE(roamer.chooseAction(cell(5, 5)));
}
