#pragma once
// The value iteration agents chosen by kind and planned: for a number of
// iterations, or until their values settle, as the tilescape program plans
// them, or to a tolerance as the Python package's value_iteration reads one
// (kinds by name, "batch", "cyclic" or "prioritized"), watching for values
// that diverge; and the same by state index, for callers that read values
// and actions by their numbers.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/agents/valueIterationAgents.hpp"
#include "mdplab/core/clock.hpp"
#include "mdplab/core/hugePages.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/planning/batchSweeps.hpp"
#include "mdplab/planning/compileMdp.hpp"
#include "mdplab/planning/convergence.hpp"
#include "mdplab/planning/divergenceWatch.hpp"
#include "mdplab/planning/solvers/valueIterationArguments.hpp"

namespace mdplab::agents {

// The planning agents, by what one of their iterations is.
enum class PlanningKind {
  Batch,       // a sweep over every state, from the previous sweep's values
  Cyclic,      // one single-state update, the states taken in turn
  Prioritized  // one update of the state whose value is furthest from its backup
};

using planning::kMostToleranceRounds;

// The kind named "batch", "cyclic" or "prioritized".
inline PlanningKind planningKindNamed(const std::string& kind) {
  if (kind == "batch") return PlanningKind::Batch;
  if (kind == "cyclic") return PlanningKind::Cyclic;
  if (kind == "prioritized") return PlanningKind::Prioritized;
  throw std::invalid_argument("unknown kind of value iteration: \"" + kind +
                              "\" (use \"batch\", \"cyclic\" or \"prioritized\")");
}

using planning::checkIterations;

// A planning agent and how its run ended.
template <class State>
struct PlannedValues {
  std::unique_ptr<ValueIterationAgent<State>> agent;
  PlanningReport report;
};

// The agent of that kind, planned for `iterations`. The report is the
// agent's own, its iterations the count planned, as the agent's tables name
// it.
template <class State>
PlannedValues<State> planValueIteration(std::shared_ptr<const core::MarkovDecisionProcess<State>> mdp,
                                        double discount, int iterations, PlanningKind kind,
                                        const ValueIterationOptions& options) {
  PlannedValues<State> planned;
  switch (kind) {
    case PlanningKind::Batch:
      planned.agent = std::make_unique<ValueIterationAgent<State>>(std::move(mdp), discount, iterations, options);
      break;
    case PlanningKind::Cyclic:
      planned.agent =
          std::make_unique<AsynchronousValueIterationAgent<State>>(std::move(mdp), discount, iterations, options);
      break;
    case PlanningKind::Prioritized:
      planned.agent = std::make_unique<PrioritizedSweepingValueIterationAgent<State>>(
          std::move(mdp), discount, iterations, kDefaultTheta, options);
      break;
  }
  planned.report = planned.agent->report();
  planned.report.iterations = planned.agent->iterations;
  return planned;
}

// The same with the kind by name, each kind's own count when `iterations`
// is not given.
template <class State>
PlannedValues<State> planValueIteration(std::shared_ptr<const core::MarkovDecisionProcess<State>> mdp,
                                        double discount, std::optional<int> iterations, const std::string& kind,
                                        const ValueIterationOptions& options) {
  checkIterations(iterations);
  const PlanningKind chosen = planningKindNamed(kind);
  const int byDefault = chosen == PlanningKind::Cyclic ? kDefaultCyclicIterations : kDefaultValueIterations;
  return planValueIteration<State>(std::move(mdp), discount, iterations.value_or(byDefault), chosen, options);
}

// The agent of that kind, planned for at most `iterations` and stopping
// early once its values settle by `tolerance` as the agents take one:
// batch sweeps and cyclic rounds (from the first state) once the largest
// change of one is below it; prioritized sweeping with it as its threshold
// theta, its report then telling the Bellman residual of what it planned
// and its backups as its iterations. The batch and cyclic agents count the
// iterations made.
template <class State>
PlannedValues<State> planUntilSettled(std::shared_ptr<const core::MarkovDecisionProcess<State>> mdp,
                                      double discount, int iterations, double tolerance, PlanningKind kind,
                                      const ValueIterationOptions& options) {
  PlannedValues<State> planned;
  if (kind == PlanningKind::Prioritized) {
    auto agent = std::make_unique<PrioritizedSweepingValueIterationAgent<State>>(std::move(mdp), discount,
                                                                                iterations, tolerance, options);
    const double started = core::secondsNow();
    planned.report = agent->residualReport();
    planned.report.seconds += core::secondsNow() - started;
    planned.agent = std::move(agent);
    return planned;
  }
  ValueIterationOptions settled = options;
  settled.tolerance = tolerance;
  if (kind == PlanningKind::Cyclic)
    planned.agent =
        std::make_unique<AsynchronousValueIterationAgent<State>>(std::move(mdp), discount, iterations, settled);
  else
    planned.agent = std::make_unique<ValueIterationAgent<State>>(std::move(mdp), discount, iterations, settled);
  planned.report = planned.agent->report();
  planned.agent->iterations = static_cast<int>(planned.report.iterations);
  return planned;
}

using planning::DivergenceWatch;

// Plans to a tolerance: batch sweeps, or cyclic rounds over every state,
// until the largest change of one is at most tolerance (within the rounds
// that `iterations` starts; without it kMostToleranceRounds), throwing
// std::invalid_argument when the values diverge; prioritized sweeping takes
// the tolerance as its threshold theta and runs until its queue is empty,
// reporting its Bellman residual. stateCount: the MDP's states.
template <class State>
PlannedValues<State> planToTolerance(std::shared_ptr<const core::MarkovDecisionProcess<State>> mdp,
                                     long long stateCount, double discount, std::optional<int> iterations,
                                     double tolerance, const std::string& kind, const ValueIterationOptions& options) {
  planning::checkTolerance(tolerance);
  const PlanningKind chosen = planningKindNamed(kind);
  if (chosen == PlanningKind::Prioritized) {
    const long long most = kMostToleranceRounds * std::max(stateCount, 1LL);
    const int limit = iterations.value_or(static_cast<int>(std::min<long long>(most, std::numeric_limits<int>::max())));
    return planUntilSettled<State>(std::move(mdp), discount, limit, tolerance, chosen, options);
  }
  const bool cyclic = chosen == PlanningKind::Cyclic;
  // Whole rounds only: the agents stop at the end of one.
  const long long perRound = cyclic ? stateCount : 1;
  const long long most = std::numeric_limits<int>::max() / perRound * perRound;
  const long long rounds = iterations ? (*iterations + perRound - 1) / perRound : kMostToleranceRounds;
  const int limit = static_cast<int>(std::min(rounds * perRound, most));
  DivergenceWatch watch(perRound, stateCount);
  ValueIterationOptions watched = options;
  watched.threads = 1;
  watched.stopAfter = [&](const PlanningReport& report) {
    return watch.diverged(report) || (options.stopAfter && options.stopAfter(report));
  };
  PlannedValues<State> planned =
      planUntilSettled<State>(std::move(mdp), discount, limit, planning::toleranceAtMost(tolerance), chosen, watched);
  // The watch ends here: the agent keeps only the caller's own stopAfter.
  planned.agent->options.stopAfter = options.stopAfter;
  if (watch.hasDiverged()) throw std::invalid_argument(watch.explanation(cyclic ? "round" : "sweep"));
  // Before any sweep nothing has settled: the change so far is unbounded.
  if (planned.report.iterations == 0) planned.report.residual = std::numeric_limits<double>::infinity();
  return planned;
}

// Planned values and greedy actions by state index (the MDP's order), the
// actions by their place in a list of action names.
struct IndexedValues {
  std::vector<double> values;
  // The greedy action on the values (the first largest Q-value); -1 where
  // none is offered.
  std::vector<int> policy;
  PlanningReport report;
};

// Batch value iteration straight on the model's array of values: the very
// sweeps of the batch agent, without writing the values into a table by
// state and reading them back, which for millions of states costs more than
// the sweeps. `sweeps` sweeps (fewer to options.tolerance, or as
// options.stopAfter says) from all values 0; the arrays are in huge pages.
template <class State>
IndexedValues batchValuesByIndex(const core::MarkovDecisionProcess<State>& mdp, const core::ActionList& actions,
                                 double discount, int sweeps, const ValueIterationOptions& options) {
  const double started = core::secondsNow();
  const planning::TabularMdp model =
      planning::compileMdp(mdp, actions, planning::RowStorage::sharedShapes, false).model;
  const std::size_t n = model.states();
  IndexedValues plan;
  core::reserveHuge(plan.values, n);
  plan.values.assign(n, 0.0);
  if (sweeps > 0)
    plan.report = planning::batchSweeps(model, discount, plan.values, sweeps, options.tolerance, options.threads,
                                        options.stopAfter);
  else
    plan.report.residual = 0.0;  // as the batch agent reports a run of no sweeps
  core::reserveHuge(plan.policy, n);
  model.withRows([&](const auto& rows) {
    for (std::size_t s = 0; s < n; ++s) plan.policy.push_back(rows.greedy(s, discount, plan.values.data()).action);
  });
  plan.report.seconds = core::secondsNow() - started;
  return plan;
}

// Plans by kind as planToTolerance (with a tolerance) or planValueIteration
// do, the values and actions by index: batch sweeps without a tolerance
// straight on the model's values (batchValuesByIndex), any other run
// through its agent. stateCount: the MDP's states.
template <class State>
IndexedValues planByIndex(std::shared_ptr<const core::MarkovDecisionProcess<State>> mdp,
                          const core::ActionList& actions, long long stateCount, double discount,
                          std::optional<int> iterations, std::optional<double> tolerance, const std::string& kind,
                          const ValueIterationOptions& options) {
  if (!tolerance && kind == "batch") {
    checkIterations(iterations);
    return batchValuesByIndex(*mdp, actions, discount, iterations.value_or(kDefaultValueIterations), options);
  }
  PlannedValues<State> planned =
      tolerance ? planToTolerance<State>(mdp, stateCount, discount, iterations, *tolerance, kind, options)
                : planValueIteration<State>(mdp, discount, iterations, kind, options);
  IndexedValues plan{.values = {}, .policy = {}, .report = planned.report};
  for (const State& state : mdp->getStates()) {
    plan.values.push_back(planned.agent->getValue(state));
    const core::MaybeAction action = planned.agent->getPolicy(state);
    plan.policy.push_back(action ? static_cast<int>(std::find(actions.begin(), actions.end(), *action) - actions.begin())
                                 : -1);
  }
  return plan;
}

}  // namespace mdplab::agents
