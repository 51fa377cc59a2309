/*
 * Maps agent names to planning kinds, words the transcript line, and measures a prioritized
 * sweeping agent after its run: it takes each state's best Q-value from the current values, keeps
 * the largest gap to the stored value, and counts the run converged when that gap is within theta.
 */
#include "mdplab/gridworld/convergence.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mdplab/framework/numbers.hpp"

namespace tilescape {

std::optional<PlanningKind> planningKindOf(std::string_view agentName) {
  if (agentName == "value") return PlanningKind::Batch;
  if (agentName == "asynchvalue") return PlanningKind::Cyclic;
  if (agentName == "priosweepvalue") return PlanningKind::Prioritized;
  return std::nullopt;
}

std::string convergenceLine(PlanningKind kind, long long iterations, double largestChange, bool converged) {
  // Batch counts sweeps and cyclic counts single-state updates; any other kind counts plain
  // updates.
  const char* unit = kind == PlanningKind::Batch    ? " sweeps"
                     : kind == PlanningKind::Cyclic ? " single-state updates"
                                                    : " updates";
  return std::string(converged ? "converged" : "not converged") + " after " + std::to_string(iterations) + unit +
         " (largest change " + framework::formatDouble(largestChange) + ")";
}

ConvergenceReport prioritizedReport(framework::PrioritizedSweepingValueIterationAgent<State>& agent,
                                    const Tilescape& tilescape) {
  ConvergenceReport report{.iterations = static_cast<long long>(agent.backups)};
  for (const State& state : tilescape.getStates()) {
    // States without actions have no backup and would leave best at minus infinity, so skipping
    // them keeps the gap finite.
    if (tilescape.getPossibleActions(state).empty()) continue;
    double best = -std::numeric_limits<double>::infinity();
    for (const Action& action : tilescape.getPossibleActions(state))
      best = std::max(best, agent.computeQValueFromValues(state, action));
    report.largestChange = std::max(report.largestChange, std::fabs(best - agent.getValue(state)));
  }
  report.converged = report.largestChange <= agent.theta;
  return report;
}

}  // namespace tilescape
