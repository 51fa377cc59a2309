#include "mdplab/planning/solvers/policyRows.hpp"

#include "mdplab/core/hugePages.hpp"

namespace mdplab::planning {

PolicyRows::PolicyRows(const TabularMdp& model, const std::vector<std::int32_t>& policy) {
  const std::size_t n = model.states();
  std::size_t entries = 0;
  for (std::size_t s = 0; s < n; ++s)
    if (policy[s] >= 0) {
      const TabularMdp::Row r = model.row(s, static_cast<std::size_t>(policy[s]));
      entries += static_cast<std::size_t>(r.end - r.begin);
    }
  core::reserveHuge(rowStart, n + 1);
  core::reserveHuge(column, entries);
  core::reserveHuge(probability, entries);
  core::reserveHuge(reward, n);
  rowStart.push_back(0);
  for (std::size_t s = 0; s < n; ++s) {
    if (policy[s] >= 0) {
      const auto a = static_cast<std::size_t>(policy[s]);
      const TabularMdp::Row r = model.row(s, a);
      column.insert(column.end(), model.columns(a) + r.begin, model.columns(a) + r.end);
      probability.insert(probability.end(), model.probabilities(a) + r.begin, model.probabilities(a) + r.end);
    }
    rowStart.push_back(static_cast<TabularOffset>(column.size()));
    reward.push_back(policy[s] < 0 ? 0.0 : model.reward(s, static_cast<std::size_t>(policy[s])));
  }
}

}  // namespace mdplab::planning
