#pragma once
// How a planner's run ended, as Python reads it: one dict with the same
// keys for every planner and every model.
#include <pybind11/pybind11.h>

#include <string>

#include "mdplab/planning/convergence.hpp"

namespace mdplab::python {

// The report's fields by the keys that mdplab.value_iteration's docstring
// explains (REPORT there); kind names the planner.
inline pybind11::dict reportDict(const planning::PlanningReport& report, const std::string& kind) {
  pybind11::dict out;
  out["kind"] = kind;
  out["iterations"] = report.iterations;
  out["sweeps"] = report.sweeps;
  out["backups"] = report.backups;
  out["residual"] = report.residual;
  out["largest_change"] = report.measure == planning::Residual::sweepChange ? pybind11::cast(report.residual)
                                                                              : pybind11::none();
  out["converged"] = report.converged;
  out["seconds"] = report.seconds;
  return out;
}

}  // namespace mdplab::python
