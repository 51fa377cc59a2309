#pragma once
// Monte Carlo tree search with UCB1 at every node (UCT) over a generative
// model. Each simulation walks the tree from the root, in each state taking
// an action not yet tried there (the lowest first) or else the one of the
// largest mean + exploration * sqrt(ln N / n), and draws its outcome; the
// first state outside the tree joins it and a rollout (random actions
// unless told otherwise) plays on from there. The discounted return of the
// simulation, from each step on, goes into that step's mean. A simulation
// ends at a terminal state or after `depth` steps from the root.
//
// Nodes are states as drawn (closed loop): an action's outcomes each have
// their own node. After a step, advance() keeps the subtree below the
// action taken and the state reached, so the next search starts from what
// this one learnt about it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/planning/generativeModel.hpp"

namespace mdplab::planning {

inline constexpr long long kDefaultMctsSimulations = 1000;
// UCB1's constant, sqrt(2): right for returns within [0, 1].
inline constexpr double kDefaultMctsExploration = 1.4142135623730951;
inline constexpr long long kDefaultMctsDepth = 100;

// Picks a rollout's action among the legal ones (never empty) of a state.
using RolloutPolicy =
    std::function<std::size_t(std::size_t state, const std::vector<std::size_t>& legal, core::MersenneTwister&)>;

struct MctsSettings {
  double discount = 1.0;
  long long simulations = kDefaultMctsSimulations;
  double exploration = kDefaultMctsExploration;
  // The most steps of a simulation, tree and rollout together, 1 or more.
  long long depth = kDefaultMctsDepth;
  // None: uniformly random among the legal actions.
  RolloutPolicy rollout{};
  // Asked before each simulation; true stops the search there.
  std::function<bool()> stop{};
};

// What the search learnt of one action of the root.
struct RootValue {
  std::size_t action = 0;
  double mean = 0.0;  // the mean discounted return after taking it; 0 unvisited
  long long visits = 0;
};

class Mcts {
 public:
  // Views the model and the generator: both must outlive the search.
  // Throws std::invalid_argument for a discount outside [0, 1], a negative
  // count of simulations, an exploration constant that is negative or not
  // finite, or a depth below 1.
  Mcts(const GenerativeModel& model, MctsSettings settings, core::MersenneTwister& generator);

  // Runs the simulations from `state` (the tree kept where its root is that
  // state, started afresh otherwise) and returns the most visited action
  // of the root (ties: the larger mean, then the lowest action). Throws
  // std::invalid_argument where the state offers no action.
  std::size_t search(std::size_t state);

  // The root's actions, in increasing order, as the searches left them.
  std::vector<RootValue> rootValues() const;
  // The simulations that went through the root so far (over the searches
  // since it became the root, those kept from before included).
  long long rootVisits() const;
  // Nodes in the tree.
  std::size_t size() const { return nodes_.size(); }

  // After taking `action` at the root and reaching `next`: the subtree
  // there becomes the tree (empty where the search never drew that outcome).
  void advance(std::size_t action, std::size_t next);

 private:
  struct Child {
    std::size_t state;
    std::uint32_t node;
  };
  struct Edge {
    std::size_t action = 0;
    long long visits = 0;
    double total = 0.0;
    std::vector<Child> children;
  };
  struct Node {
    std::size_t state = 0;
    long long visits = 0;
    std::vector<Edge> edges;
  };
  struct Step {
    std::uint32_t node;
    std::size_t edge;
    double reward;
  };

  std::uint32_t addNode(std::size_t state);
  std::size_t select(const Node& node) const;
  void simulate();
  double rollout(std::size_t state, long long stepsLeft);
  std::uint32_t copySubtree(std::uint32_t node, std::vector<Node>& into) const;

  const GenerativeModel& model_;
  MctsSettings settings_;
  core::MersenneTwister& generator_;
  std::vector<Node> nodes_;  // nodes_[0] is the root where not empty
  std::vector<Step> path_;
  std::vector<std::size_t> legal_;
};

}  // namespace mdplab::planning
