/*
 * Checks the agent base classes through small cases: the defaults of each class, how construction
 * converts option texts and numbers, the switch from training to testing after numTraining
 * episodes, the reward sums kept per episode and per phase, and the abstract operations, which end
 * the program with a report. RecordingAgent overrides only update and logs each call, so the tests
 * see exactly what the base class's observeTransition passes to the learning rule. Board supplies
 * its own legal actions, which lets the default action function be checked without an environment.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "mdplab/agents/learningAgents.hpp"
#include "notDefined.hpp"

using mdplab::core::Action;
using mdplab::core::ActionList;
using mdplab::agents::ReinforcementAgent;
using mdplab::agents::ReinforcementOptions;

namespace {

// A tiny state that knows its own legal actions.
struct Board {
  double score = 0;
  int turn = 0;
  const ActionList& getLegalActions() const {
    static const ActionList moves{"North", "South", "Stop"};
    return moves;
  }
  friend bool operator==(const Board&, const Board&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Board& b) { return out << "board " << b.turn; }
};

using Update = std::tuple<int, Action, int, double>;

// Records every call of the learning rule.
class RecordingAgent : public ReinforcementAgent<Board> {
 public:
  using ReinforcementAgent<Board>::ReinforcementAgent;
  // Only the turns are recorded, which is enough to tell the boards apart.
  void update(const Board& state, const Action& action, const Board& nextState, double reward) override {
    updates.emplace_back(state.turn, action, nextState.turn, reward);
  }
  std::vector<Update> updates;
};

}  // namespace

TEST(ValueEstimationAgent, HasItsOwnDefaults) {
  mdplab::agents::ValueEstimationAgent<Board> agent;
  EXPECT_EQ(agent.alpha, 1.0);
  EXPECT_EQ(agent.epsilon, 0.05);
  EXPECT_EQ(agent.discount, 0.8);
  EXPECT_EQ(agent.numTraining, 10);
  EXPECT_EQ(agent.index, 0);
}

TEST(ReinforcementAgent, FreshAgentHasTheDefaultsAndIsInTraining) {
  RecordingAgent agent;
  // These defaults differ from ValueEstimationAgent's: alpha 0.5 against 1.0, discount 1.0 against
  // 0.8, numTraining 100 against 10.
  EXPECT_EQ(agent.numTraining, 100);
  EXPECT_EQ(agent.epsilon, 0.5);
  EXPECT_EQ(agent.alpha, 0.5);
  EXPECT_EQ(agent.discount, 1.0);
  EXPECT_EQ(agent.episodesSoFar, 0);
  EXPECT_TRUE(agent.isInTraining());
  EXPECT_FALSE(agent.isInTesting());
  // The default action function asks the state.
  EXPECT_EQ(agent.getLegalActions(Board{}), (ActionList{"North", "South", "Stop"}));
}

TEST(ReinforcementAgent, ConvertsTextsAndNumbersOnConstruction) {
  // Texts and numbers may be mixed; each text is parsed into the field's type.
  RecordingAgent agent({.numTraining = "7", .epsilon = "0.25", .alpha = 1, .gamma = "0.9"});
  EXPECT_EQ(agent.numTraining, 7);
  EXPECT_EQ(agent.epsilon, 0.25);
  EXPECT_EQ(agent.alpha, 1.0);
  EXPECT_EQ(agent.discount, 0.9);
  // A number given for a count is truncated, 2.9 to 2, but the text "2.5" is rejected.
  RecordingAgent truncated({.numTraining = 2.9});
  EXPECT_EQ(truncated.numTraining, 2);
  EXPECT_THROW(RecordingAgent({.numTraining = "2.5"}), std::invalid_argument);
}

// With numTraining 2, the first episode is still training; from the second stopEpisode on the
// agent is testing, with epsilon and alpha 0.
TEST(ReinforcementAgent, TrainingEndsAfterNumTrainingEpisodes) {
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
  // Training rewards 1.5 + 2.0; the third episode's 4.0 counts as testing.
  EXPECT_EQ(agent.accumTrainRewards, 3.5);
  EXPECT_EQ(agent.accumTestRewards, 4.0);
  EXPECT_EQ(agent.episodesSoFar, 3);
}

TEST(ReinforcementAgent, ARaisedRateLastsUntilTheNextStopEpisode) {
  // numTraining 0: the first stopEpisode already switches to testing.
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
  // The next stopEpisode zeroes epsilon and alpha again but leaves the discount set.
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
  // 1 - 2 + 0.5 = -0.5.
  EXPECT_EQ(agent.episodeRewards, -0.5);
  EXPECT_EQ(agent.updates, (std::vector<Update>{{1, "North", 2, 1.0}, {2, "South", 3, -2.0}, {3, "Stop", 4, 0.5}}));
}

TEST(RaiseNotDefined, AbstractOperationsNameThemselvesAndEndTheProgramWithOne) {
  mdplab::agents::Agent<Board> agent;
  mdplab::agents::ValueEstimationAgent<Board> estimator;
  RecordingAgent recording;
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
  // programEndReport runs the call and captures how the program ended; each case expects the
  // operation's name and the header it is declared in.
  for (const auto& c : cases) EXPECT_THAT(programEndReport(c.call), reportsNotImplemented(c.name, "learningAgents.hpp"));
}
