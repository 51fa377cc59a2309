#pragma once
// What the solvers of a tabular model return: values and a policy by state,
// and how the run went.
#include <cstdint>
#include <vector>

#include "mdplab/planning/convergence.hpp"

namespace mdplab::planning {

struct Solution {
  std::vector<double> values;        // by state; 0 for a terminal state
  std::vector<std::int32_t> policy;  // an action by state; -1 for a terminal state
  PlanningReport report;
};

}  // namespace mdplab::planning
