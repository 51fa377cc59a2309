#pragma once
// Value iteration to a tolerance (--tolerance): how far each planning agent
// went, and the transcript line that says so.
//
// The measurements here stand in for a report of the planning agents
// themselves: batch and cyclic runs are measured on the compiled MDP by the
// very updates the agents make, and the agent is then built for the measured
// count, so its values are those of the run that stopped; prioritized
// sweeping is read off its agent built with the tolerance as its threshold.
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

struct ConvergenceReport {
  long long iterations = 0;   // sweeps, single-state updates or updates
  double largestChange = 0;   // of the last sweep (a round of all states when cyclic), or still to make
  bool converged = false;
};

// "converged after 12 sweeps (largest change 7.6e-07)", or "not converged
// after ...", in the kind's own unit.
std::string convergenceLine(PlanningKind kind, long long iterations, double largestChange, bool converged);

// Batch value iteration from 0 until a sweep changes no value by `tolerance`
// or more, at most `limit` sweeps.
ConvergenceReport sweepsToTolerance(const Tilescape& tilescape, double discount, int limit, double tolerance);

// Cyclic value iteration from 0 until a round of updates of every state in
// turn changes none by `tolerance` or more, at most `limit` updates.
ConvergenceReport updatesToTolerance(const Tilescape& tilescape, double discount, int limit, double tolerance);

// A prioritized sweeping agent's run, its threshold the tolerance: converged
// when no state's backup would move its value by more than the threshold.
ConvergenceReport prioritizedReport(framework::PrioritizedSweepingValueIterationAgent<State>& agent,
                                    const Tilescape& tilescape);

}  // namespace tilescape
