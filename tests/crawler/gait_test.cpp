/*
 * Checks the maximum mean cycle search on small hand-made graphs and on the crawler's graph of
 * states and moves, whose edge weights are the move rewards. A separate Bellman-Ford check
 * confirms the optimum, and policyCycle follows a policy from a start state into the cycle it
 * settles in.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mdplab/crawler/gait.hpp"

using namespace mdplab::crawler;

namespace {
// Is there a cycle whose mean weight exceeds lambda? (Bellman-Ford on
// weight - lambda, looking for a positive cycle.)
bool hasCycleAbove(const WeightedGraph& graph, double lambda) {
  // All distances start at 0, as if a source reached every node for free; if values still change
  // in every one of the nodeCount + 1 rounds, some cycle of weight - lambda is positive, so its
  // mean exceeds lambda. The 1e-12 margin keeps rounding from counting as a change.
  std::vector<double> best(graph.nodeCount, 0.0);
  for (int round = 0; round <= graph.nodeCount; ++round) {
    bool changed = false;
    for (const auto& e : graph.edges)
      if (best[e.from] + e.weight - lambda > best[e.to] + 1e-12) {
        best[e.to] = best[e.from] + e.weight - lambda;
        changed = true;
      }
    if (!changed) return false;
  }
  return true;
}
}  // namespace

TEST(MaximumMeanCycle, PicksTheCycleOfLargestMeanNotLargestTotal) {
  // 0 -> 1 -> 0 pays 3 + 3 (mean 3); 1 -> 2 -> 3 -> 1 pays 4 + 4 + 4 (mean 4);
  // 3 -> 4 is a dead end; 4 has a self loop of 3.5.
  WeightedGraph graph{5, {{0, 1, 3}, {1, 0, 3}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}, {3, 4, 0}, {4, 4, 3.5}}};
  const MeanCycle best = maximumMeanCycle(graph);
  EXPECT_DOUBLE_EQ(best.mean, 4.0);
  ASSERT_EQ(best.edges.size(), 3u);
  // The three edge indices must form a closed chain, each edge ending where the next begins.
  for (std::size_t i = 0; i < best.edges.size(); ++i)
    EXPECT_EQ(graph.edges[best.edges[i]].to, graph.edges[best.edges[(i + 1) % 3]].from);
}

TEST(MaximumMeanCycle, HandlesNegativeMeansSelfLoopsAndGraphsWithoutCycles) {
  EXPECT_TRUE(maximumMeanCycle(WeightedGraph{3, {{0, 1, 5}, {1, 2, 5}}}).edges.empty());
  // The two-edge cycle averages (-1 - 3) / 2 = -2, above the self loop's -2.5.
  const MeanCycle negative = maximumMeanCycle(WeightedGraph{2, {{0, 1, -1}, {1, 0, -3}, {1, 1, -2.5}}});
  EXPECT_DOUBLE_EQ(negative.mean, -2.0);
  const MeanCycle loop = maximumMeanCycle(WeightedGraph{2, {{0, 1, 1}, {1, 0, 1}, {0, 0, 1.5}}});
  EXPECT_DOUBLE_EQ(loop.mean, 1.5);
  // Index 2 is the self loop, whose mean 1.5 beats the pair's mean of 1.
  EXPECT_EQ(loop.edges, std::vector<int>{2});
}

TEST(CrawlerGraph, HasEveryStateAndOfferedMoveWithItsDisplacement) {
  const CrawlerGraph crawler;
  EXPECT_EQ(crawler.states.size(), 117u);
  // 9 * 13 states, four moves each, minus the moves off the edges: 2 * 13 + 2 * 9.
  EXPECT_EQ(crawler.graph.edges.size(), 117u * 4 - 44);
  CrawlingRobot robot;
  CrawlingRobotEnvironment environment(robot);
  const auto& fromStart = crawler.edgesFrom(State{4, 6});
  ASSERT_EQ(fromStart.size(), 4u);
  for (std::size_t i = 0; i < fromStart.size(); ++i) {
    // Each edge from the start is compared with doing its action in a fresh environment, so
    // targets and weights match the states and rewards the environment gives, in the same action
    // order.
    const auto& edge = crawler.graph.edges[fromStart[i]];
    const Action& action = crawler.actions[fromStart[i]];
    EXPECT_EQ(action, environment.getPossibleActions(State{4, 6})[i]);
    CrawlingRobot fresh;
    CrawlingRobotEnvironment env(fresh);
    const auto [next, reward] = env.doAction(action);
    EXPECT_EQ(crawler.stateAt(edge.to), next);
    EXPECT_NEAR(edge.weight, reward.value(), 1e-12);
  }
}

TEST(CrawlerGraph, OptimumIsAMaximumMeanCycleAndTheGaitCrawlsForward) {
  const CrawlerGraph crawler;
  const MeanCycle best = maximumMeanCycle(crawler.graph);
  ASSERT_FALSE(best.edges.empty());
  EXPECT_GT(best.mean, 0);
  // A cycle exists above a mean just below the optimum, and none above one just above it.
  EXPECT_TRUE(hasCycleAbove(crawler.graph, best.mean - 1e-9));
  EXPECT_FALSE(hasCycleAbove(crawler.graph, best.mean + 1e-9));
}

TEST(PolicyCycle, FollowsThePolicyIntoItsCycle) {
  const CrawlerGraph crawler;
  // Hand up until the top, then arm and hand bounce between (4, 12) and (5, 12).
  auto policy = [](const State& s) -> Action {
    if (s.hand < 12) return "hand-up";
    return s.arm == 4 ? "arm-up" : "arm-down";
  };
  const MeanCycle cycle = policyCycle(crawler, State{4, 6}, policy);
  ASSERT_EQ(cycle.edges.size(), 2u);
  EXPECT_EQ(describeCycle(crawler, cycle), "(4, 12) arm-up -> (5, 12) arm-down -> (4, 12)");
  EXPECT_EQ(cycle.mean, 0.0);  // the hand is up in the air
  // From (0, 0) arm-down is not offered, so following this policy is refused.
  EXPECT_THROW(policyCycle(crawler, State{0, 0}, [](const State&) -> Action { return "arm-down"; }),
               std::invalid_argument);
}
