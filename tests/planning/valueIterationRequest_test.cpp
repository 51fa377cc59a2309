#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/planning/solvers/prioritizedSweeping.hpp"
#include "mdplab/planning/solvers/valueIteration.hpp"
#include "mdplab/planning/solvers/valueIterationRequest.hpp"
#include "smallModels.hpp"

namespace planning = mdplab::planning;
using planning::Solution;
using planning::TabularMdp;
using planning::ValueIterationKind;
using planning::ValueIterationRequest;

namespace {

void expectSameSolution(const Solution& actual, const Solution& expected) {
  EXPECT_EQ(actual.values, expected.values);
  EXPECT_EQ(actual.policy, expected.policy);
  EXPECT_EQ(actual.report.iterations, expected.report.iterations);
  EXPECT_EQ(actual.report.sweeps, expected.report.sweeps);
  EXPECT_EQ(actual.report.backups, expected.report.backups);
  EXPECT_EQ(actual.report.residual, expected.report.residual);
  EXPECT_EQ(actual.report.measure, expected.report.measure);
  EXPECT_EQ(actual.report.converged, expected.report.converged);
}

// One state that stays and pays 1: at discount 0.5 the sweeps change its
// value by 1, 0.5, 0.25, ..., every change exact.
TabularMdp halvingChanges() { return DenseModel{1, 1, {1.0}, {1.0}}.tabular(); }

}  // namespace

// Each request is the solver of its kind with the settings it works out:
// each kind's own iterations without iterations or a tolerance, the
// iterations asked as they are without a tolerance, no limit with only a
// tolerance, cyclic turns to a tolerance rounded up to whole rounds, the
// tolerance as prioritized sweeping's theta.
TEST(SolveValueIteration, RunsTheSolverOfItsKindWithTheSettingsItWorksOut) {
  const TabularMdp model = randomModel(9, 3, 41, 3, 4, 0.3).tabular();
  const double discount = 0.9;
  const auto n = static_cast<long long>(model.states());
  const double above = std::nextafter(1e-6, 1.0);  // a change of 1e-6 meets a tolerance of 1e-6
  const long long unlimited = std::numeric_limits<int>::max();
  struct Case {
    std::string name;
    ValueIterationRequest request;
    std::function<Solution()> expected;
  };
  const std::vector<Case> cases = {
      {"batch, its default", {},
       [&] { return planning::valueIteration(model, discount, {.sweeps = 100}); }},
      {"batch, iterations", {.iterations = 7},
       [&] { return planning::valueIteration(model, discount, {.sweeps = 7}); }},
      {"batch, a tolerance alone", {.tolerance = 1e-6},
       [&] { return planning::valueIteration(model, discount, {.sweeps = unlimited, .tolerance = above}); }},
      {"batch, span rule", {.iterations = 50, .tolerance = 1e-6, .stopping = planning::Stopping::span},
       [&] {
         return planning::valueIteration(
             model, discount, {.sweeps = 50, .tolerance = above, .stopping = planning::Stopping::span});
       }},
      {"Gauss-Seidel, its default", {.kind = ValueIterationKind::gaussSeidel},
       [&] { return planning::gaussSeidelValueIteration(model, discount, {.sweeps = 100}); }},
      {"Gauss-Seidel, a tolerance within iterations",
       {.kind = ValueIterationKind::gaussSeidel, .iterations = 30, .tolerance = 1e-6},
       [&] { return planning::gaussSeidelValueIteration(model, discount, {.sweeps = 30, .tolerance = above}); }},
      {"cyclic, its default", {.kind = ValueIterationKind::cyclic},
       [&] { return planning::cyclicValueIteration(model, discount, 1000); }},
      {"cyclic, iterations within a round", {.kind = ValueIterationKind::cyclic, .iterations = 2 * n + 1},
       [&] { return planning::cyclicValueIteration(model, discount, 2 * n + 1); }},
      {"cyclic, a tolerance rounds up to whole rounds",
       {.kind = ValueIterationKind::cyclic, .iterations = 2 * n + 1, .tolerance = 0.0},
       [&] { return planning::cyclicValueIteration(model, discount, 3 * n, std::nextafter(0.0, 1.0)); }},
      {"cyclic, a tolerance alone", {.kind = ValueIterationKind::cyclic, .tolerance = 1e-6},
       [&] { return planning::cyclicValueIteration(model, discount, (unlimited + n - 1) / n * n, above); }},
      {"prioritized, its default", {.kind = ValueIterationKind::prioritized},
       [&] { return planning::prioritizedSweeping(model, discount, 100, 1e-5); }},
      {"prioritized, a tolerance alone", {.kind = ValueIterationKind::prioritized, .tolerance = 1e-3},
       [&] { return planning::prioritizedSweeping(model, discount, unlimited, 1e-3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameSolution(planning::solveValueIteration(model, discount, c.request), c.expected());
  }
}

// A tolerance is met by a change exactly that large, for every kind that
// measures changes; without the tolerance the same iterations run on.
TEST(SolveValueIteration, AToleranceIsMetByAChangeAtMostThatLarge) {
  const TabularMdp model = halvingChanges();
  for (const ValueIterationKind kind :
       {ValueIterationKind::batch, ValueIterationKind::gaussSeidel, ValueIterationKind::cyclic}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const Solution solution = planning::solveValueIteration(
        model, 0.5, {.kind = kind, .tolerance = 0.25, .stopping = planning::Stopping::change});
    EXPECT_TRUE(solution.report.converged);
    EXPECT_EQ(solution.report.iterations, 3);
    EXPECT_EQ(solution.report.residual, 0.25);
    EXPECT_EQ(solution.values, std::vector<double>{1.75});
  }
  const Solution span = planning::solveValueIteration(
      model, 0.5, {.iterations = 10, .tolerance = 0.0, .stopping = planning::Stopping::span});
  EXPECT_TRUE(span.report.converged);  // one state: every span is 0
  EXPECT_EQ(span.report.iterations, 1);
}

// The names as the Python package passes them, and the faults refused in
// the order a caller is told them: the first fault of several wins.
TEST(ValueIterationRequestByName, ReadsTheNamesAndRefusesTheFirstFault) {
  const ValueIterationRequest request = planning::valueIterationRequest("gauss_seidel", "change", 12, 1e-4, 3);
  EXPECT_EQ(request.kind, ValueIterationKind::gaussSeidel);
  EXPECT_EQ(request.stopping, planning::Stopping::change);
  EXPECT_EQ(request.iterations, 12);
  EXPECT_EQ(request.tolerance, 1e-4);
  EXPECT_EQ(request.threads, 3);
  EXPECT_EQ(planning::valueIterationRequest("batch", "span", std::nullopt, std::nullopt).stopping,
            planning::Stopping::span);
  // No rule named: the solver's default, decided by the discount and tolerance.
  EXPECT_EQ(planning::valueIterationRequest("batch", std::nullopt, std::nullopt, 1e-6).stopping, std::nullopt);
  for (const auto& [name, kind] : std::vector<std::pair<std::string, ValueIterationKind>>{
           {"batch", ValueIterationKind::batch},
           {"cyclic", ValueIterationKind::cyclic},
           {"prioritized", ValueIterationKind::prioritized}})
    EXPECT_EQ(planning::valueIterationRequest(name, "change", std::nullopt, std::nullopt).kind, kind) << name;

  struct Case {
    std::string kind, stopping;
    std::optional<long long> iterations;
    std::optional<double> tolerance;
    std::string message;
  };
  const std::string unknownKind =
      "unknown kind of value iteration: \"fast\" (use \"batch\", \"gauss_seidel\", \"cyclic\" or \"prioritized\")";
  const std::vector<Case> cases = {
      {"fast", "span", -1, -1.0, "iterations must be 0 or more, not -1"},
      {"fast", "span", std::nullopt, -1.0, "tolerance must be 0 or more, not -1.000000"},
      {"batch", "change", std::nullopt, std::nan(""), "tolerance must be 0 or more, not nan"},
      {"fast", "slow", std::nullopt, std::nullopt, "unknown stopping rule: \"slow\" (use \"change\" or \"span\")"},
      {"fast", "span", std::nullopt, std::nullopt, "the span rule stops batch sweeps only"},
      {"cyclic", "span", std::nullopt, 1e-3, "the span rule stops batch sweeps only"},
      {"fast", "change", std::nullopt, std::nullopt, unknownKind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      planning::valueIterationRequest(c.kind, c.stopping, c.iterations, c.tolerance);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// A request built in C++ is checked as one read from names.
TEST(SolveValueIteration, RefusesWhatTheNamedRequestRefuses) {
  const TabularMdp model = halvingChanges();
  const std::vector<std::pair<ValueIterationRequest, std::string>> cases = {
      {{.iterations = -2}, "iterations must be 0 or more, not -2"},
      {{.tolerance = -0.5}, "tolerance must be 0 or more, not -0.500000"},
      {{.kind = ValueIterationKind::prioritized, .stopping = planning::Stopping::span},
       "the span rule stops batch sweeps only"},
  };
  for (const auto& [request, message] : cases) {
    SCOPED_TRACE(message);
    try {
      planning::solveValueIteration(model, 0.5, request);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}
