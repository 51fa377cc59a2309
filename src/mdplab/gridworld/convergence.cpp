#include "mdplab/gridworld/convergence.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "mdplab/framework/compiledMdp.hpp"
#include "mdplab/framework/numbers.hpp"

namespace tilescape {

std::optional<PlanningKind> planningKindOf(std::string_view agentName) {
  if (agentName == "value") return PlanningKind::Batch;
  if (agentName == "asynchvalue") return PlanningKind::Cyclic;
  if (agentName == "priosweepvalue") return PlanningKind::Prioritized;
  return std::nullopt;
}

std::string convergenceLine(PlanningKind kind, long long iterations, double largestChange, bool converged) {
  const char* unit = kind == PlanningKind::Batch    ? " sweeps"
                     : kind == PlanningKind::Cyclic ? " single-state updates"
                                                    : " updates";
  return std::string(converged ? "converged" : "not converged") + " after " + std::to_string(iterations) + unit +
         " (largest change " + framework::formatDouble(largestChange) + ")";
}

ConvergenceReport sweepsToTolerance(const Tilescape& tilescape, double discount, int limit, double tolerance) {
  const framework::CompiledMdp<State> model(tilescape);
  std::vector<double> current(model.size(), 0.0);
  std::vector<double> next(model.size(), 0.0);
  ConvergenceReport report{.largestChange = std::numeric_limits<double>::infinity()};
  while (report.iterations < limit && !report.converged) {
    model.sweep(discount, current, next);
    report.largestChange = 0.0;
    for (std::size_t s = 0; s < model.size(); ++s)
      report.largestChange = std::max(report.largestChange, std::fabs(next[s] - current[s]));
    current.swap(next);
    ++report.iterations;
    report.converged = report.largestChange < tolerance;
  }
  return report;
}

ConvergenceReport updatesToTolerance(const Tilescape& tilescape, double discount, int limit, double tolerance) {
  const framework::CompiledMdp<State> model(tilescape);
  const std::size_t n = model.size();
  std::vector<double> v(n, 0.0);
  ConvergenceReport report{.largestChange = std::numeric_limits<double>::infinity()};
  double round = 0.0;  // the largest change of the round under way
  std::size_t s = 0;
  while (report.iterations < limit && !report.converged && n > 0) {
    if (!model.isTerminal(s)) {
      const double updated = model.backup(s, discount, v.data());
      round = std::max(round, std::fabs(updated - v[s]));
      v[s] = updated;
    }
    ++report.iterations;
    if (++s == n) {  // a round of every state ends
      report.largestChange = round;
      report.converged = round < tolerance;
      round = 0.0;
      s = 0;
    } else if (report.iterations == limit && report.largestChange == std::numeric_limits<double>::infinity()) {
      report.largestChange = round;  // stopped inside the first round
    }
  }
  return report;
}

ConvergenceReport prioritizedReport(framework::PrioritizedSweepingValueIterationAgent<State>& agent,
                                    const Tilescape& tilescape) {
  ConvergenceReport report{.iterations = static_cast<long long>(agent.backups)};
  for (const State& state : tilescape.getStates()) {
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
