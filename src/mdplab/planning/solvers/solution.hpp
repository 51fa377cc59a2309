#pragma once
// What the solvers of a tabular model return: values and a policy by state,
// and how the run went.
#include <cstdint>
#include <limits>
#include <vector>

namespace mdplab::planning {

struct SolverReport {
  // Sweeps (value iteration), improvements (policy iteration, modified
  // policy iteration) or simplex iterations (linear programming).
  long long iterations = 0;
  // Passes over the whole model: backups, evaluation sweeps and the
  // products of the linear solves, all told.
  long long sweeps = 0;
  // Each solver's measure of how far the values are from settled: the
  // largest change of the last sweep, its span for the span rule, or the
  // Bellman residual max |TV - V| of the values returned.
  double residual = std::numeric_limits<double>::infinity();
  bool converged = false;
  double seconds = 0.0;
};

struct Solution {
  std::vector<double> values;        // by state; 0 for a terminal state
  std::vector<std::int32_t> policy;  // an action by state; -1 for a terminal state
  SolverReport report;
};

}  // namespace mdplab::planning
