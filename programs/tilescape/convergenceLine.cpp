/*
 * Maps a planning agent's name to the kind of iteration it counts, and turns a planning report
 * into one transcript line. The line gives whether planning converged, the iteration count in the
 * kind's unit, and the residual as core::formatDouble writes it. rtdpLine does the same for trials
 * and adds the number of states visited.
 */
#include "programs/tilescape/convergenceLine.hpp"

#include "mdplab/core/numbers.hpp"

namespace mdplab::programs::tilescape {

std::optional<PlanningKind> planningKindOf(std::string_view agentName) {
  if (agentName == "value") return PlanningKind::Batch;
  if (agentName == "asynchvalue") return PlanningKind::Cyclic;
  if (agentName == "priosweepvalue") return PlanningKind::Prioritized;
  return std::nullopt;
}

std::string convergenceLine(PlanningKind kind, const planning::PlanningReport& report) {
  // Any kind other than Batch or Cyclic, here Prioritized, falls to the plain " updates".
  const char* unit = kind == PlanningKind::Batch    ? " sweeps"
                     : kind == PlanningKind::Cyclic ? " single-state updates"
                                                    : " updates";
  return std::string(report.converged ? "converged" : "not converged") + " after " +
         std::to_string(report.iterations) + unit + " (largest change " + core::formatDouble(report.residual) + ")";
}

std::string rtdpLine(const planning::PlanningReport& report, std::size_t visited) {
  return std::string(report.converged ? "solved" : "not solved") + " after " + std::to_string(report.iterations) +
         " trials (largest residual " + core::formatDouble(report.residual) + ", " + std::to_string(visited) +
         " states visited)";
}

}  // namespace mdplab::programs::tilescape
