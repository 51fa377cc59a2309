#pragma once
// Linear programming on a tabular model: the smallest values (their sum
// minimised) with V(s) >= r(s, a) + discount * sum of p * V(next) for every
// action s offers, terminal states held at 0, solved by GLPK's simplex
// method. The policy is greedy under the program's values (ties to the
// lowest action), and the values returned are that policy's own, evaluated
// as policy iteration does: the simplex method's tolerances leave the
// program's values a little off, the policy it picks exact.
//
// An optional part of the build: without GLPK the call throws.
#include <functional>

#include "mdplab/planning/convergence.hpp"
#include "mdplab/planning/solvers/policyEvaluation.hpp"
#include "mdplab/planning/solvers/solution.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

struct LinearProgrammingSettings {
  EvaluationSettings evaluation = {};
  // Asked every tenth of a second of the simplex method (whose own time
  // limit hands control back that often; the program is then not
  // presolved, a step that does not look at the time) and during the
  // evaluation; true stops there (report.stopped, values of 0 and no policy).
  std::function<bool(const PlanningReport&)> stopAfter{};
};

// Whether this build has the linear programming solver (GLPK).
bool linearProgrammingAvailable();

// report.iterations: simplex iterations; report.residual: max |TV - V| of
// the values returned. The discount must be below 1. Throws
// std::runtime_error without GLPK, or when the solver fails.
Solution linearProgramming(const TabularMdp& model, double discount, const LinearProgrammingSettings& settings = {});

}  // namespace mdplab::planning
