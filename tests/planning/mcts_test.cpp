// Tree search by sampling against value iteration on the same compiled
// model: the optimal action chosen at the start of BookGrid, the root's
// means closing in on the optimal Q-values as simulations grow, seeded
// searches replayed, the subtree kept after a step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/planning/compileMdp.hpp"
#include "mdplab/planning/generativeModel.hpp"
#include "mdplab/planning/mcts.hpp"
#include "mdplab/planning/solvers/valueIteration.hpp"

namespace planning = mdplab::planning;
using mdplab::core::MersenneTwister;

namespace {

// Compiles the named layout into matrices with the grid's own actions, so the model has a start
// for the search.
planning::TabularMdp gridModel(const std::string& name, double noise, double living) {
  auto mdp = mdplab::gridworld::makeLayout(name);
  mdp->setNoise(noise);
  mdp->setLivingReward(living);
  return planning::compileMdp(*mdp, {}, planning::RowStorage::matrices, false).model;
}

// The start's optimal Q-value for each action and the optimal action there.
struct Optimum {
  std::vector<double> q;  // by action at the start; NaN where not offered
  std::size_t action;
};

// Value iteration to tolerance 1e-13 gives the converged values, and qValue gives each offered
// action's Q at the start; unoffered actions stay NaN, so any comparison against one fails.
Optimum optimumAtStart(const planning::TabularMdp& model, double discount) {
  const planning::Solution solution = planning::valueIteration(model, discount, {.sweeps = 100000, .tolerance = 1e-13});
  Optimum optimum{std::vector<double>(model.actions(), NAN), static_cast<std::size_t>(solution.policy[model.start()])};
  for (std::size_t a = 0; a < model.actions(); ++a)
    if (model.offers(model.start(), a)) optimum.q[a] = model.qValue(model.start(), a, discount, solution.values.data());
  return optimum;
}

// Runs one seeded search from the start over a generative model sampled from the tabular one,
// returns the root's per-action values and, when asked, the chosen action.
std::vector<planning::RootValue> searchOnce(const planning::TabularMdp& model, planning::MctsSettings settings,
                                            std::uint32_t seed, std::size_t* chosen = nullptr) {
  const planning::TabularGenerativeModel sampled(model);
  MersenneTwister generator(seed);
  planning::Mcts search(sampled, settings, generator);
  const std::size_t action = search.search(model.start());
  if (chosen) *chosen = action;
  return search.rootValues();
}

}  // namespace

TEST(Mcts, ChoosesTheOptimalActionAtTheStartOfBookGrid) {
  for (const auto& [noise, living, discount] :
       {std::tuple{0.2, 0.0, 0.9}, std::tuple{0.0, -0.04, 0.95}, std::tuple{0.2, -0.1, 0.9}}) {
    SCOPED_TRACE("noise " + std::to_string(noise) + ", living reward " + std::to_string(living));
    const planning::TabularMdp model = gridModel("BookGrid", noise, living);
    const Optimum optimum = optimumAtStart(model, discount);
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      std::size_t chosen = 0;
      searchOnce(model, {.discount = discount, .simulations = 20000, .exploration = 0.5}, seed, &chosen);
      // Where two actions tie for the optimum (no noise), either will do.
      EXPECT_NEAR(optimum.q[chosen], optimum.q[optimum.action], 1e-9) << "seed " << seed << ", action " << chosen;
    }
  }
}

TEST(Mcts, TheChosenActionsMeanApproachesItsOptimalQValueAsSimulationsGrow) {
  const double discount = 0.9;
  const planning::TabularMdp model = gridModel("BookGrid", 0.2, 0.0);
  const Optimum optimum = optimumAtStart(model, discount);
  // The mean of every return since the first simulation, early rollouts
  // included, closes in slowly: an order of magnitude more simulations a step.
  std::vector<double> errors;
  // Each error is the mean over two seeds of the chosen action's distance from its optimal Q.
  for (long long simulations : {1000, 10000, 100000}) {
    double error = 0.0;
    for (std::uint32_t seed : {1u, 2u}) {
      std::size_t chosen = 0;
      for (const planning::RootValue& value :
           searchOnce(model, {.discount = discount, .simulations = simulations, .exploration = 0.5}, seed, &chosen))
        if (value.action == chosen) error += std::fabs(value.mean - optimum.q[chosen]) / 2;
    }
    errors.push_back(error);
  }
  EXPECT_LT(errors[1], errors[0]);
  EXPECT_LT(errors[2], errors[1]);
  // The largest budget must also cut the first error to under a third.
  EXPECT_LT(errors[2], errors[0] / 3) << "from " << errors[0] << " to " << errors[2];
}

TEST(Mcts, ASeedReplaysASearchAndTheVisitsAddUp) {
  const planning::TabularMdp model = gridModel("BridgeGrid", 0.2, 0.0);
  const planning::MctsSettings settings{.discount = 0.9, .simulations = 500};
  std::size_t first = 0, second = 0;
  const auto a = searchOnce(model, settings, 7, &first);
  const auto b = searchOnce(model, settings, 7, &second);
  EXPECT_EQ(first, second);
  ASSERT_EQ(a.size(), b.size());
  long long visits = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].action, b[i].action);
    EXPECT_EQ(a[i].mean, b[i].mean);
    EXPECT_EQ(a[i].visits, b[i].visits);
    visits += a[i].visits;
  }
  // Every simulation passes through the root by one action, so the root's visits sum to the number
  // of simulations, 500.
  EXPECT_EQ(visits, settings.simulations);
}

TEST(Mcts, KeepsTheSubtreeOfTheStepTaken) {
  const planning::TabularMdp model = gridModel("BookGrid", 0.2, 0.0);
  const planning::TabularGenerativeModel sampled(model);
  MersenneTwister generator(3), world(4);
  planning::Mcts search(sampled, {.discount = 0.9, .simulations = 2000}, generator);
  std::size_t state = model.start();
  const std::size_t action = search.search(state);
  const planning::Transition step = sampled.sample(state, action, world);
  ASSERT_FALSE(step.terminal);
  long long keptVisits = 0;
  // Advancing to the sampled next state keeps that subtree, which must already hold visits; a new
  // search then adds exactly its 2000 simulations to them.
  search.advance(action, step.next);
  keptVisits = search.rootVisits();
  EXPECT_GT(keptVisits, 0);
  search.search(step.next);
  EXPECT_EQ(search.rootVisits(), keptVisits + 2000);
  // An outcome never drawn leaves nothing to keep.
  search.advance(action, model.states());
  EXPECT_EQ(search.size(), 0u);
}

TEST(Mcts, ADepthOfOneSeesOnlyTheFirstReward) {
  // With no noise and depth 1, every root mean must equal the living reward of -0.5, the only
  // reward seen before the depth limit ends the simulation.
  const planning::TabularMdp model = gridModel("BookGrid", 0.0, -0.5);
  for (const planning::RootValue& value : searchOnce(model, {.discount = 0.9, .simulations = 100, .depth = 1}, 1))
    EXPECT_DOUBLE_EQ(value.mean, -0.5) << "action " << value.action;
}

TEST(Mcts, RefusesFaultySettings) {
  const planning::TabularMdp model = gridModel("BookGrid", 0.2, 0.0);
  const planning::TabularGenerativeModel sampled(model);
  MersenneTwister generator(1);
  // Each faulty setting must be refused when the search is built, with exactly the message listed.
  for (const auto& [settings, message] : std::vector<std::tuple<planning::MctsSettings, std::string>>{
           {{.discount = 1.5}, "mcts: the discount must be between 0 and 1, not 1.500000"},
           {{.simulations = -1}, "mcts: the number of simulations must be 0 or more, not -1"},
           {{.exploration = -1.0}, "mcts: the exploration constant must be a finite number, 0 or more, not -1.000000"},
           {{.exploration = NAN}, "mcts: the exploration constant must be a finite number, 0 or more, not nan"},
           {{.depth = 0}, "mcts: the depth limit must be 1 or more, not 0"},
       }) {
    try {
      planning::Mcts search(sampled, settings, generator);
      ADD_FAILURE() << "accepted: " << message;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  planning::Mcts search(sampled, {}, generator);
  std::size_t terminal = 0;
  while (!model.isTerminal(terminal)) ++terminal;
  try {
    search.search(terminal);
    ADD_FAILURE() << "searched from a terminal state";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "mcts: state " + std::to_string(terminal) + " offers no action to search");
  }
}

TEST(Mcts, RollsOutWithTheGivenPolicy) {
  const planning::TabularMdp model = gridModel("BookGrid", 0.2, 0.0);
  long long calls = 0;
  // A rollout that always takes the first legal action and counts its calls; a positive count
  // shows the search used it.
  const planning::RolloutPolicy first = [&](std::size_t state, const std::vector<std::size_t>& legal,
                                           MersenneTwister&) {
    EXPECT_FALSE(legal.empty()) << "state " << state;
    ++calls;
    return legal.front();
  };
  searchOnce(model, {.discount = 0.9, .simulations = 50, .rollout = first}, 1);
  EXPECT_GT(calls, 0);
}
