#include "mdplab/planning/solvers/bellman.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace mdplab::planning {

double greedySweep(const TabularMdp& model, double discount, const std::vector<double>& v, std::vector<double>& out,
                   std::vector<std::int32_t>* policy) {
  if (!policy) return model.sweep<true>(discount, v.data(), out.data(), 0, model.states());
  double change = 0.0;
  for (std::size_t s = 0; s < model.states(); ++s) {
    const TabularMdp::Greedy best = model.greedy(s, discount, v.data());
    out[s] = best.value;
    (*policy)[s] = best.action;
    change = std::max(change, std::fabs(best.value - v[s]));
  }
  return change;
}

std::vector<std::int32_t> greedyPolicy(const TabularMdp& model, double discount, const std::vector<double>& v) {
  std::vector<std::int32_t> policy(model.states());
  for (std::size_t s = 0; s < model.states(); ++s) policy[s] = model.greedy(s, discount, v.data()).action;
  return policy;
}

double bellmanResidual(const TabularMdp& model, double discount, const std::vector<double>& v) {
  double residual = 0.0;
  for (std::size_t s = 0; s < model.states(); ++s)
    residual = std::max(residual, std::fabs(model.backup(s, discount, v.data()) - v[s]));
  return residual;
}

void checkDiscount(const char* solver, double discount, bool oneAllowed) {
  const bool fine = discount >= 0.0 && (oneAllowed ? discount <= 1.0 : discount < 1.0);
  if (!fine)
    throw std::invalid_argument(std::string(solver) + ": the discount must be in [0, 1" + (oneAllowed ? "]" : ")") +
                                ", not " + std::to_string(discount));
}

}  // namespace mdplab::planning
