// Real-time dynamic programming against value iteration's optimum: the
// start state's value within what the tolerance promises, from above, while
// the values of the states never visited stay unknown (NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/planning/compileMdp.hpp"
#include "mdplab/planning/solvers/rtdp.hpp"
#include "mdplab/planning/solvers/valueIteration.hpp"
#include "smallModels.hpp"

namespace planning = mdplab::planning;
using mdplab::core::MersenneTwister;

namespace {

// A layout's model, its start the layout's own in either storage.
planning::TabularMdp gridModel(const std::string& name, double noise, double living, planning::RowStorage storage) {
  auto mdp = mdplab::gridworld::makeLayout(name);
  mdp->setNoise(noise);
  mdp->setLivingReward(living);
  // The matrices model supplies the start and action count; for shared shapes the model is rebuilt
  // from the shared rows with that start, since those rows are compiled without one.
  const planning::TabularMdp numbered = planning::compileMdp(*mdp, {}, planning::RowStorage::matrices, false).model;
  if (storage == planning::RowStorage::matrices) return numbered;
  return planning::TabularMdp(planning::compileMdp(*mdp, {}, storage, false).model.sharedShapes(), numbered.actions(),
                              numbered.start());
}

// The reference values: value iteration run to tolerance 1e-13.
std::vector<double> optimum(const planning::TabularMdp& model, double discount) {
  return planning::valueIteration(model, discount, {.sweeps = 100000, .tolerance = 1e-13}).values;
}

planning::RtdpRun run(const planning::TabularMdp& model, double discount, planning::RtdpSettings settings,
                      std::uint32_t seed = 1) {
  // Each run gets its own generator from the seed, so equal seeds replay a run.
  MersenneTwister generator(seed);
  return planning::rtdp(model, discount, settings, generator);
}

// The values are known exactly where visited and nowhere else.
void expectValuesOnlyWhereVisited(const planning::RtdpRun& result) {
  // One flag per state; each state in visited must lie in range and be listed only once.
  std::vector<char> visited(result.values.size(), 0);
  for (std::uint32_t s : result.visited) {
    ASSERT_LT(s, result.values.size());
    EXPECT_FALSE(visited[s]) << "state " << s << " listed twice";
    visited[s] = 1;
  }
  for (std::size_t s = 0; s < result.values.size(); ++s)
    EXPECT_EQ(std::isnan(result.values[s]), !visited[s]) << "state " << s;
}

}  // namespace

TEST(Rtdp, LabelledReachesTheOptimumOfTheStartFromAboveOnEveryLayout) {
  constexpr double kTolerance = 1e-6;
  for (const std::string& name : mdplab::gridworld::layoutNames())
    for (const auto& [noise, living, discount] : {std::tuple{0.2, 0.0, 0.9}, std::tuple{0.0, -0.1, 0.95}})
      for (const planning::RowStorage storage : {planning::RowStorage::sharedShapes, planning::RowStorage::matrices}) {
        SCOPED_TRACE(name + ", noise " + std::to_string(noise) + ", living reward " + std::to_string(living));
        const planning::TabularMdp model = gridModel(name, noise, living, storage);
        const double best = optimum(model, discount)[model.start()];
        const planning::RtdpRun result = run(model, discount, {.trials = 100000, .labelled = true, .tolerance = kTolerance});
        EXPECT_TRUE(result.report.converged);
        EXPECT_LE(result.report.residual, kTolerance);
        const double value = result.values[model.start()];
        // The start's value may not fall below the optimum, and may exceed it by at most tolerance
        // / (1 - discount), for instance 1e-6 / 0.1 = 1e-5 at discount 0.9.
        EXPECT_GE(value, best - 1e-12);
        EXPECT_LE(value, best + kTolerance / (1 - discount));
        expectValuesOnlyWhereVisited(result);
      }
}

TEST(Rtdp, LabelledMatchesTheBruteForceOptimumOfRandomModels) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const DenseModel dense = randomModel(7, 3, seed, 3, 3, 0.3);
    const auto model = planning::TabularMdp::fromDense(dense.states, dense.actions, dense.p, dense.r, 1);
    const Optimum best = bruteForce(dense, 0.8);
    // State 1's value must match brute force within 1e-9 / (1 - 0.8) = 5e-9 and not fall below it.
    const planning::RtdpRun result = run(model, 0.8, {.trials = 100000, .labelled = true, .tolerance = 1e-9}, seed);
    ASSERT_TRUE(result.report.converged);
    EXPECT_NEAR(result.values[1], best.values[1], 1e-9 / 0.2);
    EXPECT_GE(result.values[1], best.values[1] - 1e-12);
    expectValuesOnlyWhereVisited(result);
  }
}

TEST(Rtdp, PlainTrialsSettleTheStartAndSayWhetherTheyConverged) {
  const planning::TabularMdp model = gridModel("BookGrid", 0.2, 0.0, planning::RowStorage::sharedShapes);
  const double best = optimum(model, 0.9)[model.start()];
  // 3000 plain trials run in full and converge, while 2 trials leave the residual above the
  // tolerance and the start still optimistic by more than 1e-3.
  const planning::RtdpRun many = run(model, 0.9, {.trials = 3000, .tolerance = 1e-6});
  EXPECT_EQ(many.report.iterations, 3000);
  EXPECT_TRUE(many.report.converged);
  EXPECT_NEAR(many.values[model.start()], best, 1e-5);
  const planning::RtdpRun few = run(model, 0.9, {.trials = 2, .tolerance = 1e-6});
  EXPECT_FALSE(few.report.converged);
  EXPECT_GT(few.report.residual, 1e-6);
  EXPECT_GT(few.values[model.start()], best + 1e-3);  // still optimistic
}

TEST(Rtdp, ASeedReplaysARunAndTheDepthLimitsATrial) {
  const planning::TabularMdp model = gridModel("MazeGrid", 0.2, 0.0, planning::RowStorage::matrices);
  const planning::RtdpSettings settings{.trials = 40};
  const planning::RtdpRun first = run(model, 0.9, settings, 7), again = run(model, 0.9, settings, 7);
  EXPECT_EQ(first.visited, again.visited);
  for (std::size_t s = 0; s < first.values.size(); ++s)
    EXPECT_TRUE(first.values[s] == again.values[s] || (std::isnan(first.values[s]) && std::isnan(again.values[s])));
  EXPECT_EQ(first.report.backups, again.report.backups);
  // One step a trial: the start and the states one step from it.
  const planning::RtdpRun shallow = run(model, 0.9, {.trials = 40, .depth = 1}, 7);
  // One backup per trial at depth 1 gives 40 backups, and at most 4 states are visited, the first
  // of them the start.
  EXPECT_EQ(shallow.report.backups, 40u);
  EXPECT_LE(shallow.visited.size(), 4u);
  EXPECT_EQ(shallow.visited.front(), model.start());
}

TEST(Rtdp, StopsWhenAskedAfterATrial) {
  const planning::TabularMdp model = gridModel("BridgeGrid", 0.2, 0.0, planning::RowStorage::sharedShapes);
  const planning::RtdpRun result =
      run(model, 0.9, {.trials = 1000, .stopAfter = [](const planning::PlanningReport& r) { return r.iterations == 3; }});
  EXPECT_EQ(result.report.iterations, 3);
  EXPECT_TRUE(result.report.stopped);
}

TEST(Rtdp, TheBoundComesFromTheRewardsOrIsGiven) {
  // An exit pays once; a living reward every step the episode goes on.
  for (const auto& [living, discount, bound] :
       {std::tuple{0.0, 0.9, 1.0}, std::tuple{-0.5, 1.0, 1.0}, std::tuple{0.5, 0.9, 5.0}, std::tuple{0.05, 0.9, 1.0}}) {
    SCOPED_TRACE("living reward " + std::to_string(living) + ", discount " + std::to_string(discount));
    const planning::TabularMdp book = gridModel("BookGrid", 0.2, living, planning::RowStorage::sharedShapes);
    EXPECT_NEAR(planning::optimisticBound(book, discount), bound, 1e-12);
    // The optimum is checked with the discount capped at 0.999.
    EXPECT_GE(bound, optimum(book, std::min(discount, 0.999))[book.start()]);
  }
  // A positive living reward with discount 1 has no finite bound and is refused.
  EXPECT_THROW(planning::optimisticBound(gridModel("BookGrid", 0.2, 0.5, planning::RowStorage::matrices), 1.0),
               std::invalid_argument);
  // No positive reward: 0 bounds every value, also with discount 1.
  DenseModel costs = randomModel(6, 2, 3, 2, 2);
  // Every reward is made non-positive, so the bound must be exactly 0.
  for (double& r : costs.r) r = -std::fabs(r);
  const auto model = planning::TabularMdp::fromDense(costs.states, costs.actions, costs.p, costs.r, 1);
  EXPECT_EQ(planning::optimisticBound(model, 1.0), 0.0);
  // Where the values start: the bound discounted by the steps to a state
  // that pays (BookGrid's start is 5 from the exit of 1), above the optimum
  // everywhere.
  const planning::TabularMdp matrices = gridModel("BookGrid", 0.2, 0.0, planning::RowStorage::matrices);
  // With the exit 5 steps away, the start begins at 0.9^5 = 0.59049.
  EXPECT_NEAR(planning::optimisticValues(matrices, 0.9)[matrices.start()], std::pow(0.9, 5), 1e-12);
  for (const std::string& name : mdplab::gridworld::layoutNames()) {
    const planning::TabularMdp model = gridModel(name, 0.2, -0.01, planning::RowStorage::matrices);
    const std::vector<double> start = planning::optimisticValues(model, 0.9);
    const std::vector<double> best = optimum(model, 0.9);
    for (std::size_t s = 0; s < model.states(); ++s) EXPECT_GE(start[s], best[s] - 1e-12) << name << ", state " << s;
  }
  // A looser bound given: the same optimum.
  const planning::TabularMdp book = gridModel("BookGrid", 0.2, 0.0, planning::RowStorage::sharedShapes);
  // A bound of 10, looser than the computed 1, still reaches the same optimum within 1e-5.
  const planning::RtdpRun loose = run(book, 0.9, {.trials = 100000, .labelled = true, .bound = 10.0});
  EXPECT_NEAR(loose.values[book.start()], optimum(book, 0.9)[book.start()], 1e-5);
}

TEST(Rtdp, RefusesFaultySettings) {
  const planning::TabularMdp model = gridModel("BookGrid", 0.2, 0.0, planning::RowStorage::sharedShapes);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const auto& [discount, settings, message] : std::vector<std::tuple<double, planning::RtdpSettings, std::string>>{
           {1.5, {}, "rtdp: the discount must be in [0, 1], not 1.500000"},
           {0.9, {.trials = -1}, "rtdp: the number of trials must be 0 or more, not -1"},
           {0.9, {.depth = 0}, "rtdp: the depth limit must be 1 or more, not 0"},
           {0.9, {.tolerance = nan}, "rtdp: the tolerance must be 0 or more, not nan"},
           {0.9, {.bound = std::numeric_limits<double>::infinity()}, "rtdp: the bound must be a finite number"},
           {0.9, {.start = 12}, "rtdp: the start state 12 is not one of the 12 states"},
       }) {
    try {
      run(model, discount, settings);
      ADD_FAILURE() << "accepted: " << message;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}
