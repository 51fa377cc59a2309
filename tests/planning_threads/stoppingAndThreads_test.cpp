// The stopping rules' guarantees and the threads' bits, on a random sparse
// model of several chunks of states (sweepThreads.hpp).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mdplab/planning/solvers/modifiedPolicyIteration.hpp"
#include "mdplab/planning/solvers/policyEvaluation.hpp"
#include "mdplab/planning/solvers/policyIteration.hpp"
#include "mdplab/planning/solvers/valueIteration.hpp"
#include "mdplab/planning/sweepThreads.hpp"

namespace planning = mdplab::planning;
using planning::Solution;
using planning::Stopping;
using planning::TabularMdp;

namespace {

// One matrix of all pairs: `successors` random next states per pair,
// random weights, rewards uniform in [0, 1).
struct PairArrays {
  // Compressed rows over all state-action pairs: rowStart begins at 0 and gets column.size() after
  // each pair, so pair p's successors sit at [rowStart[p], rowStart[p+1]).
  std::vector<planning::TabularOffset> rowStart;
  std::vector<planning::TabularIndex> column;
  std::vector<double> probability, rewards;
};

// Draws are independent, so one pair can list the same next state twice. Weights are 0.05 + U[0,1)
// normalised per pair to sum to 1, and the shared arrays are passed last to fromPairRows.
TabularMdp randomSparseModel(std::size_t states, std::size_t actions, int successors, std::uint32_t seed) {
  auto arrays = std::make_shared<PairArrays>();
  std::mt19937 generator(seed);
  std::uniform_int_distribution<planning::TabularIndex> next(0, static_cast<planning::TabularIndex>(states - 1));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  arrays->rowStart.push_back(0);
  for (std::size_t pair = 0; pair < states * actions; ++pair) {
    double total = 0.0;
    const std::size_t first = arrays->probability.size();
    for (int k = 0; k < successors; ++k) {
      arrays->column.push_back(next(generator));
      // The 0.05 floor keeps every weight and each pair's total above zero before the division.
      arrays->probability.push_back(0.05 + unit(generator));
      total += arrays->probability.back();
    }
    // Divides only this pair's weights, from `first` on, so its row sums to 1 up to rounding.
    for (std::size_t k = first; k < arrays->probability.size(); ++k) arrays->probability[k] /= total;
    arrays->rowStart.push_back(static_cast<planning::TabularOffset>(arrays->column.size()));
    arrays->rewards.push_back(unit(generator));
  }
  return TabularMdp::fromPairRows(states, actions, arrays->rowStart, arrays->column, arrays->probability,
                                  arrays->rewards, arrays);
}

// Compares raw bit patterns, so even a last-bit rounding difference or the sign of a zero counts
// as a mismatch.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Three chunks, the last one short.
const std::size_t kStates = 2 * planning::SweepThreads::kChunk + 1000;

// Built on the first call and reused by every test; the fixed seed makes each run see the same
// model.
const TabularMdp& model() {
  static const TabularMdp m = randomSparseModel(kStates, 4, 8, 38);
  return m;
}

}  // namespace

// Each solver to each rule, on 1 to 3 threads: the same bits for every
// count, the values within the rule's guarantee of the optimum (policy
// iteration's), and the greedy policy within its loss.
TEST(StoppingRules, KeepTheirGuaranteesOnAnyNumberOfThreads) {
  // g = 0.9 / 0.1 = 9, so the change rule's value bound is 9 * 1e-5 = 9e-5 and the span rule's is
  // half that, 4.5e-5.
  const double discount = 0.9, tolerance = 1e-5, g = discount / (1 - discount);
  // Policy iteration's values serve as the optimum the stopping rules' bounds are measured
  // against.
  const Solution exact = planning::policyIteration(model(), discount);
  struct Case {
    std::string name;
    Stopping rule;
    std::function<Solution(int threads)> solve;
  };
  // Returns a solver of the thread count; rule and the settings are captured by copy, so each case
  // keeps its own.
  auto valueIteration = [&](Stopping rule) {
    return [=](int threads) {
      return planning::valueIteration(model(), discount,
                                      {.sweeps = 100000, .tolerance = tolerance, .stopping = rule, .threads = threads});
    };
  };
  auto modified = [&](Stopping rule, bool inPlace) {
    return [=](int threads) {
      return planning::modifiedPolicyIteration(
          model(), discount, {.tolerance = tolerance, .stopping = rule, .inPlace = inPlace, .threads = threads});
    };
  };
  const std::vector<Case> cases = {
      {"value iteration, change rule", Stopping::change, valueIteration(Stopping::change)},
      {"value iteration, span rule", Stopping::span, valueIteration(Stopping::span)},
      {"modified policy iteration, change rule", Stopping::change, modified(Stopping::change, true)},
      {"modified policy iteration, change rule, Jacobi sweeps", Stopping::change, modified(Stopping::change, false)},
      {"modified policy iteration, span rule", Stopping::span, modified(Stopping::span, false)},
      {"modified policy iteration, span rule, sweeps in place", Stopping::span, modified(Stopping::span, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Solution one = c.solve(1);
    ASSERT_TRUE(one.report.converged);
    const bool span = c.rule == Stopping::span;
    // With g = 9: change rule, values within 9e-5 and policy loss up to 1.8e-4; span rule, 4.5e-5
    // and 9e-5.
    const double valueBound = span ? g * tolerance / 2 : g * tolerance;
    const double policyLoss = span ? g * tolerance : 2 * g * tolerance;
    std::vector<double> policyValues;
    // Evaluates the greedy policy from the single-thread run; exact minus these values is that
    // policy's loss in each state.
    planning::evaluatePolicy(model(), one.policy, discount, policyValues);
    for (std::size_t s = 0; s < kStates; ++s) {
      ASSERT_NEAR(one.values[s], exact.values[s], valueBound) << s;
      ASSERT_LE(exact.values[s] - policyValues[s], policyLoss) << s;
    }
    // Only the thread count changes, and every result must equal the single-thread run bit for
    // bit.
    for (int threads : {2, 3}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const Solution many = c.solve(threads);
      EXPECT_EQ(many.policy, one.policy);
      EXPECT_EQ(many.report.iterations, one.report.iterations);
      EXPECT_EQ(bits(many.report.residual), bits(one.report.residual));
      for (std::size_t s = 0; s < kStates; ++s) ASSERT_EQ(bits(many.values[s]), bits(one.values[s])) << s;
    }
  }
}

// Policy iteration and a policy's evaluation: the same bits on 1 to 3 threads.
TEST(StoppingRules, PolicyIterationAndEvaluationGiveTheSameBitsOnAnyNumberOfThreads) {
  const Solution one = planning::policyIteration(model(), 0.95);
  std::vector<double> evaluatedOnce;
  planning::evaluatePolicy(model(), one.policy, 0.95, evaluatedOnce);
  for (int threads : {2, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    // Everything but the thread count matches the single-thread call.
    const Solution many = planning::policyIteration(model(), 0.95, {.threads = threads});
    EXPECT_EQ(many.policy, one.policy);
    EXPECT_EQ(many.report.sweeps, one.report.sweeps);
    std::vector<double> evaluated;
    // Evaluates the single-thread policy again so both evaluations start from the same policy.
    planning::evaluatePolicy(model(), one.policy, 0.95, evaluated, {.threads = threads});
    for (std::size_t s = 0; s < kStates; ++s) {
      ASSERT_EQ(bits(many.values[s]), bits(one.values[s])) << s;
      ASSERT_EQ(bits(evaluated[s]), bits(evaluatedOnce[s])) << s;
    }
  }
}

// Value iteration told no rule stops by the span rule where it applies (a
// tolerance, a discount below 1), by the change rule otherwise.
TEST(StoppingRules, TheSpanRuleIsTheDefaultWhereItApplies) {
  struct Case {
    std::string name;
    double discount;
    planning::ValueIterationSettings settings;
    Stopping expected;
  };
  const std::vector<Case> cases = {
      {"a tolerance", 0.9, {.sweeps = 1000, .tolerance = 1e-6}, Stopping::span},
      {"sweeps alone", 0.9, {.sweeps = 12}, Stopping::change},
      {"discount 1", 1.0, {.sweeps = 12, .tolerance = 1e-6}, Stopping::change},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same settings with the expected rule written in; the run left to its default must match
    // it in iterations, measure and values.
    planning::ValueIterationSettings named = c.settings;
    named.stopping = c.expected;
    const Solution byDefault = planning::valueIteration(model(), c.discount, c.settings);
    const Solution byName = planning::valueIteration(model(), c.discount, named);
    EXPECT_EQ(byDefault.report.iterations, byName.report.iterations);
    EXPECT_EQ(byDefault.report.measure, byName.report.measure);
    EXPECT_EQ(byDefault.values, byName.values);
  }
  // Modified policy iteration's settings default to the span rule outright.
  EXPECT_EQ(planning::ModifiedPolicyIterationSettings{}.stopping, Stopping::span);
}
