#include "mdplab/planning/solvers/finiteHorizon.hpp"

#include "mdplab/planning/solvers/bellman.hpp"

namespace mdplab::planning {

FiniteHorizonSolution finiteHorizon(const TabularMdp& model, std::size_t horizon, double discount) {
  checkDiscount("finite horizon", discount, true);
  const std::size_t n = model.states();
  FiniteHorizonSolution solution;
  solution.values.assign((horizon + 1) * n, 0.0);
  solution.policy.assign(horizon * n, -1);
  for (std::size_t t = horizon; t-- > 0;) {
    const double* later = solution.values.data() + (t + 1) * n;
    model.greedySweep(discount, later, solution.values.data() + t * n, solution.policy.data() + t * n);
  }
  return solution;
}

}  // namespace mdplab::planning
