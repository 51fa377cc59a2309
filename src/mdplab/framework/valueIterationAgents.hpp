#pragma once
// The planning agents: value iteration over a complete MDP, run inside the
// constructor, then greedy action on the values. Three variants: batch
// (all states from the previous sweep's values), cyclic (one state per
// iteration, in place) and prioritized sweeping.
//
// The sweeps run on the MDP compiled once into flat arrays (compiledMdp.hpp);
// they perform the very operations of the Counter-based description, in the
// same order, so `values` is bit for bit what that description yields.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "mdplab/framework/compiledMdp.hpp"
#include "mdplab/framework/learningAgents.hpp"
#include "mdplab/framework/mdp.hpp"
#include "mdplab/framework/containers.hpp"
#include "mdplab/framework/counter.hpp"

namespace framework {

template <class State>
class ValueIterationAgent : public ValueEstimationAgent<State> {
 public:
  using Mdp = MarkovDecisionProcess<State>;

  ValueIterationAgent(std::shared_ptr<const Mdp> mdp, double discount = 0.9, int iterations = 100)
      : ValueIterationAgent(std::move(mdp), discount, iterations, Deferred{}) {
    ValueIterationAgent::runValueIteration();
  }

  // Batch value iteration: every new value from the previous iteration's values.
  virtual void runValueIteration() {
    if (iterations <= 0) return;
    const CompiledMdp<State> model(*mdp);
    const double gamma = this->discount;
    std::vector<double> current = currentValues(model);
    std::vector<double> next(model.size(), 0.0);
    for (int i = 0; i < iterations; ++i) {
      model.sweep(gamma, current, next);
      current.swap(next);
    }
    backups += static_cast<std::uint64_t>(iterations) * model.size();
    publish(model, current, allStates(model.size()));
  }

  // The state's entry in `values`, 0 without one (and no entry is added).
  double getValue(const State& state) override { return values.get(state); }

  // Sum over the outcomes, in the MDP's order, of p * (r + discount * V(next)).
  double computeQValueFromValues(const State& state, const Action& action) {
    const double gamma = this->discount;
    double q = 0.0;
    for (const auto& [nextState, probability] : mdp->getTransitionStatesAndProbs(state, action))
      q += probability * (mdp->getReward(state, action, nextState).value() + gamma * getValue(nextState));
    return q;
  }

  // The first action, in the MDP's order, with the largest Q-value; nothing
  // without actions.
  MaybeAction computeActionFromValues(const State& state) {
    const ActionList& actions = mdp->getPossibleActions(state);
    if (actions.empty()) return std::nullopt;
    std::size_t best = 0;
    double bestQ = computeQValueFromValues(state, actions[0]);
    for (std::size_t i = 1; i < actions.size(); ++i) {
      const double q = computeQValueFromValues(state, actions[i]);
      if (q > bestQ) {
        bestQ = q;
        best = i;
      }
    }
    return actions[best];
  }

  MaybeAction getPolicy(const State& state) override { return computeActionFromValues(state); }
  MaybeAction getAction(const State& state) override { return computeActionFromValues(state); }
  double getQValue(const State& state, const Action& action) override {
    return computeQValueFromValues(state, action);
  }

  // `discount` is the base's field, set from the constructor's argument.
  std::shared_ptr<const Mdp> mdp;
  int iterations;
  Counter<State> values;
  // Values written while planning, each the max over one state's actions
  // (prioritized sweeping also evaluates that max to rank states, uncounted).
  std::uint64_t backups = 0;

 protected:
  // Builds without planning: each variant's public constructor runs its own
  // runValueIteration once the whole object exists.
  struct Deferred {};
  ValueIterationAgent(std::shared_ptr<const Mdp> mdp, double discount, int iterations, Deferred)
      : ValueEstimationAgent<State>(ValueEstimationOptions{.gamma = discount}),
        mdp(std::move(mdp)),
        iterations(iterations) {}

  // `values` by state index: all 0 when the constructor plans, the values so
  // far when runValueIteration runs again.
  std::vector<double> currentValues(const CompiledMdp<State>& model) const {
    std::vector<double> v(model.size(), 0.0);
    if (!values.empty())
      for (std::size_t s = 0; s < model.size(); ++s) v[s] = values.get(model.state(s));
    return v;
  }

  static std::vector<std::uint32_t> allStates(std::size_t n) {
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    return order;
  }

  // Writes the computed values into `values`, the states in the order in
  // which the Counter-based computation first stores them.
  void publish(const CompiledMdp<State>& model, const std::vector<double>& v,
               const std::vector<std::uint32_t>& order) {
    values.reserve(values.size() + order.size());
    for (std::uint32_t s : order) values[model.state(s)] = v[s];
  }
};

template <class State>
class AsynchronousValueIterationAgent : public ValueIterationAgent<State> {
 public:
  using typename ValueIterationAgent<State>::Mdp;

  AsynchronousValueIterationAgent(std::shared_ptr<const Mdp> mdp, double discount = 0.9, int iterations = 1000)
      : AsynchronousValueIterationAgent(std::move(mdp), discount, iterations, Deferred{}) {
    AsynchronousValueIterationAgent::runValueIteration();
  }

  // Cyclic value iteration: iteration i updates the state at position
  // i mod n in place; a terminal state's turn passes without an update.
  void runValueIteration() override {
    if (this->iterations <= 0) return;
    const CompiledMdp<State> model(*this->mdp);
    const std::size_t n = model.size();
    if (n == 0) return;
    const double gamma = this->discount;
    std::vector<double> v = this->currentValues(model);
    std::size_t s = 0;
    for (long long i = 0; i < this->iterations; ++i) {
      if (!model.isTerminal(s)) {
        v[s] = model.backup(s, gamma, v.data());
        ++this->backups;
      }
      if (++s == n) s = 0;
    }
    // Stored states: the non-terminal ones among the first min(iterations, n).
    std::vector<std::uint32_t> order;
    const std::size_t touched = std::min<std::size_t>(n, static_cast<std::size_t>(this->iterations));
    for (std::size_t k = 0; k < touched; ++k)
      if (!model.isTerminal(k)) order.push_back(static_cast<std::uint32_t>(k));
    this->publish(model, v, order);
  }

 protected:
  using typename ValueIterationAgent<State>::Deferred;
  AsynchronousValueIterationAgent(std::shared_ptr<const Mdp> mdp, double discount, int iterations, Deferred)
      : ValueIterationAgent<State>(std::move(mdp), discount, iterations, Deferred{}) {}
};

template <class State>
class PrioritizedSweepingValueIterationAgent : public AsynchronousValueIterationAgent<State> {
 public:
  using typename ValueIterationAgent<State>::Mdp;

  PrioritizedSweepingValueIterationAgent(std::shared_ptr<const Mdp> mdp, double discount = 0.9,
                                         int iterations = 100, double theta = 1e-5)
      : AsynchronousValueIterationAgent<State>(std::move(mdp), discount, iterations, Deferred{}), theta(theta) {
    PrioritizedSweepingValueIterationAgent::runValueIteration();
  }

  // Prioritized sweeping: every non-terminal state is queued by how far its
  // value is from its backup; each iteration pops the most urgent state,
  // backs it up (unless terminal) and re-queues those of its predecessors
  // whose own backup would now move them by more than theta. Stops early
  // when the queue runs empty.
  void runValueIteration() override;

  double theta;

 protected:
  using typename ValueIterationAgent<State>::Deferred;
};

template <class State>
void PrioritizedSweepingValueIterationAgent<State>::runValueIteration() {
  if (this->iterations <= 0) return;
  const CompiledMdp<State> model(*this->mdp);
  const std::size_t n = model.size();
  const double gamma = this->discount;
  std::vector<double> v = this->currentValues(model);
  auto backup = [&](std::uint32_t s) { return model.backup(s, gamma, v.data()); };

  const auto predecessors = model.predecessors();
  IndexPriorityQueue queue(n);
  for (std::uint32_t s = 0; s < n; ++s)
    if (!model.isTerminal(s)) queue.push(s, -std::fabs(v[s] - backup(s)));

  // Stored states, in the order of their first update.
  std::vector<std::uint32_t> order;
  std::vector<std::uint8_t> stored(n, 0);
  for (int i = 0; i < this->iterations; ++i) {
    if (queue.isEmpty()) break;
    const std::uint32_t s = queue.pop();
    if (!model.isTerminal(s)) {
      v[s] = backup(s);
      ++this->backups;
      if (!stored[s]) {
        stored[s] = 1;
        order.push_back(s);
      }
    }
    for (const std::uint32_t* p = predecessors.begin(s); p != predecessors.end(s); ++p) {
      const double diff = std::fabs(v[*p] - backup(*p));
      if (diff > theta) queue.update(*p, -diff);
    }
  }
  this->publish(model, v, order);
}

}  // namespace framework
