#pragma once
// Finite-horizon backward induction on a tabular model: values[t][s], the
// best expected discounted reward of the steps t .. T-1 from s (values[T]
// all 0), and policy[t][s], the lowest action attaining it (-1 for a
// terminal state). The discount may be 1.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "mdplab/planning/convergence.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

struct FiniteHorizonSolution {
  std::vector<double> values;        // (T + 1) x S, row by row
  std::vector<std::int32_t> policy;  // T x S, row by row
};

// stopAfter, if any, is asked after every step back (its report counting
// them); true stops there and leaves the earlier steps' tables 0 and -1.
FiniteHorizonSolution finiteHorizon(const TabularMdp& model, std::size_t horizon, double discount = 1.0,
                                    const std::function<bool(const PlanningReport&)>& stopAfter = {});

}  // namespace mdplab::planning
