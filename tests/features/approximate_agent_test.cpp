#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "mdplab/features/approximateQAgent.hpp"
#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/recordings/experiences.hpp"
#include "seeded.hpp"

using mdplab::features::ApproximateOptions;
using mdplab::features::ApproximateQAgent;
using mdplab::features::FeatureKey;
using mdplab::agents::QLearningAgent;
using mdplab::gridworld::State;

namespace {

using Record = mdplab::recordings::Experience<State>;

// Every record of a set.
std::vector<Record> recordsOf(const std::string& name) {
  mdplab::recordings::Experiences<State> experiences(name);
  std::vector<Record> records;
  for (std::size_t i = 0; i < experiences.size(); ++i) records.push_back(experiences.get_experience());
  return records;
}

// The Tilescape board the records were taken on: their cells, exits paying
// what the records say, walls everywhere else.
std::shared_ptr<const mdplab::gridworld::Tilescape> boardOf(const std::vector<Record>& records) {
  int width = 0;
  int height = 0;
  for (const Record& r : records) {
    width = std::max(width, r.state.x + 1);
    height = std::max(height, r.state.y + 1);
  }
  mdplab::gridworld::Grid grid(width, height, mdplab::gridworld::Cell("#"));
  for (const Record& r : records)
    grid[r.state.x][r.state.y] =
        r.action == "exit" ? mdplab::gridworld::Cell(static_cast<int>(r.reward.value())) : mdplab::gridworld::Cell(" ");
  return std::make_shared<const mdplab::gridworld::Tilescape>(grid);
}

mdplab::agents::ActionFn<State> actionsOn(std::shared_ptr<const mdplab::gridworld::Tilescape> board) {
  return [board](const State& state) -> const mdplab::core::ActionList& { return board->getPossibleActions(state); };
}

std::set<State> cellsOf(const std::vector<Record>& records) {
  std::set<State> cells;
  for (const Record& r : records) cells.insert(r.state);
  return cells;
}

ApproximateOptions<State> options(std::string extractor, mdplab::agents::ActionFn<State> actionFn, double alpha,
                                  double gamma) {
  return {.extractor = std::move(extractor),
          .roamer = {.actionFn = std::move(actionFn), .numTraining = 0, .epsilon = 0.0, .alpha = alpha, .gamma = gamma}};
}

std::string failureOf(const std::string& extractor) {
  try {
    ApproximateQAgent<State> agent(ApproximateOptions<State>{.extractor = extractor});
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(made)";
}

}  // namespace

TEST(ApproximateQAgent, MakesItsExtractorByName) {
  const ApproximateQAgent<State> byDefault;
  EXPECT_NE(dynamic_cast<mdplab::features::IdentityExtractor<State>*>(byDefault.featExtractor.get()), nullptr);
  const ApproximateQAgent<State> coordinate(ApproximateOptions<State>{.extractor = "CoordinateExtractor"});
  EXPECT_NE(dynamic_cast<mdplab::features::CoordinateExtractor<State>*>(coordinate.featExtractor.get()), nullptr);
  EXPECT_TRUE(coordinate.weights.empty());
  // The options of a RoamerQAgent.
  EXPECT_EQ(coordinate.epsilon, 0.05);
  EXPECT_EQ(coordinate.discount, 0.8);
  EXPECT_EQ(coordinate.alpha, 0.2);
  EXPECT_EQ(coordinate.numTraining, 0);
  EXPECT_EQ(coordinate.index, 0);
}

TEST(ApproximateQAgent, AnUnknownExtractorNameFailsConstruction) {
  EXPECT_EQ(failureOf("NoSuchExtractor"), "NoSuchExtractor not found as a method or class");
  EXPECT_EQ(failureOf("util"), "util is not a feature extractor class");
  // The board game's extractor cannot read Tilescape cells.
  EXPECT_EQ(failureOf("SimpleExtractor"), "SimpleExtractor cannot read the states of this agent");
}

TEST(ApproximateQAgent, OneExitStepByHand) {
  const auto board = mdplab::gridworld::getBookGrid();
  const State exitCell = State::cell(3, 2);
  ApproximateQAgent<State> identity(options("IdentityExtractor", actionsOn(board), 0.5, 1.0));
  for (double expected : {5.0, 7.5, 8.75}) {
    identity.observeTransition(exitCell, "exit", mdplab::gridworld::TERMINAL_STATE, 10);
    EXPECT_EQ(identity.getQValue(exitCell, "exit"), expected);
  }

  // Four features of 1: each weight moves by 0.5 * 10, and Q sums them.
  ApproximateQAgent<State> coordinate(options("CoordinateExtractor", actionsOn(board), 0.5, 1.0));
  coordinate.observeTransition(exitCell, "exit", mdplab::gridworld::TERMINAL_STATE, 10);
  EXPECT_EQ(coordinate.getWeights().size(), 4u);
  for (const auto& [key, weight] : coordinate.getWeights()) EXPECT_EQ(weight, 5.0);
  EXPECT_EQ(coordinate.getQValue(exitCell, "exit"), 20.0);
  // Another exit in the same column shares "x=3" and "action=exit".
  EXPECT_EQ(coordinate.getQValue(State::cell(3, 1), "exit"), 10.0);
}

TEST(ApproximateQAgent, GetWeightsIsTheTableItself) {
  ApproximateQAgent<State> agent;
  agent.getWeights()[FeatureKey<State>(std::pair<State, std::string>(State::cell(0, 0), "north"))] = 2.5;
  EXPECT_EQ(agent.getQValue(State::cell(0, 0), "north"), 2.5);
}

// Feeds the same records to both agents.
template <class... Agents>
void feed(const std::vector<Record>& records, Agents&... agents) {
  for (const Record& r : records) (agents.observeTransition(r.state, r.action, r.nextState, r.reward), ...);
}

// With one indicator per pair the agent is a Q-table: fed the same records
// with the same rates it reaches the Q-values of a QLearningAgent. The two
// rules are the same arithmetic, q + alpha (t - q) against (1 - alpha) q +
// alpha t, so they agree to the last bit wherever no rounding happens: with
// alpha 1 and a discount that is a power of two every value is an exit's
// payoff times a power of two. Elsewhere they differ only by rounding.
TEST(ApproximateQAgent, WithTheIdentityExtractorItIsAQLearningAgent) {
  const std::vector<Record> records = recordsOf("4-discountgrid");
  const auto board = boardOf(records);
  struct Rates {
    double alpha;
    double gamma;
    double tolerance;
  };
  for (const Rates& rates : {Rates{1.0, 0.5, 0.0}, Rates{1.0, 0.25, 0.0}, Rates{0.5, 0.9, 1e-12}, Rates{0.2, 0.8, 1e-12}}) {
    SCOPED_TRACE("alpha " + std::to_string(rates.alpha) + ", gamma " + std::to_string(rates.gamma));
    ApproximateQAgent<State> approximate(options("IdentityExtractor", actionsOn(board), rates.alpha, rates.gamma));
    QLearningAgent<State> table(
        {.actionFn = actionsOn(board), .numTraining = 0, .epsilon = 0.0, .alpha = rates.alpha, .gamma = rates.gamma});
    feed(records, approximate, table);

    std::set<double> distinct;
    for (const State& state : cellsOf(records))
      for (const std::string& action : board->getPossibleActions(state)) {
        const double q = table.getQValue(state, action);
        distinct.insert(q);
        if (rates.tolerance == 0.0)
          EXPECT_EQ(approximate.getQValue(state, action), q) << state << " " << action;
        else
          EXPECT_NEAR(approximate.getQValue(state, action), q, rates.tolerance) << state << " " << action;
      }
    // Learning happened: the table holds many different values.
    EXPECT_GT(distinct.size(), 10u);
    // The weights are the Q-table, entry for entry.
    EXPECT_EQ(approximate.getWeights().size(), table.q_values.size());
  }
}

// The coordinate features share the action indicator between all cells, so
// one compass move is greedy everywhere; the learnt exit values order the
// exits by their payoffs, and from (1, 4) the greedy move enters the exit
// paying 10.
TEST(ApproximateQAgent, WithTheCoordinateExtractorItLearnsTheBestExit) {
  Seeded seed;
  const std::vector<Record> records = recordsOf("5-coord-extractor");
  const auto board = boardOf(records);
  ApproximateQAgent<State> agent(options("CoordinateExtractor", actionsOn(board), 0.05, 0.8));
  feed(records, agent);

  EXPECT_EQ(agent.getPolicy(State::cell(1, 4)), "east");
  const double best = agent.getQValue(State::cell(2, 4), "exit");
  const double one = agent.getQValue(State::cell(2, 2), "exit");
  EXPECT_NEAR(best, 10.0, 1.0);
  EXPECT_NEAR(one, 1.0, 1.0);
  EXPECT_GT(best, one);
  for (int y = 0; y <= 4; ++y) {
    const double minusTen = agent.getQValue(State::cell(0, y), "exit");
    EXPECT_NEAR(minusTen, -10.0, 1.0) << y;
    EXPECT_GT(one, minusTen) << y;
  }
}
