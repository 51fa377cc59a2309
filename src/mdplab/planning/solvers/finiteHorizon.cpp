#include "mdplab/planning/solvers/finiteHorizon.hpp"

#include <unistd.h>

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "mdplab/planning/solvers/bellman.hpp"

namespace mdplab::planning {

namespace {

double physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::numeric_limits<double>::infinity();  // unknown: only max_size
  return static_cast<double>(pages) * static_cast<double>(pageSize);
}

}  // namespace

FiniteHorizonSolution finiteHorizon(const TabularMdp& model, std::size_t horizon, double discount,
                                    const std::function<bool(const PlanningReport&)>& stopAfter) {
  checkDiscount("finite horizon", discount, true);
  const std::size_t n = model.states();
  FiniteHorizonSolution solution;
  // (horizon + 1) x n must count values a vector can hold, without wrapping.
  const std::string tooLong = "finite horizon: a horizon of " + std::to_string(horizon) + " steps over " +
                              std::to_string(n) + " states needs more values than memory can hold";
  if (horizon >= solution.values.max_size() / n) throw std::invalid_argument(tooLong);
  // Nor more than the machine holds: a request past it would only be
  // refused after a long wait, or end the process under a sanitizer.
  const double bytes = (static_cast<double>(horizon) + 1.0) * static_cast<double>(n) *
                       static_cast<double>(sizeof(double) + sizeof(std::int32_t));
  if (bytes > physicalMemoryBytes()) throw std::invalid_argument(tooLong);
  try {
    solution.values.assign((horizon + 1) * n, 0.0);
    solution.policy.assign(horizon * n, -1);
  } catch (const std::bad_alloc&) {
    throw std::invalid_argument(tooLong);
  }
  PlanningReport report;
  for (std::size_t t = horizon; t-- > 0;) {
    const double* later = solution.values.data() + (t + 1) * n;
    model.greedySweep(discount, later, solution.values.data() + t * n, solution.policy.data() + t * n);
    ++report.iterations;
    if (t > 0 && stopAfter && stopAfter(report)) break;
  }
  return solution;
}

}  // namespace mdplab::planning
