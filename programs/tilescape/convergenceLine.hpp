#pragma once
// Value iteration to a tolerance (--tolerance): which planning agent counts
// what as an iteration, and the transcript line that says how far it went.
// How far it went is the agent's own report (report(), or residualReport()
// for prioritized sweeping).
#include <optional>
#include <string>
#include <string_view>

#include "mdplab/planning/convergence.hpp"

namespace mdplab::programs::tilescape {

// The planning agents, by what one of their iterations is.
enum class PlanningKind {
  Batch,       // a sweep over every state, from the previous sweep's values
  Cyclic,      // one single-state update, the states taken in turn
  Prioritized  // one update of the state whose value is furthest from its backup
};

// The kind of a planning agent's name ("value", "asynchvalue",
// "priosweepvalue"), nothing for other agents.
std::optional<PlanningKind> planningKindOf(std::string_view agentName);

// "converged after 12 sweeps (largest change 7.6e-07)", or "not converged
// after ...", in the kind's own unit.
std::string convergenceLine(PlanningKind kind, const planning::PlanningReport& report);

}  // namespace mdplab::programs::tilescape
