#include "mdplab/gridworld/batchValueIteration.hpp"

#include <cstddef>

#include "mdplab/core/clock.hpp"
#include "mdplab/core/hugePages.hpp"
#include "mdplab/gridworld/compileTilescape.hpp"
#include "mdplab/planning/batchSweeps.hpp"

namespace mdplab::gridworld {

BatchValues batchValueIteration(const GridDynamics& dynamics, double discount, int sweeps,
                                const planning::ValueIterationOptions& options) {
  const double started = core::secondsNow();
  const auto n = static_cast<std::size_t>(dynamics.stateCount());
  BatchValues plan;
  core::reserveHuge(plan.values, n);
  plan.values.assign(n, 0.0);
  const planning::CompiledMdp<State> model = compileTilescapeWithoutStates(dynamics.tilescape());
  if (sweeps > 0)
    plan.report = planning::batchSweeps(model, discount, plan.values, sweeps, options.tolerance, options.threads,
                                        options.stopAfter);
  else
    plan.report.residual = 0.0;  // as the batch agent reports a run of no sweeps
  core::reserveHuge(plan.policy, n);
  for (std::size_t s = 0; s < n; ++s)
    plan.policy.push_back(dynamics.actionAt(static_cast<int>(s), model.greedyAction(s, discount, plan.values.data())));
  plan.report.seconds = core::secondsNow() - started;
  return plan;
}

}  // namespace mdplab::gridworld
