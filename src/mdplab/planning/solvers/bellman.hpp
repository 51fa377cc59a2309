#pragma once
// The Bellman operator on a tabular model and what the solvers derive from
// it: greedy policies (ties to the lowest action), residuals, and sweeps
// that follow a fixed policy.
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

// out[s] = Q(s, policy[s]) under v (0 where policy[s] is -1); returns
// max |out - v|.
double policySweep(const TabularMdp& model, const std::vector<std::int32_t>& policy, double discount,
                   const std::vector<double>& v, std::vector<double>& out);

// The same in place, state after state: each state's Q-value reads the
// values of this sweep where already written (Gauss-Seidel).
void policySweepInPlace(const TabularMdp& model, const std::vector<std::int32_t>& policy, double discount,
                        std::vector<double>& v);

// Refuses a discount outside [0, 1) (or [0, 1] with oneAllowed) with the solver's name.
void checkDiscount(const char* solver, double discount, bool oneAllowed = false);

}  // namespace mdplab::planning
