#pragma once
// The values of a fixed policy: the solution of (I - discount P) V = R over
// the policy's rows. Small models are solved exactly (a sparse LU
// factorisation); larger ones iteratively, to a stated residual, since a
// factorisation fills in on the scattered transitions of a large model.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "mdplab/planning/solvers/policyRows.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

struct EvaluationSettings {
  // Models of at most this many states are factorised and solved exactly
  // (the factors of scattered transitions fill in: a few hundred states
  // already factorise slower than they solve iteratively).
  std::size_t exactUpTo = 300;
  // Larger ones are solved until max |R + discount P V - V| is at most this
  // times the bound on the values, max |R| / (1 - discount): a few times the
  // rounding error of the product itself.
  double residual = 1e-14;
  // The most iterations of the iterative solver, per solve.
  long long iterations = 100000;
  // The threads sharing the iterative solver's products with the policy's
  // rows (sweepThreads.hpp): the same bits for any count.
  int threads = 1;
  // Asked before every product of the iterative solve (a pass over the
  // policy's rows); true abandons it, the values where it stood
  // (Evaluation::stopped). The exact solve is not asked: it is bounded by
  // exactUpTo, a factorisation of at most that many states.
  std::function<bool()> stopNow{};
};

struct Evaluation {
  double residual = 0.0;      // max |R + discount P V - V| reached
  long long products = 0;     // products with the policy's rows
  bool exact = false;         // factorised
  bool stopped = false;       // abandoned because stopNow said so
};

// The policy's values into `values` (read as the first guess of an
// iterative solve; sized by the call). States whose policy is -1 are worth
// 0. The discount must be below 1.
Evaluation evaluatePolicy(const TabularMdp& model, const std::vector<std::int32_t>& policy, double discount,
                          std::vector<double>& values, const EvaluationSettings& settings = {});
// The same, copying the policy's rows into `rows`: a solver evaluating one
// policy after another passes the same rows each time, whose buffers are
// then reused.
Evaluation evaluatePolicy(const TabularMdp& model, const std::vector<std::int32_t>& policy, double discount,
                          std::vector<double>& values, const EvaluationSettings& settings, PolicyRows& rows);

}  // namespace mdplab::planning
