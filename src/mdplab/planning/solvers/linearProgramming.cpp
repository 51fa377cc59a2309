#include "mdplab/planning/solvers/linearProgramming.hpp"

#include <glpk.h>

#include <algorithm>
#include <csetjmp>
#include <functional>
#include <memory>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/core/clock.hpp"
#include "mdplab/planning/solvers/bellman.hpp"

namespace mdplab::planning {

namespace {

using Program = std::unique_ptr<glp_prob, decltype(&glp_delete_prob)>;

// How long the simplex method runs before the caller is asked whether to go on.
constexpr int kSliceMilliseconds = 100;

// One column per state, one row per offered (state, action) pair:
// V(s) - discount * sum of p * V(next) >= r(s, a). Repeated next states are
// added into one coefficient, as GLPK requires.
Program buildProgram(const TabularMdp& model, double discount) {
  Program program(glp_create_prob(), &glp_delete_prob);
  glp_prob* lp = program.get();
  const std::size_t n = model.states();
  glp_set_obj_dir(lp, GLP_MIN);
  glp_add_cols(lp, static_cast<int>(n));
  for (std::size_t s = 0; s < n; ++s) {
    const int column = static_cast<int>(s) + 1;
    glp_set_col_bnds(lp, column, model.isTerminal(s) ? GLP_FX : GLP_FR, 0.0, 0.0);
    glp_set_obj_coef(lp, column, 1.0);
  }
  std::vector<std::pair<int, double>> terms;
  std::vector<int> index;
  std::vector<double> value;
  for (std::size_t s = 0; s < n; ++s)
    for (std::size_t a = 0; a < model.actions(); ++a) {
      if (!model.offers(s, a)) continue;
      terms.assign(1, {static_cast<int>(s) + 1, 1.0});
      model.forEachOutcome(s, a, [&](std::size_t next, double p, double) {
        terms.emplace_back(static_cast<int>(next) + 1, -discount * p);
      });
      std::sort(terms.begin(), terms.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
      index.assign(1, 0);  // GLPK counts from 1
      value.assign(1, 0.0);
      for (std::size_t i = 0; i < terms.size();) {
        const int column = terms[i].first;
        double sum = 0.0;
        for (; i < terms.size() && terms[i].first == column; ++i) sum += terms[i].second;
        if (sum == 0.0) continue;
        index.push_back(column);
        value.push_back(sum);
      }
      const int row = glp_add_rows(lp, 1);
      glp_set_mat_row(lp, row, static_cast<int>(index.size() - 1), index.data(), value.data());
      glp_set_row_bnds(lp, row, GLP_LO, model.reward(s, a), 0.0);
    }
  return program;
}

// GLPK ends the process on an error of its own (a scale factor out of
// range on extreme coefficients) unless its error hook jumps out; its
// environment, every problem with it, is then to be freed.
struct GlpkFailed {};
constexpr int kGlpkFailed = -1;

void jumpOut(void* where) { std::longjmp(*static_cast<std::jmp_buf*>(where), 1); }

// Its messages of such an error, which no option turns off.
int swallow(void*, const char*) { return 1; }

// glp_simplex, or kGlpkFailed; no object with a destructor lives in this
// frame, which the jump returns to.
int guardedSimplex(glp_prob* lp, const glp_smcp* options) {
  std::jmp_buf where;
  glp_error_hook(jumpOut, &where);
  glp_term_hook(swallow, nullptr);
  if (setjmp(where) != 0) return kGlpkFailed;
  const int failure = glp_simplex(lp, options);
  glp_error_hook(nullptr, nullptr);
  glp_term_hook(nullptr, nullptr);
  return failure;
}

// The simplex method, in slices of its own time limit while the caller may
// stop it: false when stopAfter did. Throws GlpkFailed when GLPK met an
// error of its own.
bool simplex(glp_prob* lp, PlanningReport& report, const std::function<bool(const PlanningReport&)>& stopAfter,
             bool presolve) {
  glp_smcp options;
  glp_init_smcp(&options);
  options.msg_lev = GLP_MSG_OFF;
  options.meth = GLP_DUALP;
  options.presolve = presolve ? GLP_ON : GLP_OFF;
  if (stopAfter) options.tm_lim = kSliceMilliseconds;
  for (;;) {
    const int failure = guardedSimplex(lp, &options);
    if (failure == kGlpkFailed) throw GlpkFailed{};
    report.iterations = glp_get_it_cnt(lp);
    if (failure != GLP_ETMLIM || !stopAfter) {
      if (failure != 0 || glp_get_status(lp) != GLP_OPT)
        throw std::runtime_error("linear programming: GLPK found no optimum (glp_simplex returned " +
                                 std::to_string(failure) + ", status " + std::to_string(glp_get_status(lp)) + ")");
      return true;
    }
    if (stopAfter(report)) return false;
  }
}

// The program solved: true, or false when stopAfter stopped it. The
// presolver runs for seconds on a large dense program without a look at
// the time: presolved only where nobody may stop the run. It scales the
// problem, which extreme coefficients (a discount of 1e-300 beside rewards
// of 1e100) can make GLPK fail on: then once more, unscaled.
bool solveProgram(Program& program, const TabularMdp& model, double discount, PlanningReport& report,
                  const std::function<bool(const PlanningReport&)>& stopAfter) {
  bool presolve = !stopAfter;
  for (;;) {
    try {
      return simplex(program.get(), report, stopAfter, presolve);
    } catch (const GlpkFailed&) {
      (void)program.release();  // freed with GLPK's environment
      glp_free_env();
      glp_term_out(GLP_OFF);
      if (!presolve) throw std::runtime_error("linear programming: GLPK failed on the model's numbers");
      program = buildProgram(model, discount);
      presolve = false;
    }
  }
}

}  // namespace

bool linearProgrammingAvailable() { return true; }

Solution linearProgramming(const TabularMdp& model, double discount, const LinearProgrammingSettings& settings) {
  checkDiscount("linear programming", discount);
  const double started = core::secondsNow();
  glp_term_out(GLP_OFF);
  Program program = buildProgram(model, discount);
  Solution solution;
  PlanningReport& report = solution.report;
  if (!solveProgram(program, model, discount, report, settings.stopAfter)) {
    report.stopped = true;
    solution.values.assign(model.states(), 0.0);
    solution.policy.assign(model.states(), -1);
    report.seconds = core::secondsNow() - started;
    return solution;
  }
  solution.values.resize(model.states());
  for (std::size_t s = 0; s < model.states(); ++s)
    solution.values[s] = glp_get_col_prim(program.get(), static_cast<int>(s) + 1);
  program.reset();

  solution.policy = greedyPolicy(model, discount, solution.values);
  EvaluationSettings evaluationSettings = settings.evaluation;
  if (settings.stopAfter) evaluationSettings.stopNow = [&] { return settings.stopAfter(report); };
  const Evaluation evaluation = evaluatePolicy(model, solution.policy, discount, solution.values, evaluationSettings);
  report.sweeps = 1 + evaluation.products;
  report.residual = bellmanResidual(model, discount, solution.values);
  report.measure = Residual::bellman;
  report.converged = !evaluation.stopped;
  report.stopped = evaluation.stopped;
  report.seconds = core::secondsNow() - started;
  return solution;
}

}  // namespace mdplab::planning
