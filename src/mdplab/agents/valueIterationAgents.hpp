#pragma once
// The planning agents: value iteration over a complete MDP, run inside the
// constructor, then greedy action on the values. Three variants: batch
// (all states from the previous sweep's values), cyclic (one state per
// iteration, in place) and prioritized sweeping.
//
// Each agent owns one run of the planning layer's solvers (batch sweeps,
// cyclic turns, prioritized sweeping's updates) on the MDP compiled once
// into a tabular model with rows shared by shape (compileMdp.hpp); they
// perform the very operations of the Counter-based description, in the
// same order, so `values` is bit for bit what that description yields.
// Given a tolerance, planning stops early once the values settle; report()
// tells how it ended.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "mdplab/agents/learningAgents.hpp"
#include "mdplab/core/clock.hpp"
#include "mdplab/core/containers.hpp"
#include "mdplab/core/counter.hpp"
#include "mdplab/core/hugePages.hpp"
#include "mdplab/core/mdp.hpp"
#include "mdplab/planning/batchSweeps.hpp"
#include "mdplab/planning/compileMdp.hpp"
#include "mdplab/planning/convergence.hpp"
#include "mdplab/planning/solvers/prioritizedSweeping.hpp"
#include "mdplab/planning/solvers/valueIteration.hpp"
#include "mdplab/planning/solvers/valueIterationArguments.hpp"

namespace mdplab::agents {

using core::Action;
using core::ActionList;
using core::Counter;
using core::MarkovDecisionProcess;
using core::MaybeAction;
using core::reserveHuge;
using planning::CompiledModel;
using planning::PlanningReport;
using planning::ValueIterationOptions;
using planning::batchSweeps;
using planning::compileMdp;

// Iterations of value iteration when not told otherwise: sweeps of the batch
// agent, backups of prioritized sweeping; the cyclic agent backs up one state
// per iteration and takes more. The tabular solvers' own.
inline constexpr int kDefaultValueIterations = planning::kDefaultIterations;
inline constexpr int kDefaultCyclicIterations = planning::kDefaultCyclicTurns;
// Prioritized sweeping's threshold when not told otherwise.
using planning::kDefaultTheta;

template <class State>
class ValueIterationAgent : public ValueEstimationAgent<State> {
 public:
  using Mdp = MarkovDecisionProcess<State>;

  ValueIterationAgent(std::shared_ptr<const Mdp> mdp, double discount = 0.9, int iterations = kDefaultValueIterations,
                      ValueIterationOptions options = {})
      : ValueIterationAgent(std::move(mdp), discount, iterations, options, Deferred{}) {
    ValueIterationAgent::runValueIteration();
  }

  // Batch value iteration: every new value from the previous iteration's
  // values, `iterations` sweeps or fewer once a sweep changes no value by
  // the tolerance or more.
  virtual void runValueIteration() {
    report_ = nothingPlanned();
    if (iterations <= 0) return;
    const double started = core::secondsNow();
    CompiledModel<State> compiled = compileMdp(*mdp);
    std::vector<double> current = currentValues(compiled);
    report_ = batchSweeps(compiled.model, this->discount, current, iterations, options.tolerance, options.threads,
                          options.stopAfter);
    backups += report_.backups;
    publish(std::move(compiled), current);
    report_.seconds = core::secondsNow() - started;
  }

  // How the last planning run ended.
  const PlanningReport& report() const { return report_; }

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
  ValueIterationOptions options;
  Counter<State> values;
  // Values written while planning, each the max over one state's actions
  // (prioritized sweeping also evaluates that max to rank states, uncounted).
  std::uint64_t backups = 0;

 protected:
  // Builds without planning: each variant's public constructor runs its own
  // runValueIteration once the whole object exists.
  struct Deferred {};
  ValueIterationAgent(std::shared_ptr<const Mdp> mdp, double discount, int iterations, ValueIterationOptions options,
                      Deferred)
      : ValueEstimationAgent<State>(ValueEstimationOptions{.gamma = discount}),
        mdp(std::move(mdp)),
        iterations(iterations),
        options(options) {}

  PlanningReport report_;

  // The report of a run that did nothing: no value changed.
  static PlanningReport nothingPlanned() { return {.residual = 0.0}; }

  // `values` by state index: all 0 when the constructor plans, the values so
  // far when runValueIteration runs again.
  std::vector<double> currentValues(const CompiledModel<State>& compiled) const {
    std::vector<double> v;
    reserveHuge(v, compiled.states.size());
    v.assign(compiled.states.size(), 0.0);
    if (!values.empty())
      for (std::size_t s = 0; s < compiled.states.size(); ++s) v[s] = values.get(compiled.states[s]);
    return v;
  }

  // Writes the computed values into `values`, the states in the order in
  // which the Counter-based computation first stores them: the given order,
  // or all in the MDP's order. The compiled arrays are released first, so
  // the Counter grows into their memory.
  void publish(CompiledModel<State>&& compiled, const std::vector<double>& v,
               const std::vector<std::uint32_t>* order = nullptr) {
    const std::vector<State> states = std::move(compiled.states);
    { const CompiledModel<State> released = std::move(compiled); }
    if (!order) {
      values.reserveLarge(states.size());
      for (std::size_t s = 0; s < states.size(); ++s) values[states[s]] = v[s];
      return;
    }
    values.reserve(std::min(values.size() + order->size(), states.size()));
    for (std::uint32_t s : *order) values[states[s]] = v[s];
  }
};

template <class State>
class AsynchronousValueIterationAgent : public ValueIterationAgent<State> {
 public:
  using typename ValueIterationAgent<State>::Mdp;

  AsynchronousValueIterationAgent(std::shared_ptr<const Mdp> mdp, double discount = 0.9,
                                  int iterations = kDefaultCyclicIterations, ValueIterationOptions options = {})
      : AsynchronousValueIterationAgent(std::move(mdp), discount, iterations, options, Deferred{}) {
    AsynchronousValueIterationAgent::runValueIteration();
  }

  // Cyclic value iteration: iteration i updates the state at position
  // i mod n in place; a terminal state's turn passes without an update.
  // With a tolerance it stops at the end of a full cycle (n turns from
  // position 0) in which no value changed by the tolerance or more.
  void runValueIteration() override {
    this->report_ = this->nothingPlanned();
    if (this->iterations <= 0) return;
    const double started = core::secondsNow();
    CompiledModel<State> compiled = compileMdp(*this->mdp);
    const std::size_t n = compiled.states.size();
    if (n == 0) return;
    std::vector<double> v = this->currentValues(compiled);
    PlanningReport& report = this->report_;
    report = planning::cyclicTurns(compiled.model, this->discount, v, this->iterations, this->options.tolerance,
                                   this->options.stopAfter);
    this->backups += report.backups;
    // Stored states: the non-terminal ones among the first min(turns, n).
    std::vector<std::uint32_t> order;
    const std::size_t touched = std::min<std::size_t>(n, static_cast<std::size_t>(report.iterations));
    for (std::size_t k = 0; k < touched; ++k)
      if (!compiled.model.isTerminal(k)) order.push_back(static_cast<std::uint32_t>(k));
    this->publish(std::move(compiled), v, &order);
    report.seconds = core::secondsNow() - started;
  }

 protected:
  using typename ValueIterationAgent<State>::Deferred;
  AsynchronousValueIterationAgent(std::shared_ptr<const Mdp> mdp, double discount, int iterations,
                                  ValueIterationOptions options, Deferred)
      : ValueIterationAgent<State>(std::move(mdp), discount, iterations, options, Deferred{}) {}
};

template <class State>
class PrioritizedSweepingValueIterationAgent : public AsynchronousValueIterationAgent<State> {
 public:
  using typename ValueIterationAgent<State>::Mdp;

  // Of the options only stopAfter counts: theta is the tolerance, and the
  // sweeps are single-state turns.
  PrioritizedSweepingValueIterationAgent(std::shared_ptr<const Mdp> mdp, double discount = 0.9,
                                         int iterations = kDefaultValueIterations, double theta = kDefaultTheta,
                                         ValueIterationOptions options = {})
      : AsynchronousValueIterationAgent<State>(std::move(mdp), discount, iterations, std::move(options), Deferred{}),
        theta(theta) {
    PrioritizedSweepingValueIterationAgent::runValueIteration();
  }

  // Prioritized sweeping: every non-terminal state is queued by how far its
  // value is from its backup; each iteration pops the most urgent state,
  // backs it up (unless terminal) and re-queues those of its predecessors
  // whose own backup would now move them by more than theta. Stops early
  // (converged) when the queue runs empty; theta is its tolerance. The
  // report counts turns and gives the last update's change.
  void runValueIteration() override;

  // How far planning went as a tolerance sees it: the backups made (as its
  // iterations too), the largest change a backup of any state would still
  // make (the Bellman residual), and converged when that is within theta.
  PlanningReport residualReport() {
    PlanningReport report{.iterations = static_cast<long long>(this->backups),
                          .backups = this->backups,
                          .residual = 0.0,
                          .measure = planning::Residual::bellman,
                          .stopped = this->report_.stopped,
                          .seconds = this->report_.seconds};
    for (const State& state : this->mdp->getStates()) {
      if (this->mdp->getPossibleActions(state).empty()) continue;
      double best = -std::numeric_limits<double>::infinity();
      for (const Action& action : this->mdp->getPossibleActions(state))
        best = std::max(best, this->computeQValueFromValues(state, action));
      report.residual = std::max(report.residual, std::fabs(best - this->getValue(state)));
    }
    report.converged = report.residual <= theta;
    return report;
  }

  double theta;

 protected:
  using typename ValueIterationAgent<State>::Deferred;
};

template <class State>
void PrioritizedSweepingValueIterationAgent<State>::runValueIteration() {
  PlanningReport& report = this->report_;
  report = this->nothingPlanned();
  report.measure = planning::Residual::updateChange;
  if (this->iterations <= 0) return;
  const double started = core::secondsNow();
  CompiledModel<State> compiled = compileMdp(*this->mdp);
  std::vector<double> v = this->currentValues(compiled);
  // Stored states, in the order of their first update.
  std::vector<std::uint32_t> order;
  report = planning::prioritizedTurns(compiled.model, this->discount, v, this->iterations, theta,
                                      this->options.stopAfter, &order);
  this->backups += report.backups;
  this->publish(std::move(compiled), v, &order);
  report.seconds = core::secondsNow() - started;
}

}  // namespace mdplab::agents
