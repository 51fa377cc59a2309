// Prints the crawler's best long-run velocity and the gait that reaches it.
// The joint moves are deterministic, so the crawler is a deterministic MDP
// and its optimum is the graph's maximum mean cycle.
#include <cmath>
#include <cstdio>

#include "mdplab/crawler/gait.hpp"

int main() {
  const mdplab::crawler::CrawlerGraph crawler;
  const mdplab::crawler::MeanCycle best = mdplab::crawler::maximumMeanCycle(crawler.graph);
  double perCycle = 0;
  for (int e : best.edges) perCycle += crawler.graph.edges[e].weight;
  std::printf("Crawler: %zu states, %zu moves\n", crawler.states.size(), crawler.graph.edges.size());
  std::printf("Optimal long-run velocity: %.6f pixels per step\n", best.mean);
  std::printf("Optimal gait: %zu moves, %.6f pixels per cycle\n", best.edges.size(), perCycle);
  std::printf("  %s\n", mdplab::crawler::describeCycle(crawler, best).c_str());
  std::printf("Moves of the gait:\n");
  for (int e : best.edges) {
    const auto& edge = crawler.graph.edges[e];
    std::printf("  %-8s %-10s -> %-8s %+.6f\n", crawler.stateAt(edge.from).toString().c_str(),
                crawler.actions[e].c_str(), crawler.stateAt(edge.to).toString().c_str(), edge.weight);
  }

  // The agent learns discounted returns: with a short horizon the best
  // discounted policy may settle into a slower gait than the optimum.
  // The discounts that the window's buttons reach: 1 / (1 + 2^-counter), the
  // counter starting at 2 and moving by 0.5 per click.
  std::printf("\nDiscounted optimal policy from the start state (4, 6), by discount:\n");
  std::printf("  %-8s %-8s %-10s %-12s %s\n", "counter", "discount", "velocity", "of optimum", "cycle");
  for (double counter = 2; counter <= 7; counter += 0.5) {
    const double discount = 1 / (1 + std::pow(2.0, -counter));
    const auto policy = mdplab::crawler::discountedOptimalPolicy(crawler, discount);
    const auto cycle = mdplab::crawler::policyCycle(crawler, mdplab::crawler::State{4, 6}, [&](const mdplab::crawler::State& s) {
      return policy[mdplab::crawler::CrawlerGraph::indexOf(s)];
    });
    std::printf("  %-8.1f %-8.4f %-10.6f %-12.3f %zu moves\n", counter, discount, cycle.mean, cycle.mean / best.mean,
                cycle.edges.size());
  }
  return 0;
}
