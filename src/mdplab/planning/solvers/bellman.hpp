#pragma once
// The Bellman operator on a tabular model and what the solvers derive from
// it: greedy policies (ties to the lowest action) and residuals.
#include <cstdint>
#include <vector>

#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

// out = T v and the greedy policy under v (when policy is not null);
// returns max |out - v|.
double greedySweep(const TabularMdp& model, double discount, const std::vector<double>& v, std::vector<double>& out,
                   std::vector<std::int32_t>* policy = nullptr);

// The greedy policy under v: per state the lowest action of largest
// Q-value, -1 for a terminal state.
std::vector<std::int32_t> greedyPolicy(const TabularMdp& model, double discount, const std::vector<double>& v);

// max |T v - v|.
double bellmanResidual(const TabularMdp& model, double discount, const std::vector<double>& v);

// Refuses a discount outside [0, 1) (or [0, 1] with oneAllowed) with the solver's name.
void checkDiscount(const char* solver, double discount, bool oneAllowed = false);

}  // namespace mdplab::planning
