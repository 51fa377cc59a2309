// The iterative solve runs Eigen's BiCGSTAB on the policy's rows, copied
// once into one compact matrix that each product streams in order, through
// an operator that Eigen multiplies as it is; its rows are scaled by their
// diagonals (Jacobi preconditioning folded into the operator), which
// matters where a state mostly stays where it is.
#include "mdplab/planning/solvers/policyEvaluation.hpp"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "mdplab/planning/solvers/bellman.hpp"
#include "mdplab/planning/sweepThreads.hpp"

namespace mdplab::planning {
namespace {

// D^-1 (I - discount P) for the policy's rows, D its diagonal.
class ScaledPolicyOperator;

// Thrown out of a product when the caller stops the solve.
struct SolveStopped {};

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

  ScaledPolicyOperator(const PolicyRows& rows, double discount, SweepThreads& threads,
                       const std::function<bool()>& stopNow)
      : rows_(rows), discount_(discount), threads_(&threads), stopNow_(stopNow), inverseDiagonal_(rows.states(), 1.0) {
    for (std::size_t s = 0; s < rows.states(); ++s) {
      double stay = 0.0;
      for (TabularOffset k = rows.rowStart[s]; k < rows.rowStart[s + 1]; ++k)
        if (static_cast<std::size_t>(rows.column[k]) == s) stay += rows.probability[k];
      inverseDiagonal_[s] = 1.0 / (1.0 - discount * stay);
    }
  }

  Eigen::Index rows() const { return static_cast<Eigen::Index>(rows_.states()); }
  Eigen::Index cols() const { return rows(); }

  template <class Rhs>
  Eigen::Product<ScaledPolicyOperator, Rhs, Eigen::AliasFreeProduct> operator*(const Eigen::MatrixBase<Rhs>& x) const {
    return Eigen::Product<ScaledPolicyOperator, Rhs, Eigen::AliasFreeProduct>(*this, x.derived());
  }

  // out = D^-1 (x - discount P x), or with Add out += alpha * that; each
  // entry on its own, so the threads share the states. Throws SolveStopped
  // when stopNow says so: Eigen's solver has no other way out between its
  // products.
  template <bool Add, class Out, class In>
  void multiply(Out& out, const In& x, double alpha = 1.0) const {
    if (stopNow_ && stopNow_()) throw SolveStopped{};
    const double* in = x.data();
    threads_->forEachChunk([&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t s = begin; s < end; ++s) {
        const double sum = rows_.expectedNext(s, in);
        const auto i = static_cast<Eigen::Index>(s);
        if constexpr (Add)
          out[i] += alpha * inverseDiagonal_[s] * (x[i] - discount_ * sum);
        else
          out[i] = inverseDiagonal_[s] * (x[i] - discount_ * sum);
      }
    });
  }

  double inverseDiagonal(std::size_t s) const { return inverseDiagonal_[s]; }

 private:
  const PolicyRows& rows_;
  double discount_;
  SweepThreads* threads_;
  const std::function<bool()>& stopNow_;
  std::vector<double> inverseDiagonal_;
};

}  // namespace
}  // namespace mdplab::planning

namespace Eigen::internal {
template <class Rhs>
struct generic_product_impl<mdplab::planning::ScaledPolicyOperator, Rhs, SparseShape, DenseShape, GemvProduct>
    : generic_product_impl_base<mdplab::planning::ScaledPolicyOperator, Rhs,
                                generic_product_impl<mdplab::planning::ScaledPolicyOperator, Rhs>> {
  // A product assigned is written at once, not zeroed and added to.
  template <class Dest>
  static void evalTo(Dest& dst, const mdplab::planning::ScaledPolicyOperator& lhs, const Rhs& rhs) {
    lhs.template multiply<false>(dst, rhs);
  }
  template <class Dest>
  static void scaleAndAddTo(Dest& dst, const mdplab::planning::ScaledPolicyOperator& lhs, const Rhs& rhs,
                            const double& alpha) {
    lhs.template multiply<true>(dst, rhs, alpha);
  }
};
}  // namespace Eigen::internal

namespace mdplab::planning {
namespace {

// max |r + discount P v - v| over the policy's rows.
double residualOf(const PolicyRows& rows, double discount, const std::vector<double>& v, SweepThreads& threads) {
  std::vector<double> chunkResiduals(threads.chunks(), 0.0);
  threads.forEachChunk([&](std::size_t chunk, std::size_t begin, std::size_t end) {
    double residual = 0.0;
    for (std::size_t s = begin; s < end; ++s)
      residual = std::max(residual, std::fabs(rows.backup(s, discount, v.data()) - v[s]));
    chunkResiduals[chunk] = residual;
  });
  double residual = 0.0;
  for (double r : chunkResiduals) residual = std::max(residual, r);
  return residual;
}

// Factorises I - discount P and solves.
void solveExactly(const PolicyRows& rows, double discount, std::vector<double>& values) {
  const auto n = static_cast<Eigen::Index>(rows.states());
  std::vector<Eigen::Triplet<double>> entries;
  for (std::size_t s = 0; s < rows.states(); ++s) {
    const auto i = static_cast<int>(s);
    entries.emplace_back(i, i, 1.0);
    for (TabularOffset k = rows.rowStart[s]; k < rows.rowStart[s + 1]; ++k)
      entries.emplace_back(i, rows.column[k], -discount * rows.probability[k]);
  }
  Eigen::SparseMatrix<double> matrix(n, n);
  matrix.setFromTriplets(entries.begin(), entries.end());  // sums repeated next states
  Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
  lu.compute(matrix);
  if (lu.info() != Eigen::Success) throw std::runtime_error("policy evaluation: the factorisation failed");
  const Eigen::VectorXd solution = lu.solve(Eigen::Map<const Eigen::VectorXd>(rows.reward.data(), n));
  values.assign(solution.data(), solution.data() + n);
}

}  // namespace

Evaluation evaluatePolicy(const TabularMdp& model, const std::vector<std::int32_t>& policy, double discount,
                          std::vector<double>& values, const EvaluationSettings& settings) {
  PolicyRows rows;
  return evaluatePolicy(model, policy, discount, values, settings, rows);
}

Evaluation evaluatePolicy(const TabularMdp& model, const std::vector<std::int32_t>& policy, double discount,
                          std::vector<double>& values, const EvaluationSettings& settings, PolicyRows& rows) {
  checkDiscount("policy evaluation", discount);
  const std::size_t n = model.states();
  if (policy.size() != n) throw std::invalid_argument("policy evaluation: the policy needs one action per state");
  values.resize(n, 0.0);
  rows.follow(model, policy);
  Evaluation result;
  if (n <= settings.exactUpTo) {
    SweepThreads one(1, n);
    solveExactly(rows, discount, values);
    result.exact = true;
    result.products = 1;
    result.residual = residualOf(rows, discount, values, one);
    return result;
  }

  double largestReward = 0.0;
  for (double r : rows.reward) largestReward = std::max(largestReward, std::fabs(r));
  const double target = settings.residual * largestReward / (1.0 - discount);

  SweepThreads threads(settings.threads, n);
  const ScaledPolicyOperator matrix(rows, discount, threads, settings.stopNow);
  Eigen::VectorXd scaledRewards(static_cast<Eigen::Index>(n));
  for (std::size_t s = 0; s < n; ++s)
    scaledRewards[static_cast<Eigen::Index>(s)] = matrix.inverseDiagonal(s) * rows.reward[s];
  Eigen::BiCGSTAB<ScaledPolicyOperator, Eigen::IdentityPreconditioner> solver;
  solver.setMaxIterations(static_cast<Eigen::Index>(settings.iterations));
  solver.compute(matrix);
  // Eigen stops on the 2-norm of the scaled residual; asked for an average
  // entry below a quarter of the target (few entries then stand above the
  // target itself), then checked entry by entry, and asked again from where
  // it stands, more strictly, while some entry is above it.
  const double norm = scaledRewards.norm();
  double tolerance = norm > 0 ? 0.25 * target * std::sqrt(static_cast<double>(n)) / norm : 0.0;
  // Solved in place: the values are the first guess and the answer.
  Eigen::Map<Eigen::VectorXd> solution(values.data(), static_cast<Eigen::Index>(n));
  for (int round = 0; round < 4; ++round) {
    solver.setTolerance(std::max(tolerance, 1e-16));
    try {
      solution = solver.solveWithGuess(scaledRewards, solution);
    } catch (const SolveStopped&) {
      result.stopped = true;  // the values where the solver stood
      result.residual = residualOf(rows, discount, values, threads);
      return result;
    }
    // BiCGSTAB: a product for the first residual, two per iteration; one more to check.
    result.products += 2 * solver.iterations() + 2;
    result.residual = residualOf(rows, discount, values, threads);
    if (result.residual <= target || solver.info() == Eigen::NoConvergence) break;
    tolerance *= 0.1 * target / result.residual;
  }
  return result;
}

}  // namespace mdplab::planning
