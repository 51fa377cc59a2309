/*
 * Thin wrappers that run the model's own sweeps over all its states and return the backed-up
 * values, the greedy policy or the residual, plus a range check on the discount that the solvers
 * call first.
 */
#include "mdplab/planning/solvers/bellman.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace mdplab::planning {

double greedySweep(const TabularMdp& model, double discount, const std::vector<double>& v, std::vector<double>& out,
                   std::vector<std::int32_t>* policy) {
  // Without a policy, sweep<true> runs over states 0 up to states() and writes T v into out; its
  // result is passed on as the largest change.
  if (!policy) return model.sweep<true>(discount, v.data(), out.data(), 0, model.states());
  return model.greedySweep(discount, v.data(), out.data(), policy->data());
}

std::vector<std::int32_t> greedyPolicy(const TabularMdp& model, double discount, const std::vector<double>& v) {
  std::vector<std::int32_t> policy(model.states());
  std::vector<double> backedUp(model.states());
  // backedUp only receives T v and is thrown away; only the policy written beside it is kept.
  model.greedySweep(discount, v.data(), backedUp.data(), policy.data());
  return policy;
}

double bellmanResidual(const TabularMdp& model, double discount, const std::vector<double>& v) {
  std::vector<double> backedUp(model.states());
  return model.sweep<true>(discount, v.data(), backedUp.data(), 0, model.states());
}

void checkDiscount(const char* solver, double discount, bool oneAllowed) {
  // A discount of 1.0 passes only with oneAllowed (finite horizon) and throws otherwise; a NaN
  // discount fails both comparisons, so it is always refused.
  const bool fine = discount >= 0.0 && (oneAllowed ? discount <= 1.0 : discount < 1.0);
  if (!fine)
    throw std::invalid_argument(std::string(solver) + ": the discount must be in [0, 1" + (oneAllowed ? "]" : ")") +
                                ", not " + std::to_string(discount));
}

}  // namespace mdplab::planning
