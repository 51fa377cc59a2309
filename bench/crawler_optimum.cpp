// Prints the crawler's best long-run velocity and the gait that reaches it.
// The joint moves are deterministic, so the crawler is a deterministic MDP
// and its optimum is the graph's maximum mean cycle.
#include <cstdio>

#include "gait.hpp"

int main() {
  const crawler::CrawlerGraph crawler;
  const crawler::MeanCycle best = crawler::maximumMeanCycle(crawler.graph);
  double perCycle = 0;
  for (int e : best.edges) perCycle += crawler.graph.edges[e].weight;
  std::printf("Crawler: %zu states, %zu moves\n", crawler.states.size(), crawler.graph.edges.size());
  std::printf("Optimal long-run velocity: %.6f pixels per step\n", best.mean);
  std::printf("Optimal gait: %zu moves, %.6f pixels per cycle\n", best.edges.size(), perCycle);
  std::printf("  %s\n", crawler::describeCycle(crawler, best).c_str());
  std::printf("Moves of the gait:\n");
  for (int e : best.edges) {
    const auto& edge = crawler.graph.edges[e];
    std::printf("  %-8s %-10s -> %-8s %+.6f\n", crawler.stateAt(edge.from).toString().c_str(),
                crawler.actions[e].c_str(), crawler.stateAt(edge.to).toString().c_str(), edge.weight);
  }
  return 0;
}
