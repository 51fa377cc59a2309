#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/agents/valueIterationPlanning.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"

using mdplab::agents::AsynchronousValueIterationAgent;
using mdplab::agents::DivergenceWatch;
using mdplab::agents::PlannedValues;
using mdplab::agents::PlanningKind;
using mdplab::agents::PrioritizedSweepingValueIterationAgent;
using mdplab::agents::ValueIterationAgent;
using mdplab::agents::planToTolerance;
using mdplab::agents::planUntilSettled;
using mdplab::agents::planValueIteration;
using mdplab::gridworld::State;
using mdplab::gridworld::Tilescape;
using mdplab::planning::PlanningReport;
using mdplab::planning::Residual;

namespace {

long long stateCount(const Tilescape& mdp) { return static_cast<long long>(mdp.getStates().size()); }

// The same values and greedy actions in every state.
void expectSamePlan(ValueIterationAgent<State>& actual, ValueIterationAgent<State>& expected) {
  for (const State& state : actual.mdp->getStates()) {
    EXPECT_EQ(actual.getValue(state), expected.getValue(state));
    EXPECT_EQ(actual.getPolicy(state), expected.getPolicy(state));
  }
}

}  // namespace

// Each kind is its agent with that kind's own iterations unless told; the
// report counts the iterations planned, as the agent's tables name them.
TEST(PlanValueIteration, EachKindIsItsAgent) {
  const auto mdp = mdplab::gridworld::getMazeGrid();
  struct Case {
    std::string kind;
    std::optional<int> iterations;
    int planned;
  };
  for (const Case& c : {Case{"batch", std::nullopt, 100}, Case{"batch", 3, 3}, Case{"cyclic", std::nullopt, 1000},
                        Case{"cyclic", 17, 17}, Case{"prioritized", std::nullopt, 100}, Case{"prioritized", 0, 0}}) {
    SCOPED_TRACE(c.kind + " " + std::to_string(c.planned));
    PlannedValues<State> planned = planValueIteration<State>(mdp, 0.9, c.iterations, c.kind, {});
    std::unique_ptr<ValueIterationAgent<State>> direct;
    if (c.kind == "batch") direct = std::make_unique<ValueIterationAgent<State>>(mdp, 0.9, c.planned);
    if (c.kind == "cyclic") direct = std::make_unique<AsynchronousValueIterationAgent<State>>(mdp, 0.9, c.planned);
    if (c.kind == "prioritized")
      direct = std::make_unique<PrioritizedSweepingValueIterationAgent<State>>(mdp, 0.9, c.planned);
    expectSamePlan(*planned.agent, *direct);
    EXPECT_EQ(planned.report.iterations, c.planned);
    EXPECT_EQ(planned.report.backups, direct->backups);
    EXPECT_EQ(planned.report.measure, c.kind == "prioritized" ? Residual::updateChange : Residual::sweepChange);
  }
}

TEST(PlanValueIteration, RefusesUnknownKindsAndNegativeIterations) {
  const auto mdp = mdplab::gridworld::getBookGrid();
  const long long n = stateCount(*mdp);
  auto message = [](auto&& call) {
    try {
      call();
    } catch (const std::invalid_argument& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  const std::string unknown = "unknown kind of value iteration: \"fast\" (use \"batch\", \"cyclic\" or \"prioritized\")";
  EXPECT_EQ(message([&] { planValueIteration<State>(mdp, 0.9, std::nullopt, "fast", {}); }), unknown);
  EXPECT_EQ(message([&] { planToTolerance<State>(mdp, n, 0.9, std::nullopt, 1e-3, "fast", {}); }), unknown);
  EXPECT_EQ(message([&] { planValueIteration<State>(mdp, 0.9, -1, "batch", {}); }),
            "iterations must be 0 or more, not -1");
  EXPECT_EQ(message([&] { planToTolerance<State>(mdp, n, 0.9, std::nullopt, -1.0, "batch", {}); }).rfind(
                "tolerance must be 0 or more, not -1", 0),
            0u);
}

// To a tolerance, batch sweeps and cyclic rounds stop at the first whose
// largest change is at most the tolerance, whole rounds only; the values
// are those of planning exactly that many iterations, and the agent counts
// them. Without enough iterations the run reports not converged.
TEST(PlanToTolerance, StopsAtTheFirstQuietSweepOrRound) {
  const auto mdp = mdplab::gridworld::getMazeGrid();
  const long long n = stateCount(*mdp);
  for (const std::string kind : {"batch", "cyclic"}) {
    SCOPED_TRACE(kind);
    const long long round = kind == "cyclic" ? n : 1;
    PlannedValues<State> planned = planToTolerance<State>(mdp, n, 0.9, std::nullopt, 1e-6, kind, {});
    const PlanningReport& report = planned.report;
    EXPECT_TRUE(report.converged);
    EXPECT_LE(report.residual, 1e-6);
    EXPECT_EQ(report.iterations % round, 0);
    EXPECT_EQ(planned.agent->iterations, report.iterations);
    PlannedValues<State> plain =
        planValueIteration<State>(mdp, 0.9, static_cast<int>(report.iterations), kind, {});
    expectSamePlan(*planned.agent, *plain.agent);

    // One round short: not converged, still changing by more.
    const int short_ = static_cast<int>(report.iterations - round);
    const PlanningReport shorter = planToTolerance<State>(mdp, n, 0.9, short_, 1e-6, kind, {}).report;
    EXPECT_FALSE(shorter.converged);
    EXPECT_GT(shorter.residual, 1e-6);
    EXPECT_EQ(shorter.iterations, short_);
    // Iterations within a round run to its end.
    EXPECT_EQ(planToTolerance<State>(mdp, n, 0.9, short_ - static_cast<int>(round) + 1, 1e-6, kind, {})
                  .report.iterations,
              short_);
    // Nothing planned has settled nothing.
    EXPECT_EQ(planToTolerance<State>(mdp, n, 0.9, 0, 1e-6, kind, {}).report.residual,
              std::numeric_limits<double>::infinity());
  }
}

// Planning until the values settle takes the iterations and the tolerance
// as they are: batch sweeps and cyclic rounds stop once a change is below
// the tolerance (a change of exactly the tolerance goes on), the cyclic
// agent stops where its iterations end, even within a round, and nothing
// planned reports what the agent reports. BookGrid without noise or
// discount: every change a whole number.
TEST(PlanUntilSettled, TakesTheIterationsAndTheToleranceAsTheyAre) {
  const auto mdp = mdplab::gridworld::getBookGrid();
  mdp->setNoise(0.0);
  const long long n = stateCount(*mdp);
  struct Case {
    PlanningKind kind;
    int iterations;
    long long planned;
    bool converged;
    double residual;
  };
  const std::vector<Case> cases = {
      {PlanningKind::Batch, 50, 7, true, 0.0},
      {PlanningKind::Batch, 3, 3, false, 1.0},
      {PlanningKind::Batch, 0, 0, false, 0.0},
      {PlanningKind::Cyclic, 50, 50, false, 0.0},
      {PlanningKind::Cyclic, static_cast<int>(n) + 1, n + 1, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.iterations));
    PlannedValues<State> planned = planUntilSettled<State>(mdp, 1.0, c.iterations, 1.0, c.kind, {});
    EXPECT_EQ(planned.report.iterations, c.planned);
    EXPECT_EQ(planned.report.converged, c.converged);
    EXPECT_EQ(planned.report.residual, c.residual);
    EXPECT_EQ(planned.agent->iterations, c.planned);
    EXPECT_EQ(planned.agent->options.tolerance, 1.0);
    expectSamePlan(*planned.agent, *planValueIteration<State>(mdp, 1.0, static_cast<int>(c.planned), c.kind, {}).agent);
  }
  // Where the Python package's planning meets a tolerance by a change at
  // most that large, in whole rounds.
  EXPECT_EQ(planToTolerance<State>(mdp, n, 1.0, 50, 1.0, "batch", {}).report.iterations, 1);
  EXPECT_EQ(planToTolerance<State>(mdp, n, 1.0, 50, 1.0, "cyclic", {}).report.iterations, n);

  PlannedValues<State> prioritized = planUntilSettled<State>(mdp, 1.0, 50, 1.0, PlanningKind::Prioritized, {});
  auto& agent = dynamic_cast<PrioritizedSweepingValueIterationAgent<State>&>(*prioritized.agent);
  EXPECT_EQ(agent.theta, 1.0);
  EXPECT_EQ(agent.iterations, 50);
  EXPECT_EQ(prioritized.report.measure, Residual::bellman);
  EXPECT_EQ(prioritized.report.iterations, static_cast<long long>(agent.backups));
}

// Prioritized sweeping takes the tolerance as its theta and reports the
// Bellman residual of what it planned.
TEST(PlanToTolerance, PrioritizedSweepingReportsItsBellmanResidual) {
  const auto mdp = mdplab::gridworld::getMazeGrid();
  PlannedValues<State> planned = planToTolerance<State>(mdp, stateCount(*mdp), 0.9, std::nullopt, 1e-5,
                                                        "prioritized", {});
  auto& agent = dynamic_cast<PrioritizedSweepingValueIterationAgent<State>&>(*planned.agent);
  EXPECT_EQ(agent.theta, 1e-5);
  EXPECT_EQ(planned.report.measure, Residual::bellman);
  EXPECT_TRUE(planned.report.converged);
  EXPECT_LE(planned.report.residual, 1e-5);
  EXPECT_EQ(planned.report.iterations, static_cast<long long>(agent.backups));
}

// Values without bound (discount 1, a living reward that pays more than any
// exit) stop planning with the count of sweeps or rounds the largest change
// did not shrink; the caller's own stopAfter is still asked.
TEST(PlanToTolerance, ValuesThatDivergeAreRefused) {
  const auto mdp = mdplab::gridworld::getBookGrid();
  mdp->setLivingReward(1.0);
  const long long n = stateCount(*mdp);
  for (const std::string kind : {"batch", "cyclic"}) {
    SCOPED_TRACE(kind);
    const std::string unit = kind == "cyclic" ? "round" : "sweep";
    long long asked = 0;
    mdplab::planning::ValueIterationOptions options;
    options.stopAfter = [&](const PlanningReport&) {
      ++asked;
      return false;
    };
    try {
      planToTolerance<State>(mdp, n, 1.0, std::nullopt, 1e-6, kind, options);
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
      const std::string what = error.what();
      EXPECT_EQ(what.rfind("value iteration diverges: the largest change of a " + unit + " stayed at ", 0), 0u) << what;
      EXPECT_NE(what.find(" or more for " + std::to_string(n + 2) + " " + unit +
                          "s (values without bound: discount 1 with no exit in reach, or rewards too large)"),
                std::string::npos)
          << what;
      if (kind == "batch") {
        EXPECT_NE(what.find("stayed at 1.0 or more"), std::string::npos) << what;
      }
    }
    EXPECT_GT(asked, 0);
  }
  // Converging values are never taken for diverging ones, however slow.
  EXPECT_TRUE(planToTolerance<State>(mdplab::gridworld::getBookGrid(), n, 1.0, std::nullopt, 1e-12, "batch", {})
                  .report.converged);
}

// The watch looks at whole rounds only and forgives a change that shrinks.
TEST(DivergenceWatch, CountsRoundsWithoutAShrinkingChange) {
  DivergenceWatch watch(/*perRound=*/3, /*states=*/2);
  auto feed = [&](long long iterations, double residual) {
    return watch.diverged(PlanningReport{.iterations = iterations, .residual = residual});
  };
  EXPECT_FALSE(feed(1, 100.0));  // within a round: not looked at
  EXPECT_FALSE(feed(3, 5.0));
  EXPECT_FALSE(feed(6, 5.0));
  EXPECT_FALSE(feed(9, 6.0));
  EXPECT_FALSE(feed(12, 4.0));  // shrank: forgiven
  EXPECT_FALSE(feed(15, 4.0));
  EXPECT_FALSE(feed(18, 4.0));
  EXPECT_FALSE(feed(21, 4.0));
  EXPECT_TRUE(feed(24, 4.0));  // four rounds without shrinking: more than states + 1
  EXPECT_TRUE(watch.hasDiverged());
}
