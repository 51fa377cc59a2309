#pragma once
// Value iteration to a tolerance (--tolerance): which planning agent counts
// what as an iteration, and the transcript line that says how far it went,
// from the report of the library's planning (agents::planUntilSettled); the
// same line of the labelled rtdp agent.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mdplab/agents/valueIterationPlanning.hpp"
#include "mdplab/planning/convergence.hpp"

namespace mdplab::programs::tilescape {

using agents::PlanningKind;

// The kind of a planning agent's name ("value", "asynchvalue",
// "priosweepvalue"), nothing for other agents.
std::optional<PlanningKind> planningKindOf(std::string_view agentName);

// "converged after 12 sweeps (largest change 7.6e-07)", or "not converged
// after ...", in the kind's own unit.
std::string convergenceLine(PlanningKind kind, const planning::PlanningReport& report);

// The rtdp agent's line: "solved after 31 trials (largest residual 6.1e-07,
// 24 states visited)", or "not solved after ...".
std::string rtdpLine(const planning::PlanningReport& report, std::size_t visited);

}  // namespace mdplab::programs::tilescape
