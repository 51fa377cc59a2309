/*
 * Runs UCT over a generative model with the tree held as a flat vector of nodes addressed by
 * 32-bit index, the root at index 0. search() repeats simulate(), which descends by select(),
 * samples each step, adds the first unseen outcome through addNode() and scores it by rollout(),
 * then walks path_ backwards to credit each edge. legal_ and path_ are scratch buffers reused
 * across calls. advance() rebuilds the vector from one subtree, renumbering the nodes with the new
 * root first.
 */
#include "mdplab/planning/mcts.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "mdplab/core/random.hpp"

namespace mdplab::planning {

namespace {

void checkSettings(const MctsSettings& settings) {
  // Negated range tests also reject NaN, which fails every comparison.
  if (!(settings.discount >= 0.0 && settings.discount <= 1.0))
    throw std::invalid_argument("mcts: the discount must be between 0 and 1, not " + std::to_string(settings.discount));
  if (settings.simulations < 0)
    throw std::invalid_argument("mcts: the number of simulations must be 0 or more, not " +
                                std::to_string(settings.simulations));
  if (!(settings.exploration >= 0.0 && std::isfinite(settings.exploration)))
    throw std::invalid_argument("mcts: the exploration constant must be a finite number, 0 or more, not " +
                                std::to_string(settings.exploration));
  if (settings.depth < 1)
    throw std::invalid_argument("mcts: the depth limit must be 1 or more, not " + std::to_string(settings.depth));
}

}  // namespace

Mcts::Mcts(const GenerativeModel& model, MctsSettings settings, core::MersenneTwister& generator)
    : model_(model), settings_(std::move(settings)), generator_(generator) {
  checkSettings(settings_);
}

std::uint32_t Mcts::addNode(std::size_t state) {
  // The largest 32-bit value marks "no child" in simulate(), so node indices stay below it.
  if (nodes_.size() >= std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("mcts: the tree has grown past 2^32 nodes");
  Node node;
  node.state = state;
  model_.legalActions(state, legal_);
  node.edges.reserve(legal_.size());
  for (std::size_t a : legal_) {
    Edge edge;
    edge.action = a;
    node.edges.push_back(std::move(edge));
  }
  nodes_.push_back(std::move(node));
  return static_cast<std::uint32_t>(nodes_.size() - 1);
}

std::size_t Mcts::select(const Node& node) const {
  const double logVisits = std::log(static_cast<double>(node.visits));
  std::size_t best = 0;
  double bestScore = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < node.edges.size(); ++i) {
    const Edge& edge = node.edges[i];
    // Untried edges come first, lowest index first; the log is used only once every edge has a
    // visit, so the node's visits are then at least 1.
    if (edge.visits == 0) return i;
    const double n = static_cast<double>(edge.visits);
    // Mean 0.5, exploration 1.414, N = 10 and n = 2 give 0.5 + 1.414 * sqrt(2.303 / 2), about
    // 2.02.
    const double score = edge.total / n + settings_.exploration * std::sqrt(logVisits / n);
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

// Returns the discounted reward sum until no action is left, a terminal draw, or stepsLeft runs
// out: rewards 1 and 1 with discount 0.9 give 1.9.
double Mcts::rollout(std::size_t state, long long stepsLeft) {
  double total = 0.0, weight = 1.0;
  for (; stepsLeft > 0; --stepsLeft) {
    model_.legalActions(state, legal_);
    if (legal_.empty()) break;
    const std::size_t action = settings_.rollout ? settings_.rollout(state, legal_, generator_)
                                                 : legal_[core::randomIndexFrom(generator_, legal_.size())];
    const Transition drawn = model_.sample(state, action, generator_);
    total += weight * drawn.reward;
    if (drawn.terminal) break;
    weight *= settings_.discount;
    state = drawn.next;
  }
  return total;
}

void Mcts::simulate() {
  path_.clear();
  std::uint32_t at = 0;
  double tail = 0.0;  // the return after the last step in the tree
  for (long long step = 0; step < settings_.depth; ++step) {
    // A node without actions ends the walk with a tail of 0, as do a terminal draw and reaching
    // the depth inside the tree.
    if (nodes_[at].edges.empty()) break;
    const std::size_t edgeIndex = select(nodes_[at]);
    const std::size_t action = nodes_[at].edges[edgeIndex].action;
    const Transition drawn = model_.sample(nodes_[at].state, action, generator_);
    path_.push_back({at, edgeIndex, drawn.reward});
    if (drawn.terminal) break;
    std::uint32_t child = std::numeric_limits<std::uint32_t>::max();
    for (const Child& known : nodes_[at].edges[edgeIndex].children)
      if (known.state == drawn.next) child = known.node;
    if (child != std::numeric_limits<std::uint32_t>::max()) {
      at = child;
      continue;
    }
    child = addNode(drawn.next);  // may move nodes_: index again below
    nodes_[at].edges[edgeIndex].children.push_back({drawn.next, child});
    // The rollout gets the steps left so tree and rollout together stay within depth: at step 0 of
    // depth 100, 99 steps.
    tail = rollout(drawn.next, settings_.depth - step - 1);
    break;
  }
  double value = tail;
  // Backs the return up from the last step: rewards 1 then 2, tail 3 and discount 0.5 give the
  // second edge 3.5 and the first 2.75; each node and edge on the path counts one visit.
  for (auto step = path_.rbegin(); step != path_.rend(); ++step) {
    value = step->reward + settings_.discount * value;
    Node& node = nodes_[step->node];
    Edge& edge = node.edges[step->edge];
    ++node.visits;
    ++edge.visits;
    edge.total += value;
  }
}

std::size_t Mcts::search(std::size_t state) {
  if (nodes_.empty() || nodes_[0].state != state) {
    nodes_.clear();
    addNode(state);
  }
  if (nodes_[0].edges.empty())
    throw std::invalid_argument("mcts: state " + std::to_string(state) + " offers no action to search");
  for (long long i = 0; i < settings_.simulations; ++i) {
    if (settings_.stop && settings_.stop()) break;
    simulate();
  }
  const std::vector<Edge>& edges = nodes_[0].edges;
  std::size_t best = 0;
  // Most visits wins; equal visits go to the larger mean, and the visits > 0 test keeps unvisited
  // pairs from dividing by zero, leaving the earlier index.
  for (std::size_t i = 1; i < edges.size(); ++i) {
    const Edge& e = edges[i];
    const Edge& b = edges[best];
    if (e.visits > b.visits || (e.visits == b.visits && e.visits > 0 && e.total / e.visits > b.total / b.visits))
      best = i;
  }
  return edges[best].action;
}

std::vector<RootValue> Mcts::rootValues() const {
  std::vector<RootValue> values;
  if (nodes_.empty()) return values;
  for (const Edge& edge : nodes_[0].edges)
    values.push_back({edge.action, edge.visits > 0 ? edge.total / static_cast<double>(edge.visits) : 0.0,
                      edge.visits});
  return values;
}

long long Mcts::rootVisits() const { return nodes_.empty() ? 0 : nodes_[0].visits; }

std::uint32_t Mcts::copySubtree(std::uint32_t node, std::vector<Node>& into) const {
  // Copies depth first: the node goes in with its old child indices, then each child is copied and
  // its index rewritten through into[copy], since pushes can reallocate.
  const auto copy = static_cast<std::uint32_t>(into.size());
  into.push_back(nodes_[node]);
  for (std::size_t e = 0; e < into[copy].edges.size(); ++e)
    for (std::size_t c = 0; c < into[copy].edges[e].children.size(); ++c) {
      const std::uint32_t moved = copySubtree(nodes_[node].edges[e].children[c].node, into);
      into[copy].edges[e].children[c].node = moved;
    }
  return copy;
}

void Mcts::advance(std::size_t action, std::size_t next) {
  std::vector<Node> kept;
  // Children of an edge hold distinct states, so at most one matches and its copy lands at index
  // 0; with no match the tree is emptied and the next search starts afresh.
  if (!nodes_.empty())
    for (const Edge& edge : nodes_[0].edges)
      if (edge.action == action)
        for (const Child& child : edge.children)
          if (child.state == next) copySubtree(child.node, kept);
  nodes_ = std::move(kept);
}

}  // namespace mdplab::planning
