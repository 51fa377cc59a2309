#pragma once
// The crawler's joint moves are deterministic, so the crawler is a
// deterministic MDP: a weighted graph of 117 states. Its best long-run
// velocity is the graph's maximum mean cycle; a fixed policy ends in one
// cycle whose mean is that policy's velocity.
#include <functional>
#include <string>
#include <vector>

#include "mdplab/crawler/crawler.hpp"

namespace mdplab::crawler {

// A weighted directed graph over nodes 0 .. nodeCount - 1.
struct WeightedGraph {
  struct Edge {
    int from = 0;
    int to = 0;
    double weight = 0;
  };
  int nodeCount = 0;
  std::vector<Edge> edges;
};

struct MeanCycle {
  // Edge indices in walking order; empty when the graph has no cycle.
  std::vector<int> edges;
  double mean = 0;
};

// The cycle of largest mean weight (Karp's algorithm); its mean is computed
// from the cycle's own edges.
MeanCycle maximumMeanCycle(const WeightedGraph& graph);

// Every state, every offered action and the displacement it pays, in the
// environment's order of actions.
class CrawlerGraph {
 public:
  CrawlerGraph();

  static int indexOf(const State& state) { return state.arm * CrawlingRobotEnvironment::nHandStates + state.hand; }
  const State& stateAt(int index) const { return states[index]; }
  // The edges leaving a state, in the order of its possible actions.
  const std::vector<int>& edgesFrom(const State& state) const { return out[indexOf(state)]; }

  std::vector<State> states;
  std::vector<Action> actions;  // per edge
  WeightedGraph graph;

 private:
  std::vector<std::vector<int>> out;
};

// The cycle that a deterministic policy reaches from a start state.
MeanCycle policyCycle(const CrawlerGraph& crawler, const State& start,
                      const std::function<Action(const State&)>& policy);

// The policy that maximises the discounted return (value iteration to
// convergence; ties go to the first offered action), as one action per state.
std::vector<Action> discountedOptimalPolicy(const CrawlerGraph& crawler, double discount);

// "(4, 6) arm-down -> (3, 6) hand-down -> ... -> (4, 6)"
std::string describeCycle(const CrawlerGraph& crawler, const MeanCycle& cycle);

}  // namespace mdplab::crawler
