/*
 * Models the crawler's deterministic moves as a weighted graph, with one node per arm and hand
 * bucket pair and one edge per offered action, weighted by the displacement that move pays.
 * maximumMeanCycle applies Karp's recurrence and splits the best walk into simple cycles with
 * cyclesOfWalk. policyCycle follows a fixed policy until a state repeats, and
 * discountedOptimalPolicy runs value iteration over the same edges. describeCycle prints any of
 * these cycles.
 */
#include "mdplab/crawler/gait.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace mdplab::crawler {

namespace {

// Takes the cycle as non-empty, since the sum is divided by its edge count.
double meanOf(const WeightedGraph& graph, const std::vector<int>& cycle) {
  double sum = 0;
  for (int e : cycle) sum += graph.edges[e].weight;
  return sum / static_cast<double>(cycle.size());
}

// Splits a walk (edge indices) into the simple cycles it closes, in order.
std::vector<std::vector<int>> cyclesOfWalk(const WeightedGraph& graph, const std::vector<int>& walk) {
  std::vector<std::vector<int>> cycles;
  std::vector<int> path;  // edges of the open part of the walk
  // positionOf[v] is the open path's length when the walk stood on v, or -1 when v is off the
  // path; the walk's first node starts at 0.
  std::vector<int> positionOf(graph.nodeCount, -1);
  if (walk.empty()) return cycles;
  positionOf[graph.edges[walk.front()].from] = 0;
  for (int e : walk) {
    path.push_back(e);
    const int to = graph.edges[e].to;
    const int seen = positionOf[to];
    if (seen >= 0) {
      // Example: the edges a->b, b->c, c->b give a 0, b 1, c 2; the third edge reaches b at 1, so
      // b->c, c->b becomes a cycle and the path shrinks back to a->b.
      std::vector<int> cycle(path.begin() + seen, path.end());
      // Clears every node of the cycle, its closing node too, which is then put back at the
      // shortened length.
      for (int c : cycle) positionOf[graph.edges[c].to] = -1;
      path.resize(seen);
      cycles.push_back(std::move(cycle));
    }
    positionOf[to] = static_cast<int>(path.size());
  }
  return cycles;
}

}  // namespace

MeanCycle maximumMeanCycle(const WeightedGraph& graph) {
  const int n = graph.nodeCount;
  constexpr double none = -std::numeric_limits<double>::infinity();
  // best[k][v]: largest weight of a walk of exactly k edges ending at v;
  // via[k][v]: the last edge of such a walk.
  std::vector<double> best((n + 1) * n, none);
  std::vector<int> via((n + 1) * n, -1);
  auto at = [n](int k, int v) { return k * n + v; };
  // Any node may start a walk with weight 0, so walks from every start compete.
  for (int v = 0; v < n; ++v) best[at(0, v)] = 0;
  for (int k = 1; k <= n; ++k) {
    for (std::size_t e = 0; e < graph.edges.size(); ++e) {
      const auto& edge = graph.edges[e];
      const double before = best[at(k - 1, edge.from)];
      if (before == none) continue;
      const double candidate = before + edge.weight;
      if (candidate > best[at(k, edge.to)]) {
        best[at(k, edge.to)] = candidate;
        via[at(k, edge.to)] = static_cast<int>(e);
      }
    }
  }

  int bestNode = -1;
  double bestMean = none;
  // Karp's rule: a node scores the least (best[n] - best[k]) / (n - k) over the k that have a
  // walk, and the top score is the maximum cycle mean. Example: 0->1 weighing 2 and 1->0 weighing
  // 0: node 0 has 0, 0, 2 and scores min(1, 2) = 1, while node 1 has 0, 2, 2 and scores 0.
  for (int v = 0; v < n; ++v) {
    if (best[at(n, v)] == none) continue;
    double worst = std::numeric_limits<double>::infinity();
    for (int k = 0; k < n; ++k)
      if (best[at(k, v)] != none) worst = std::min(worst, (best[at(n, v)] - best[at(k, v)]) / (n - k));
    if (worst > bestMean) {
      bestMean = worst;
      bestNode = v;
    }
  }
  // A walk of n edges over n nodes must repeat a node, so no such walk exists only when the graph
  // is acyclic; the result is then empty with mean 0.
  if (bestNode < 0) return {};

  // The best walk of n edges into that node closes a cycle of the best mean.
  std::vector<int> walk(n);
  for (int k = n, v = bestNode; k > 0; --k) {
    const int e = via[at(k, v)];
    walk[k - 1] = e;
    v = graph.edges[e].from;
  }
  MeanCycle result;
  result.mean = none;
  // The walk revisits a node, so at least one cycle comes out; on a tie the earlier cycle is kept.
  for (auto& cycle : cyclesOfWalk(graph, walk)) {
    const double mean = meanOf(graph, cycle);
    if (mean > result.mean) result = MeanCycle{std::move(cycle), mean};
  }
  return result;
}

CrawlerGraph::CrawlerGraph() {
  CrawlingRobot robot;
  CrawlingRobotEnvironment environment(robot);
  graph.nodeCount = CrawlingRobotEnvironment::nArmStates * CrawlingRobotEnvironment::nHandStates;
  out.resize(graph.nodeCount);
  for (int arm = 0; arm < CrawlingRobotEnvironment::nArmStates; ++arm)
    for (int hand = 0; hand < CrawlingRobotEnvironment::nHandStates; ++hand) states.push_back(State{arm, hand});
  auto angleOf = [&](const State& s) {
    return std::pair{environment.armBuckets[s.arm],
                     environment.handBuckets[s.hand]};
  };
  for (const State& from : states) {
    for (const Action& action : environment.getPossibleActions(from)) {
      State to = from;
      if (action == armUp) ++to.arm;
      else if (action == armDown) --to.arm;
      else if (action == handUp) ++to.hand;
      else --to.hand;
      const auto [oldArm, oldHand] = angleOf(from);
      const auto [newArm, newHand] = angleOf(to);
      // The index is taken before the push, so out, graph.edges and actions stay aligned.
      out[indexOf(from)].push_back(static_cast<int>(graph.edges.size()));
      graph.edges.push_back({indexOf(from), indexOf(to), robot.displacement(oldArm, oldHand, newArm, newHand)});
      actions.push_back(action);
    }
  }
}

MeanCycle policyCycle(const CrawlerGraph& crawler, const State& start,
                      const std::function<Action(const State&)>& policy) {
  std::vector<int> walk;
  std::vector<int> stepOf(crawler.graph.nodeCount, -1);
  State state = start;
  while (stepOf[CrawlerGraph::indexOf(state)] < 0) {
    stepOf[CrawlerGraph::indexOf(state)] = static_cast<int>(walk.size());
    const Action action = policy(state);
    int chosen = -1;
    for (int e : crawler.edgesFrom(state))
      if (crawler.actions[e] == action) chosen = e;
    if (chosen < 0) throw std::invalid_argument("the policy chose \"" + action + "\", which " + state.toString() + " does not offer");
    walk.push_back(chosen);
    state = crawler.stateAt(crawler.graph.edges[chosen].to);
  }
  MeanCycle result;
  // Starts at the step where the repeated state was first reached; the cycle holds at least one
  // edge, so its mean is defined.
  result.edges.assign(walk.begin() + stepOf[CrawlerGraph::indexOf(state)], walk.end());
  result.mean = meanOf(crawler.graph, result.edges);
  return result;
}

std::vector<Action> discountedOptimalPolicy(const CrawlerGraph& crawler, double discount) {
  const auto& edges = crawler.graph.edges;
  std::vector<double> value(crawler.graph.nodeCount, 0.0);
  // Picks the edge that maximises weight plus discounted target value and writes that value to
  // best; only a strictly larger value displaces an earlier edge.
  auto bestEdge = [&](int node, double& best) {
    int chosen = -1;
    for (int e : crawler.edgesFrom(crawler.stateAt(node))) {
      const double q = edges[e].weight + discount * value[edges[e].to];
      if (chosen < 0 || q > best) {
        best = q;
        chosen = e;
      }
    }
    return chosen;
  };
  // Each sweep reads only the previous sweep's values, and it stops once no value moved by more
  // than 1e-12.
  for (double change = 1; change > 1e-12;) {
    change = 0;
    std::vector<double> next(value.size());
    for (int node = 0; node < crawler.graph.nodeCount; ++node) {
      bestEdge(node, next[node]);
      change = std::max(change, std::abs(next[node] - value[node]));
    }
    value = std::move(next);
  }
  std::vector<Action> policy;
  for (int node = 0; node < crawler.graph.nodeCount; ++node) {
    double best = 0;
    policy.push_back(crawler.actions[bestEdge(node, best)]);
  }
  return policy;
}

std::string describeCycle(const CrawlerGraph& crawler, const MeanCycle& cycle) {
  if (cycle.edges.empty()) return "(no cycle)";
  std::string text = crawler.stateAt(crawler.graph.edges[cycle.edges.front()].from).toString();
  for (int e : cycle.edges)
    text += " " + crawler.actions[e] + " -> " +
            crawler.stateAt(crawler.graph.edges[e].to).toString();
  return text;
}

}  // namespace mdplab::crawler
