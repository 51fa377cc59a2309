#pragma once
// The rows one policy follows, copied out of a tabular model into one
// compact matrix: the solvers that multiply by them many times (policy
// evaluation, the policy sweeps of modified policy iteration) then stream
// them in order, instead of picking each state's row out of its action's
// matrix.
#include <cstdint>
#include <vector>

#include "mdplab/planning/streamAhead.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

struct PolicyRows {
  // State s's row: entries [rowStart[s], rowStart[s + 1]); empty where the
  // policy is -1 (worth 0).
  std::vector<TabularOffset> rowStart;
  std::vector<TabularIndex> column;
  std::vector<double> probability;
  std::vector<double> reward;  // r(s, policy[s]), 0 where the policy is -1

  PolicyRows() = default;
  PolicyRows(const TabularMdp& model, const std::vector<std::int32_t>& policy) { follow(model, policy); }

  // Copies the rows of another policy over these, in the buffers these
  // already hold: solvers that improve a policy many times refill one
  // PolicyRows. Where the states that switched keep their rows' lengths,
  // only their rows are copied, in place.
  void follow(const TabularMdp& model, const std::vector<std::int32_t>& policy);

  std::size_t states() const { return reward.size(); }
  // sum of p * V(next) over state s's row; the rows ahead are fetched, for
  // passes over all the states.
  double expectedNext(std::size_t s, const double* v) const {
    const TabularOffset begin = rowStart[s], end = rowStart[s + 1];
    fetchAhead(probability.data(), begin);
    fetchAhead(column.data(), begin);
    double sum = 0.0;
    for (TabularOffset k = begin; k < end; ++k) sum += probability[k] * v[column[k]];
    return sum;
  }
  // r(s) + discount * (sum of p * V(next)) over state s's row.
  double backup(std::size_t s, double discount, const double* v) const {
    return reward[s] + discount * expectedNext(s, v);
  }

 private:
  TabularOffset copyRow(const TabularMdp& model, std::size_t s, std::size_t a, TabularOffset at);
  bool patch(const TabularMdp& model, const std::vector<std::int32_t>& policy);

  const TabularMdp* model_ = nullptr;
  std::vector<std::int32_t> followed_;  // the policy these rows are
};

}  // namespace mdplab::planning
