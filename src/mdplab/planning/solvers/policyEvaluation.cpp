// The iterative solve runs Eigen's BiCGSTAB on the policy's rows where they
// lie in the model, through an operator that Eigen multiplies without a
// copy of the matrix; its rows are scaled by their diagonals (Jacobi
// preconditioning folded into the operator), which matters where a state
// mostly stays where it is.
#include "mdplab/planning/solvers/policyEvaluation.hpp"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "mdplab/planning/solvers/bellman.hpp"

namespace mdplab::planning {
namespace {

// D^-1 (I - discount P) for the policy's rows, D its diagonal.
class ScaledPolicyOperator;

}  // namespace
}  // namespace mdplab::planning

namespace Eigen::internal {
template <>
struct traits<mdplab::planning::ScaledPolicyOperator> : traits<SparseMatrix<double>> {};
}  // namespace Eigen::internal

namespace mdplab::planning {
namespace {

class ScaledPolicyOperator : public Eigen::EigenBase<ScaledPolicyOperator> {
 public:
  using Scalar = double;
  using RealScalar = double;
  using StorageIndex = int;
  enum { ColsAtCompileTime = Eigen::Dynamic, MaxColsAtCompileTime = Eigen::Dynamic, IsRowMajor = false };

  ScaledPolicyOperator(const TabularMdp& model, const std::vector<std::int32_t>& policy, double discount)
      : model_(model), policy_(policy), discount_(discount), inverseDiagonal_(model.states(), 1.0) {
    for (std::size_t s = 0; s < model.states(); ++s) {
      if (policy[s] < 0) continue;
      const auto a = static_cast<std::size_t>(policy[s]);
      const TabularMdp::Row r = model.row(s, a);
      double stay = 0.0;
      for (TabularOffset k = r.begin; k < r.end; ++k)
        if (static_cast<std::size_t>(model.columns(a)[k]) == s) stay += model.probabilities(a)[k];
      inverseDiagonal_[s] = 1.0 / (1.0 - discount * stay);
    }
  }

  Eigen::Index rows() const { return static_cast<Eigen::Index>(model_.states()); }
  Eigen::Index cols() const { return rows(); }

  template <class Rhs>
  Eigen::Product<ScaledPolicyOperator, Rhs, Eigen::AliasFreeProduct> operator*(const Eigen::MatrixBase<Rhs>& x) const {
    return Eigen::Product<ScaledPolicyOperator, Rhs, Eigen::AliasFreeProduct>(*this, x.derived());
  }

  // out += alpha * D^-1 (x - discount P x).
  template <class Out, class In>
  void multiplyAdd(Out& out, const In& x, double alpha) const {
    for (std::size_t s = 0; s < model_.states(); ++s) {
      double y = x[static_cast<Eigen::Index>(s)];
      if (policy_[s] >= 0) {
        const auto a = static_cast<std::size_t>(policy_[s]);
        const TabularMdp::Row r = model_.row(s, a);
        const TabularIndex* column = model_.columns(a);
        const double* p = model_.probabilities(a);
        double sum = 0.0;
        for (TabularOffset k = r.begin; k < r.end; ++k) sum += p[k] * x[column[k]];
        y -= discount_ * sum;
      }
      out[static_cast<Eigen::Index>(s)] += alpha * inverseDiagonal_[s] * y;
    }
  }

  double inverseDiagonal(std::size_t s) const { return inverseDiagonal_[s]; }

 private:
  const TabularMdp& model_;
  const std::vector<std::int32_t>& policy_;
  double discount_;
  std::vector<double> inverseDiagonal_;
};

}  // namespace
}  // namespace mdplab::planning

namespace Eigen::internal {
template <class Rhs>
struct generic_product_impl<mdplab::planning::ScaledPolicyOperator, Rhs, SparseShape, DenseShape, GemvProduct>
    : generic_product_impl_base<mdplab::planning::ScaledPolicyOperator, Rhs,
                                generic_product_impl<mdplab::planning::ScaledPolicyOperator, Rhs>> {
  template <class Dest>
  static void scaleAndAddTo(Dest& dst, const mdplab::planning::ScaledPolicyOperator& lhs, const Rhs& rhs,
                            const double& alpha) {
    lhs.multiplyAdd(dst, rhs, alpha);
  }
};
}  // namespace Eigen::internal

namespace mdplab::planning {
namespace {

double policyReward(const TabularMdp& model, const std::vector<std::int32_t>& policy, std::size_t s) {
  return policy[s] < 0 ? 0.0 : model.reward(s, static_cast<std::size_t>(policy[s]));
}

// Factorises I - discount P and solves.
void solveExactly(const TabularMdp& model, const std::vector<std::int32_t>& policy, double discount,
                  std::vector<double>& values) {
  const auto n = static_cast<Eigen::Index>(model.states());
  std::vector<Eigen::Triplet<double>> entries;
  Eigen::VectorXd rewards(n);
  for (std::size_t s = 0; s < model.states(); ++s) {
    const auto i = static_cast<int>(s);
    entries.emplace_back(i, i, 1.0);
    rewards[i] = policyReward(model, policy, s);
    if (policy[s] < 0) continue;
    const auto a = static_cast<std::size_t>(policy[s]);
    const TabularMdp::Row r = model.row(s, a);
    for (TabularOffset k = r.begin; k < r.end; ++k)
      entries.emplace_back(i, model.columns(a)[k], -discount * model.probabilities(a)[k]);
  }
  Eigen::SparseMatrix<double> matrix(n, n);
  matrix.setFromTriplets(entries.begin(), entries.end());  // sums repeated next states
  Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
  lu.compute(matrix);
  if (lu.info() != Eigen::Success) throw std::runtime_error("policy evaluation: the factorisation failed");
  const Eigen::VectorXd solution = lu.solve(rewards);
  values.assign(solution.data(), solution.data() + n);
}

}  // namespace

Evaluation evaluatePolicy(const TabularMdp& model, const std::vector<std::int32_t>& policy, double discount,
                          std::vector<double>& values, const EvaluationSettings& settings) {
  checkDiscount("policy evaluation", discount);
  const std::size_t n = model.states();
  if (policy.size() != n) throw std::invalid_argument("policy evaluation: the policy needs one action per state");
  values.resize(n, 0.0);
  std::vector<double> scratch(n);
  Evaluation result;
  if (n <= settings.exactUpTo) {
    solveExactly(model, policy, discount, values);
    result.exact = true;
    result.products = 1;
    result.residual = policySweep(model, policy, discount, values, scratch);
    return result;
  }

  double largestReward = 0.0;
  for (std::size_t s = 0; s < n; ++s) largestReward = std::max(largestReward, std::fabs(policyReward(model, policy, s)));
  const double target = settings.residual * largestReward / (1.0 - discount);

  const ScaledPolicyOperator matrix(model, policy, discount);
  Eigen::VectorXd scaledRewards(static_cast<Eigen::Index>(n));
  for (std::size_t s = 0; s < n; ++s)
    scaledRewards[static_cast<Eigen::Index>(s)] = matrix.inverseDiagonal(s) * policyReward(model, policy, s);
  Eigen::BiCGSTAB<ScaledPolicyOperator, Eigen::IdentityPreconditioner> solver;
  solver.setMaxIterations(static_cast<Eigen::Index>(settings.iterations));
  solver.compute(matrix);
  // Eigen stops on the 2-norm of the scaled residual; asked for an average
  // entry below the target, then checked entry by entry, and asked again
  // from where it stands, more strictly, while some entry is above it.
  const double norm = scaledRewards.norm();
  double tolerance = norm > 0 ? target * std::sqrt(static_cast<double>(n)) / norm : 0.0;
  Eigen::Map<Eigen::VectorXd> guess(values.data(), static_cast<Eigen::Index>(n));
  for (int round = 0; round < 4; ++round) {
    solver.setTolerance(std::max(tolerance, 1e-16));
    const Eigen::VectorXd solution = solver.solveWithGuess(scaledRewards, Eigen::VectorXd(guess));
    guess = solution;
    // BiCGSTAB: a product for the first residual, two per iteration; one more to check.
    result.products += 2 * solver.iterations() + 2;
    result.residual = policySweep(model, policy, discount, values, scratch);
    if (result.residual <= target || solver.info() == Eigen::NoConvergence) break;
    tolerance *= 0.1 * target / result.residual;
  }
  return result;
}

}  // namespace mdplab::planning
