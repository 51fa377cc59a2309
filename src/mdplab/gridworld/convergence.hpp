#pragma once
// Value iteration to a tolerance (--tolerance): how far each planning agent
// went, and the transcript line that says so.
//
// Batch and cyclic agents report how far they went themselves (report());
// prioritized sweeping is read off its agent built with the tolerance as its
// threshold, as the largest change a backup would still make.
#include <optional>
#include <string>
#include <string_view>

#include "mdplab/framework/valueIterationAgents.hpp"
#include "mdplab/gridworld/tilescape.hpp"

namespace tilescape {

// The planning agents, by what one of their iterations is.
enum class PlanningKind {
  Batch,       // a sweep over every state, from the previous sweep's values
  Cyclic,      // one single-state update, the states taken in turn
  Prioritized  // one update of the state whose value is furthest from its backup
};

// The kind of a planning agent's name ("value", "asynchvalue",
// "priosweepvalue"), nothing for other agents.
std::optional<PlanningKind> planningKindOf(std::string_view agentName);

using framework::ConvergenceReport;

// "converged after 12 sweeps (largest change 7.6e-07)", or "not converged
// after ...", in the kind's own unit.
std::string convergenceLine(PlanningKind kind, long long iterations, double largestChange, bool converged);

// A prioritized sweeping agent's run, its threshold the tolerance: converged
// when no state's backup would move its value by more than the threshold.
ConvergenceReport prioritizedReport(framework::PrioritizedSweepingValueIterationAgent<State>& agent,
                                    const Tilescape& tilescape);

}  // namespace tilescape
