/*
 * Checks the tabular solvers on small random models whose optimum `bruteForce` finds by trying
 * every deterministic policy, then checks what the solvers report about themselves. Each model is
 * built dense by `randomModel` and turned into a `TabularMdp` with `tabular()`, so the brute force
 * and the solvers read the same numbers. Further tests cover the following: iterative against
 * factorised policy evaluation, a stop asked from a callback, sweep counts under the different
 * stopping rules, finite-horizon backward induction traced by hand, reuse of `PolicyRows` between
 * policies, and the `invalid_argument` messages for settings that are refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/planning/solvers/bellman.hpp"
#include "mdplab/planning/solvers/finiteHorizon.hpp"
#include "mdplab/planning/solvers/linearProgramming.hpp"
#include "mdplab/planning/solvers/modifiedPolicyIteration.hpp"
#include "mdplab/planning/solvers/policyIteration.hpp"
#include "mdplab/planning/solvers/policyRows.hpp"
#include "mdplab/planning/solvers/prioritizedSweeping.hpp"
#include "mdplab/planning/solvers/valueIteration.hpp"
#include "smallModels.hpp"

namespace planning = mdplab::planning;
using planning::Solution;
using planning::TabularMdp;

namespace {

using Solver = std::function<Solution(const TabularMdp&, double)>;

// Every solver, each run to a residual that puts its values within 1e-9 of
// the optimum at the discounts below.
const std::vector<std::pair<std::string, Solver>>& solvers() {
  // Built once, on the first call. Each entry takes the model and the discount, and the designated
  // initialisers leave every option not named at its default. The entry with `.exactUpTo = 0` is
  // the evaluation that the 700-state test below treats as iterative.
  static const std::vector<std::pair<std::string, Solver>> all = {
      {"value iteration",
       [](const TabularMdp& m, double d) { return planning::valueIteration(m, d, {.sweeps = 100000, .tolerance = 1e-13}); }},
      {"value iteration, span rule",
       [](const TabularMdp& m, double d) {
         return planning::valueIteration(m, d, {.sweeps = 100000, .tolerance = 1e-13, .stopping = planning::Stopping::span});
       }},
      {"Gauss-Seidel", [](const TabularMdp& m, double d) {
         return planning::gaussSeidelValueIteration(m, d, {.sweeps = 100000, .tolerance = 1e-13});
       }},
      {"policy iteration", [](const TabularMdp& m, double d) { return planning::policyIteration(m, d); }},
      {"policy iteration, iterative evaluation",
       [](const TabularMdp& m, double d) { return planning::policyIteration(m, d, {.evaluation = {.exactUpTo = 0}}); }},
      {"modified policy iteration",
       [](const TabularMdp& m, double d) { return planning::modifiedPolicyIteration(m, d, {.tolerance = 1e-13, .evaluationSweeps = 5}); }},
      {"linear programming", [](const TabularMdp& m, double d) { return planning::linearProgramming(m, d); }},
  };
  return all;
}

// The dense model is kept beside the name because `bruteForce` and `offers` work on the dense
// arrays, not on the tabular form.
struct ModelCase {
  std::string name;
  DenseModel model;
};

// The arguments are states, actions, seed, successors, terminalEvery and unoffered. With
// terminalEvery 0 no state is terminal, state 0 included. With 7 states and terminalEvery 3,
// states 0, 3 and 6 offer nothing. In "one successor each", every offered pair moves to a single
// next state, and states 0 and 4 are terminal.
std::vector<ModelCase> models() {
  return {
      {"every action offered", randomModel(6, 3, 11)},
      {"unoffered actions", randomModel(7, 3, 12, 2, 0, 0.4)},
      {"terminal states and unoffered actions", randomModel(7, 2, 13, 3, 3, 0.3)},
      {"one successor each", randomModel(6, 2, 14, 1, 4)},
  };
}

// Values must agree to 1e-9, but policies must agree exactly. The brute-force policy keeps the
// lowest action on ties, so a solver choosing differently between equal Q-values would fail here.
TEST(TabularSolvers, FindTheOptimumOfEveryPolicyTriedInTurn) {
  for (const ModelCase& c : models()) {
    const TabularMdp model = c.model.tabular();
    for (double discount : {0.9, 0.99}) {
      const Optimum best = bruteForce(c.model, discount);
      for (const auto& [name, solve] : solvers()) {
        // Linear programming is skipped, not failed, when `linearProgrammingAvailable()` says no
        // solver backend is there.
        if (name == "linear programming" && !planning::linearProgrammingAvailable()) continue;
        // Names the model, the discount and the solver in every failure. `to_string(0.9)` prints
        // as "0.900000".
        SCOPED_TRACE(c.name + ", discount " + std::to_string(discount) + ", " + name);
        const Solution solution = solve(model, discount);
        EXPECT_TRUE(solution.report.converged);
        for (std::size_t s = 0; s < model.states(); ++s) {
          EXPECT_NEAR(solution.values[s], best.values[s], 1e-9) << "state " << s;
          EXPECT_EQ(solution.policy[s], best.policy[s]) << "state " << s;
        }
      }
    }
  }
}

// With terminalEvery 50, the 14 states 0, 50, …, 650 offer nothing. Setting `exactUpTo` to the
// state count takes the factorised evaluation, and 0 takes the iterative one. `ASSERT_NEAR` stops
// at the first state that differs instead of reporting hundreds.
TEST(TabularSolvers, IterativeEvaluationMatchesTheFactorisedOneOnThousandsOfStates) {
  const DenseModel dense = randomModel(700, 3, 21, 6, 50, 0.2);
  const TabularMdp model = dense.tabular();
  for (double discount : {0.9, 0.99}) {
    SCOPED_TRACE(discount);
    const Solution exact = planning::policyIteration(model, discount, {.evaluation = {.exactUpTo = model.states()}});
    const Solution iterative = planning::policyIteration(model, discount, {.evaluation = {.exactUpTo = 0}});
    EXPECT_EQ(iterative.policy, exact.policy);
    for (std::size_t s = 0; s < model.states(); ++s) ASSERT_NEAR(iterative.values[s], exact.values[s], 1e-9) << s;
    EXPECT_LT(iterative.report.residual, 1e-9);
  }
}

// Asked within an iterative evaluation, before its first round ends, a
// stop ends policy iteration there: no round counted, the values where the
// solve stood, and their own residual.
TEST(TabularSolvers, PolicyIterationStopsWithinAnIterativeEvaluation) {
  // The same seed and arguments as the test above, so the same 700-state model.
  const TabularMdp model = randomModel(700, 3, 21, 6, 50, 0.2).tabular();
  int asked = 0;
  const Solution stopped = planning::policyIteration(
      model, 0.99, {.evaluation = {.exactUpTo = 0}, .stopAfter = [&](const planning::PlanningReport&) {
                      return ++asked == 3;
                    }});
  // Exactly 3 calls shows that the callback is not asked again once it has returned true.
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(stopped.report.stopped);
  EXPECT_FALSE(stopped.report.converged);
  EXPECT_EQ(stopped.report.iterations, 0);
  // Compared with `EXPECT_EQ`, not `NEAR`, so the reported residual must be the Bellman residual
  // of exactly the values returned.
  EXPECT_EQ(stopped.report.residual, planning::bellmanResidual(model, 0.99, stopped.values));
}

// 300 states with 8 successor draws per pair, and no terminal states or unoffered actions. Plain
// value iteration under the change rule is the baseline, and exact policy iteration gives the
// reference values.
TEST(TabularSolvers, GaussSeidelAndTheSpanRuleNeedFewerSweepsForTheSameTolerance) {
  const DenseModel dense = randomModel(300, 4, 5, 8);
  const TabularMdp model = dense.tabular();
  const double discount = 0.99, tolerance = 1e-8;
  const Solution jacobi = planning::valueIteration(
      model, discount, {.sweeps = 100000, .tolerance = tolerance, .stopping = planning::Stopping::change});
  const Solution seidel = planning::gaussSeidelValueIteration(model, discount, {.sweeps = 100000, .tolerance = tolerance});
  const Solution span = planning::valueIteration(
      model, discount, {.sweeps = 100000, .tolerance = tolerance, .stopping = planning::Stopping::span});
  const Solution exact = planning::policyIteration(model, discount);
  EXPECT_LT(seidel.report.iterations, jacobi.report.iterations);
  EXPECT_LT(span.report.iterations, jacobi.report.iterations / 10);
  // Each within its guarantee: discount / (1 - discount) times the last
  // change (half the span).
  const double bound = discount / (1 - discount) * tolerance;
  for (std::size_t s = 0; s < model.states(); ++s) {
    EXPECT_NEAR(jacobi.values[s], exact.values[s], bound) << s;
    EXPECT_NEAR(span.values[s], exact.values[s], bound / 2) << s;
  }
}

// Seven sweeps with the default tolerance, which the test expects not to be met by then.
TEST(TabularSolvers, BatchValueIterationStopsAtTheSweepItIsAsked) {
  const TabularMdp model = randomModel(20, 2, 8, 3, 5, 0.2).tabular();
  const Solution few = planning::valueIteration(model, 0.9, {.sweeps = 7});
  EXPECT_EQ(few.report.iterations, 7);
  EXPECT_FALSE(few.report.converged);
  // Seven sweeps by hand: v <- max over actions of r + discount P v.
  std::vector<double> v(model.states(), 0.0), next(model.states());
  for (int k = 0; k < 7; ++k) {
    for (std::size_t s = 0; s < model.states(); ++s) next[s] = model.backup(s, 0.9, v.data());
    v.swap(next);
  }
  EXPECT_EQ(few.values, v);
}

// Every solver says what its residual measures and counts its backups
// (values written as the max over a state's actions); prioritized
// sweeping's and policy iteration's residual is the Bellman residual of the
// values returned.
TEST(TabularSolvers, ReportWhatTheirResidualMeasuresAndCountTheirWork) {
  using planning::Residual;
  // `n` is 64-bit so that iterations × states is computed without `int` overflow.
  const TabularMdp model = randomModel(20, 2, 8, 3, 5, 0.2).tabular();
  const std::uint64_t n = model.states();
  struct Case {
    std::string name;
    std::function<Solution()> solve;
    Residual measure;
    std::function<std::uint64_t(const planning::PlanningReport&)> backups;
  };
  // `perSweep` is one backup per state per iteration: 9 sweeps over 20 states give 180. For cyclic
  // and prioritized sweeping, `perTurn` makes each counted iteration a single state's backup.
  auto perSweep = [n](const planning::PlanningReport& r) { return static_cast<std::uint64_t>(r.iterations) * n; };
  auto perTurn = [](const planning::PlanningReport& r) { return static_cast<std::uint64_t>(r.iterations); };
  // Each case pairs a solver run with the residual kind it must report and the rule for its backup
  // count. Policy iteration counts a full sweep per iteration and reports the Bellman residual.
  const std::vector<Case> cases = {
      {"batch", [&] { return planning::valueIteration(model, 0.9, {.sweeps = 9}); }, Residual::sweepChange, perSweep},
      {"span rule",
       [&] { return planning::valueIteration(model, 0.9, {.sweeps = 9, .stopping = planning::Stopping::span}); },
       Residual::span, perSweep},
      {"Gauss-Seidel", [&] { return planning::gaussSeidelValueIteration(model, 0.9, {.sweeps = 9}); },
       Residual::sweepChange, perSweep},
      {"cyclic", [&] { return planning::cyclicValueIteration(model, 0.9, 47); }, Residual::sweepChange, perTurn},
      {"prioritized", [&] { return planning::prioritizedSweeping(model, 0.9, 47); }, Residual::bellman, perTurn},
      {"policy iteration", [&] { return planning::policyIteration(model, 0.9); }, Residual::bellman, perSweep},
      {"modified policy iteration",
       [&] { return planning::modifiedPolicyIteration(model, 0.9, {.tolerance = 1e-6, .evaluationSweeps = 3}); },
       Residual::span, perSweep},
      {"modified policy iteration, change rule",
       [&] {
         return planning::modifiedPolicyIteration(
             model, 0.9, {.tolerance = 1e-6, .evaluationSweeps = 3, .stopping = planning::Stopping::change});
       },
       Residual::sweepChange, perSweep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Solution solution = c.solve();
    const planning::PlanningReport& report = solution.report;
    EXPECT_EQ(report.measure, c.measure);
    EXPECT_EQ(report.backups, c.backups(report));
    EXPECT_GT(report.iterations, 0);
    EXPECT_GE(report.seconds, 0.0);
    EXPECT_FALSE(report.stopped);
    // For the Bellman measure, the residual is recomputed here as max over states of |backup −
    // value|, independent of the solver.
    if (c.measure == Residual::bellman) {
      double residual = 0.0;
      for (std::size_t s = 0; s < model.states(); ++s)
        residual = std::max(residual, std::fabs(model.backup(s, 0.9, solution.values.data()) - solution.values[s]));
      EXPECT_NEAR(report.residual, residual, 1e-12);
    }
  }
  // 47 single-state backups over 20 states make 47 / 20 = 2 whole sweeps; the 7 left over do not
  // count.
  EXPECT_EQ(planning::cyclicValueIteration(model, 0.9, 47).report.sweeps, 47 / static_cast<long long>(n));
}

TEST(TabularSolvers, FiniteHorizonBackwardInductionByHand) {
  // Two states; action 0 stays and pays 1, action 1 moves to the other
  // state and pays 0 from state 0, 3 from state 1. State 1 offers only action 1.
  DenseModel m{2, 2, std::vector<double>(8, 0.0), {1.0, 0.0, 0.0, 3.0}};
  m.at(0, 0, 0) = 1.0;
  m.at(1, 0, 1) = 1.0;
  m.at(1, 1, 0) = 1.0;
  // Horizon 3, discount 0.5.
  const planning::FiniteHorizonSolution solution = planning::finiteHorizon(m.tabular(), 3, 0.5);
  // t = 2: V = (1, 3), policy (0, 1); t = 1: state 0 max(1 + 0.5, 0 + 1.5) = 1.5 (ties: 0),
  // state 1: 3 + 0.5 = 3.5; t = 0: state 0 max(1 + 0.75, 0 + 1.75) = 1.75, state 1: 3 + 0.75.
  const std::vector<double> values{1.75, 3.75, 1.5, 3.5, 1.0, 3.0, 0.0, 0.0};
  const std::vector<std::int32_t> policy{0, 1, 0, 1, 0, 1};
  EXPECT_EQ(solution.values, values);
  EXPECT_EQ(solution.policy, policy);
}

// A discount of exactly 1 is accepted for a finite horizon. With 9 states and terminalEvery 4,
// states 0, 4 and 8 offer nothing, so their expected value is 0 and their action -1.
TEST(TabularSolvers, FiniteHorizonWithoutDiscountAndWithTerminalStates) {
  const DenseModel dense = randomModel(9, 3, 31, 3, 4, 0.3);
  const TabularMdp model = dense.tabular();
  const std::size_t horizon = 5, n = dense.states;
  const planning::FiniteHorizonSolution solution = planning::finiteHorizon(model, horizon, 1.0);
  // Backward induction on the dense arrays.
  std::vector<double> later(n, 0.0);
  // The unsigned countdown `t-- > 0` visits t = 4, 3, 2, 1, 0 and then stops without wrapping.
  for (std::size_t t = horizon; t-- > 0;) {
    std::vector<double> now(n, 0.0);
    for (std::size_t s = 0; s < n; ++s) {
      int chosen = -1;
      for (std::size_t a = 0; a < dense.actions; ++a) {
        if (!dense.offers(s, a)) continue;
        double q = dense.r[s * dense.actions + a];
        for (std::size_t next = 0; next < n; ++next) q += dense.at(a, s, next) * later[next];
        // `chosen < 0` takes the first offered action even when its Q is negative. The strict `>`
        // keeps the lowest action on ties.
        if (chosen < 0 || q > now[s]) {
          now[s] = q;
          chosen = static_cast<int>(a);
        }
      }
      EXPECT_NEAR(solution.values[t * n + s], now[s], 1e-12) << t << ", " << s;
      EXPECT_EQ(solution.policy[t * n + s], chosen) << t << ", " << s;
    }
    // From here on, `later` holds stage t + 1 for the next, earlier stage.
    later = now;
  }
}

// The first model has terminal states and unoffered pairs, and its choices run from -1 to 2. The
// second has exactly one successor per pair, and its choices run from 0 to 2.
TEST(TabularSolvers, PolicyRowsRefilledPolicyAfterPolicyEqualRowsCopiedAfresh) {
  // Rows of many lengths (refilled whole) and rows all one entry long
  // (patched where the policy switched), with -1 and unoffered actions among
  // the policies' choices.
  const std::vector<std::pair<DenseModel, int>> cases = {{randomModel(9, 3, 21, 3, 4, 0.3), -1},
                                                          {randomModel(9, 3, 22, 1), 0}};
  for (const auto& [dense, lowest] : cases) {
    const TabularMdp model = dense.tabular();
    // A fixed seed makes the sequence of policies the same on every run.
    std::mt19937 words(5);
    std::uniform_int_distribution<int> choice(lowest, 2);
    std::vector<std::int32_t> policy(model.states(), 0);
    planning::PolicyRows refilled;
    for (int round = 0; round < 30; ++round) {
      for (std::size_t s = 0; s < model.states(); ++s)
        if (round == 0 || words() % 3 == 0) policy[s] = choice(words);
      // The same `refilled` object is carried across all 30 rounds, so `follow` must bring it up
      // to date from its previous contents. `fresh` is built from nothing for comparison.
      refilled.follow(model, policy);
      const planning::PolicyRows fresh(model, policy);
      SCOPED_TRACE("round " + std::to_string(round));
      EXPECT_EQ(refilled.rowStart, fresh.rowStart);
      EXPECT_EQ(refilled.column, fresh.column);
      EXPECT_EQ(refilled.probability, fresh.probability);
      EXPECT_EQ(refilled.reward, fresh.reward);
    }
  }
}

// Each call must throw `invalid_argument` whose message starts with the given text;
// `rfind(message, 0) == 0` is a prefix test. Note the differences: value iteration alone accepts a
// discount of 1, but not under the span rule, and a NaN tolerance is refused.
TEST(TabularSolvers, RefuseSettingsThatCouldNotEnd) {
  const TabularMdp model = randomModel(5, 2, 3).tabular();
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"policy iteration: the discount must be in [0, 1)", [&] { planning::policyIteration(model, 1.0); }},
      {"modified policy iteration: the discount must be in [0, 1)", [&] { planning::modifiedPolicyIteration(model, 1.5); }},
      {"value iteration: the discount must be in [0, 1]", [&] { planning::valueIteration(model, -0.1); }},
      {"value iteration to the span rule: the discount must be in [0, 1)",
       [&] { planning::valueIteration(model, 1.0, {.stopping = planning::Stopping::span}); }},
      {"modified policy iteration: the tolerance must be 0 or more",
       [&] { planning::modifiedPolicyIteration(model, 0.9, {.tolerance = std::nan("")}); }},
      {"finite horizon: the discount must be in [0, 1]", [&] { planning::finiteHorizon(model, 3, 2.0); }},
  };
  for (const auto& [message, call] : calls) {
    SCOPED_TRACE(message);
    try {
      call();
      // Reached only if the call returned instead of throwing.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
    }
  }
}

}  // namespace
