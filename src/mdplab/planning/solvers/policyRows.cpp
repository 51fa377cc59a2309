/*
 * Keeps a PolicyRows in step with a model and a policy. follow first tries patch, which rewrites
 * in place only the rows of states whose action changed. When the model object, the state count or
 * any changed row's length differs, follow rebuilds the whole compact matrix instead. Both paths
 * write rows through copyRow, and model_ and followed_ record what the buffers now hold, for the
 * next comparison.
 */
#include "mdplab/planning/solvers/policyRows.hpp"

#include "mdplab/core/hugePages.hpp"

namespace mdplab::planning {

// Rows are a few entries long: copied entry by entry, since a call to copy
// each would cost more than the copy. Returns the entries copied.
TabularOffset PolicyRows::copyRow(const TabularMdp& model, std::size_t s, std::size_t a, TabularOffset at) {
  TabularIndex* toColumn = column.data() + at;
  double* toProbability = probability.data() + at;
  model.forEachOutcome(s, a, [&](std::size_t next, double p, double) {
    *toColumn++ = static_cast<TabularIndex>(next);
    *toProbability++ = p;
  });
  // The count of entries written is the distance the column pointer moved from `at`.
  return toColumn - (column.data() + at);
}

// Checks every length before writing anything, so a false return leaves the rows untouched for
// follow to rebuild. For example, a state switching from a 3-outcome action to a 2-outcome one
// fails here.
bool PolicyRows::patch(const TabularMdp& model, const std::vector<std::int32_t>& policy) {
  const std::size_t n = states();
  for (std::size_t s = 0; s < n; ++s) {
    if (policy[s] == followed_[s]) continue;
    TabularOffset length = 0;
    // A switch to -1 counts as length 0, so it only patches over a row that was already empty.
    if (policy[s] >= 0) length = static_cast<TabularOffset>(model.outcomeCount(s, static_cast<std::size_t>(policy[s])));
    if (length != rowStart[s + 1] - rowStart[s]) return false;
  }
  for (std::size_t s = 0; s < n; ++s) {
    if (policy[s] == followed_[s]) continue;
    followed_[s] = policy[s];
    if (policy[s] < 0) {
      reward[s] = 0.0;
      continue;
    }
    const auto a = static_cast<std::size_t>(policy[s]);
    copyRow(model, s, a, rowStart[s]);
    reward[s] = model.reward(s, a);
  }
  return true;
}

void PolicyRows::follow(const TabularMdp& model, const std::vector<std::int32_t>& policy) {
  const std::size_t n = model.states();
  // The model is compared by address, so an equal but distinct model is rebuilt.
  if (model_ == &model && followed_.size() == n && patch(model, policy)) return;
  std::size_t entries = 0;
  for (std::size_t s = 0; s < n; ++s)
    if (policy[s] >= 0) entries += model.outcomeCount(s, static_cast<std::size_t>(policy[s]));
  // Buffers are only reserved anew when they must grow; a smaller policy reuses the larger
  // capacity.
  if (column.capacity() < entries) {
    core::reserveHuge(column, entries);
    core::reserveHuge(probability, entries);
  }
  if (reward.capacity() < n) {
    core::reserveHuge(rowStart, n + 1);
    core::reserveHuge(reward, n);
  }
  rowStart.resize(n + 1);
  reward.resize(n);
  column.resize(entries);
  probability.resize(entries);
  TabularOffset at = 0;
  for (std::size_t s = 0; s < n; ++s) {
    rowStart[s] = at;
    if (policy[s] < 0) {
      reward[s] = 0.0;
      continue;
    }
    const auto a = static_cast<std::size_t>(policy[s]);
    at += copyRow(model, s, a, at);
    reward[s] = model.reward(s, a);
  }
  // Closes the last row, so row s always spans rowStart[s] to rowStart[s + 1].
  rowStart[n] = at;
  model_ = &model;
  followed_ = policy;
}

}  // namespace mdplab::planning
