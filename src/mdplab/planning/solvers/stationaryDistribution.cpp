#include "mdplab/planning/solvers/stationaryDistribution.hpp"

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace mdplab::planning {

namespace {

constexpr std::size_t kUnreached = static_cast<std::size_t>(-1);

// Calls f(next, probability) for each entry of the chain's row of s.
template <class F>
void forEachStep(const TabularMdp& model, const std::vector<std::int32_t>& policy, std::size_t s, F&& f) {
  if (policy[s] < 0) {
    f(s, 1.0);  // a terminal state keeps the chain
    return;
  }
  model.forEachOutcome(s, static_cast<std::size_t>(policy[s]), [&](std::size_t next, double p, double) {
    if (p != 0.0) f(next, p);
    return true;
  });
}

}  // namespace

std::vector<double> stationaryDistribution(const TabularMdp& model, const std::vector<std::int32_t>& policy) {
  const std::size_t states = model.states();
  if (policy.size() != states)
    throw std::invalid_argument("policy: " + std::to_string(policy.size()) + " actions for " + std::to_string(states) +
                                " states");
  // The states the start reaches, numbered in the order they are found.
  std::vector<std::size_t> place(states, kUnreached);
  std::vector<std::size_t> reached{model.start()};
  place[model.start()] = 0;
  for (std::size_t i = 0; i < reached.size(); ++i)
    forEachStep(model, policy, reached[i], [&](std::size_t next, double) {
      if (place[next] != kUnreached) return;
      place[next] = reached.size();
      reached.push_back(next);
    });
  // (I - P)^T over the reached states, its last equation replaced by the
  // sum of the probabilities: nonsingular exactly when one class is closed.
  const auto n = static_cast<Eigen::Index>(reached.size());
  std::vector<Eigen::Triplet<double>> entries;
  for (std::size_t i = 0; i < reached.size(); ++i) {
    const auto column = static_cast<Eigen::Index>(i);
    if (column != n - 1) entries.emplace_back(column, column, 1.0);
    forEachStep(model, policy, reached[i], [&](std::size_t next, double p) {
      const auto row = static_cast<Eigen::Index>(place[next]);
      if (row != n - 1) entries.emplace_back(row, column, -p);
    });
    entries.emplace_back(n - 1, column, 1.0);
  }
  Eigen::SparseMatrix<double> system(n, n);
  system.setFromTriplets(entries.begin(), entries.end());
  system.makeCompressed();
  Eigen::SparseLU<Eigen::SparseMatrix<double>> lu;
  lu.compute(system);
  if (lu.info() != Eigen::Success)
    throw std::invalid_argument(
        "stationary distribution: the policy's chain from the start state has more than one closed class, so where "
        "it settles depends on chance");
  Eigen::VectorXd sum = Eigen::VectorXd::Zero(n);
  sum(n - 1) = 1.0;
  const Eigen::VectorXd pi = lu.solve(sum);
  std::vector<double> result(states, 0.0);
  for (std::size_t i = 0; i < reached.size(); ++i) {
    const double p = pi(static_cast<Eigen::Index>(i));
    result[reached[i]] = p > 0.0 ? p : 0.0;  // transient states: 0 up to rounding
  }
  return result;
}

}  // namespace mdplab::planning
