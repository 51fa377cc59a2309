/*
 * Checks the bandit runner end to end: each test builds testbed, agent and run-plan settings,
 * calls runTestbed and inspects the curves and per-run totals it returns. The classic comparisons
 * run two agents under one plan and seed, average one measure over a window of steps and expect a
 * given agent ahead. The bookkeeping test checks that per-step sums and per-run means add up to
 * the same totals and that a seed replays its results exactly. Out-of-range settings must throw
 * std::invalid_argument naming the setting, and a stop check that answers true must end the run
 * with Stopped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/bandits/runner.hpp"

namespace bandits = mdplab::bandits;
using bandits::AgentSettings;
using bandits::RunPlan;
using bandits::TestbedSettings;

namespace {

// The classic picture's 2000 runs; a quarter of them under AddressSanitizer,
// whose build is several times slower: every comparison below holds there
// too with room to spare (each gap is above ten of its standard errors).
#ifdef __SANITIZE_ADDRESS__
constexpr int kClassicRuns = 500;
#else
// Runs per agent in the classic tests; both agents of a comparison share this count along with the
// plan's seed.
constexpr int kClassicRuns = 2000;
#endif

// Mean of perStep over the half-open window [from, to); from 500 to 1000 averages the 500 entries
// at indices 500 to 999. The caller keeps from < to <= perStep.size().
double meanOver(const std::vector<double>& perStep, int from, int to) {
  return std::accumulate(perStep.begin() + from, perStep.begin() + to, 0.0) / (to - from);
}

// The 10-armed testbed's classic picture, in numbers: which agent is ahead,
// on average reward or on the share of optimal arms, over a window of steps.
TEST(Testbed, ShowsTheClassicComparisons) {
  // Which curve a case compares: averageReward for Reward, optimalShare for Optimal.
  enum Measure { Reward, Optimal };
  // claim labels the case in failure traces; mean is the testbed's mean of true values, 4.0 only
  // in the gradient case where a baseline matters; ahead must score strictly higher than behind
  // over [from, to).
  struct Case {
    std::string claim;
    double mean;
    AgentSettings ahead, behind;
    Measure measure;
    int from, to;
  };
  const Case cases[] = {
      {"epsilon 0.1 passes the greedy agent", 0.0, bandits::EpsilonGreedySettings{.epsilon = 0.1},
       bandits::EpsilonGreedySettings{.epsilon = 0.0}, Reward, 500, 1000},
      {"epsilon 0.1 finds the optimal arm more often than greedy", 0.0, bandits::EpsilonGreedySettings{.epsilon = 0.1},
       bandits::EpsilonGreedySettings{.epsilon = 0.0}, Optimal, 500, 1000},
      {"UCB with c = 2 beats epsilon 0.1 over the last steps", 0.0, bandits::UcbSettings{.c = 2.0},
       bandits::EpsilonGreedySettings{.epsilon = 0.1}, Reward, 800, 1000},
      {"optimistic greedy (initial 5) beats realistic epsilon 0.1 at the optimal arm", 0.0,
       bandits::EpsilonGreedySettings{.epsilon = 0.0, .alpha = 0.1, .initial = 5.0},
       bandits::EpsilonGreedySettings{.epsilon = 0.1, .alpha = 0.1}, Optimal, 300, 1000},
      {"the gradient bandit's baseline helps when the true values have mean 4", 4.0,
       bandits::GradientSettings{.alpha = 0.1, .baseline = true}, bandits::GradientSettings{.alpha = 0.1, .baseline = false},
       Optimal, 200, 1000},
  };
  // threads = 0 asks for one thread per hardware thread, as the refusal message in a later test
  // words it; the same seed serves both agents of every case.
  const RunPlan plan{.runs = kClassicRuns, .steps = 1000, .seed = 7, .threads = 0};
  for (const Case& c : cases) {
    // Attaches the claim to any failure raised in this iteration, so a failing case is named.
    SCOPED_TRACE(c.claim);
    const TestbedSettings testbed{.mean = c.mean};
    const auto ahead = bandits::runTestbed(testbed, c.ahead, plan);
    const auto behind = bandits::runTestbed(testbed, c.behind, plan);
    // Chooses the curve once per case, so both agents are measured on the same curve and the same
    // window.
    const auto measure = [&](const bandits::TestbedCurves& curves) {
      return c.measure == Reward ? curves.averageReward() : curves.optimalShare();
    };
    // A strict comparison with no margin: the statistical room comes from the run counts chosen
    // above.
    EXPECT_GT(meanOver(measure(ahead), c.from, c.to), meanOver(measure(behind), c.from, c.to));
  }
}

// The greedy agent locks on to whichever arm looked best first: its reward
// levels off near 1, well below the best arm's expected 1.54.
TEST(Testbed, GreedySettlesNearOne) {
  // Default testbed settings and the greedy agent alone, on a seed of its own.
  const auto greedy = bandits::runTestbed({}, bandits::EpsilonGreedySettings{.epsilon = 0.0},
                                          {.runs = kClassicRuns, .steps = 1000, .seed = 3, .threads = 0});
  const auto reward = greedy.averageReward();
  // The late window, steps 500 to 999, must average within 0.1 of 1.
  EXPECT_NEAR(meanOver(reward, 500, 1000), 1.0, 0.1);
  // The halves 500–750 and 750–1000 must agree within 0.03: a curve still rising would have the
  // later half higher, and the failure message says so.
  EXPECT_NEAR(meanOver(reward, 500, 750), meanOver(reward, 750, 1000), 0.03) << "still climbing";
}

// The sums agree with the per-run means they were made from, and a seed
// replays its results while another seed does not.
TEST(Runner, SumsPerStepAndPerRunAgreeAndSeedsReplay) {
  // Three different sizes (5 arms, 37 runs, 60 steps), so each vector's length shows which axis it
  // runs over.
  const TestbedSettings testbed{.arms = 5};
  const AgentSettings agent = bandits::UcbSettings{.c = 1.0};
  const RunPlan plan{.runs = 37, .steps = 60, .seed = 11};
  const auto first = bandits::runTestbed(testbed, agent, plan);
  // rewardSums holds one entry per step, runRewards one per run.
  ASSERT_EQ(first.rewardSums.size(), 60u);
  ASSERT_EQ(first.runRewards.size(), 37u);
  // Total reward two ways: the per-step sums added up, or the per-run means added up and
  // multiplied by the 60 steps. A run averaging 1.2 contributes 72 to both totals. The relative
  // 1e-9 plus an absolute 1e-9 for totals near zero absorb rounding from the different order of
  // addition.
  const double bySteps = std::accumulate(first.rewardSums.begin(), first.rewardSums.end(), 0.0);
  const double byRuns = std::accumulate(first.runRewards.begin(), first.runRewards.end(), 0.0) * 60;
  EXPECT_NEAR(bySteps, byRuns, 1e-9 * std::abs(bySteps) + 1e-9);
  // The same check for optimal choices: optimalCounts is per step, runOptimal per run, scaled back
  // by 60; these are counts, so the tolerance is absolute only.
  const double optimalBySteps = std::accumulate(first.optimalCounts.begin(), first.optimalCounts.end(), 0.0);
  const double optimalByRuns = std::accumulate(first.runOptimal.begin(), first.runOptimal.end(), 0.0) * 60;
  EXPECT_NEAR(optimalBySteps, optimalByRuns, 1e-9);
  // For every step, runs × sum of squares must be at least the squared sum (n·Σx² ≥ (Σx)²), which
  // keeps the variance non-negative; the factor 1 − 1e-12 leaves room for rounding when all 37
  // rewards are equal.
  for (std::size_t step = 0; step < 60; ++step)
    EXPECT_GE(first.rewardSquares[step] * 37, first.rewardSums[step] * first.rewardSums[step] * (1 - 1e-12));

  // The same settings and seed again: results are compared exactly, not within a tolerance.
  const auto again = bandits::runTestbed(testbed, agent, plan);
  EXPECT_EQ(again.rewardSums, first.rewardSums);
  EXPECT_EQ(again.runOptimal, first.runOptimal);
  // A copy of the plan with only the seed changed, so any difference comes from the seed.
  auto other = plan;
  other.seed = 12;
  EXPECT_NE(bandits::runTestbed(testbed, agent, other).rewardSums, first.rewardSums);
}

// Every agent runs on the families it can model, non-stationary arms too.
TEST(Runner, RunsEveryAgentOnItsArms) {
  // Each case pairs an agent with the testbed family its model is run on.
  struct Case {
    std::string name;
    TestbedSettings testbed;
    AgentSettings agent;
  };
  // Bernoulli arms with every other testbed setting at its default.
  const TestbedSettings bernoulli{.family = bandits::ArmFamily::Bernoulli};
  const Case cases[] = {
      {"Thompson, Gaussian", {}, bandits::ThompsonGaussianSettings{}},
      {"Thompson, Gaussian model on Bernoulli arms", bernoulli, bandits::ThompsonGaussianSettings{}},
      {"Thompson, Bernoulli", bernoulli, bandits::ThompsonBernoulliSettings{}},
      {"epsilon-greedy, Bernoulli", bernoulli, bandits::EpsilonGreedySettings{.epsilon = 0.1}},
      {"constant step, non-stationary", {.nonstationary = true}, bandits::EpsilonGreedySettings{.alpha = 0.1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 200 runs of 300 steps on seed 5, with the thread count left at its default.
    const auto curves = bandits::runTestbed(c.testbed, c.agent, {.runs = 200, .steps = 300, .seed = 5});
    // Better than chance at the end: a tenth of the runs would be on the best of ten arms.
    const auto optimal = curves.optimalShare();
    // The last 100 steps are averaged, so one noisy step cannot decide the case.
    EXPECT_GT(meanOver(optimal, 200, 300), 0.3);
    if (c.testbed.family == bandits::ArmFamily::Bernoulli) {
      // Each step's sum over 200 rewards of 0 or 1 is a whole number; comparing it with its int
      // cast catches any fractional reward.
      for (double sum : curves.rewardSums) EXPECT_EQ(sum, static_cast<int>(sum)) << "a Bernoulli reward is 0 or 1";
    }
  }
}

// Each case breaks exactly one setting and leaves the rest valid, so the message found is that
// setting's own.
TEST(Runner, RefusesSettingsOutOfRangeNamingThem) {
  struct Case {
    TestbedSettings testbed;
    AgentSettings agent;
    RunPlan plan;
    std::string message;
  };
  const bandits::EpsilonGreedySettings greedy{};
  // A small valid plan for the cases that break the testbed or the agent instead.
  const RunPlan plan{.runs = 2, .steps = 2};
  const Case cases[] = {
      {{.arms = 0}, greedy, plan, "a testbed has at least 1 arm, not 0"},
      {{}, greedy, {.runs = 0}, "the testbed needs at least 1 run, not 0"},
      {{}, greedy, {.steps = -3}, "a run needs at least 1 step, not -3"},
      {{}, greedy, {.threads = -1}, "the threads are 0 (one per hardware thread) or more, not -1"},
      {{.mean = std::numeric_limits<double>::infinity()}, greedy, plan, "the true values' mean must be finite"},
      {{.family = bandits::ArmFamily::Bernoulli, .mean = 1}, greedy, plan, "the mean is a setting of Gaussian arms"},
      {{.family = bandits::ArmFamily::Bernoulli, .nonstationary = true}, greedy, plan, "random walk"},
      {{}, bandits::EpsilonGreedySettings{.epsilon = 1.5}, plan, "epsilon lies in [0, 1], not 1.5"},
      {{}, bandits::EpsilonGreedySettings{.epsilon = -0.1}, plan, "epsilon lies in [0, 1], not -0.1"},
      {{}, bandits::EpsilonGreedySettings{.alpha = 0.0}, plan, "step size alpha lies in (0, 1], not 0"},
      {{}, bandits::EpsilonGreedySettings{.initial = std::nan("")}, plan, "initial estimate must be finite"},
      {{}, bandits::GradientSettings{.alpha = 1.5}, plan, "the gradient bandit's step size alpha lies in (0, 1], not 1.5"},
      {{}, bandits::UcbSettings{.c = -1}, plan, "UCB's exploration c must be finite and not negative, not -1"},
      {{}, bandits::ThompsonGaussianSettings{.priorDeviation = 0}, plan, "prior deviation must be finite and above 0"},
      {{}, bandits::ThompsonBernoulliSettings{}, plan, "Beta model needs Bernoulli arms"},
  };
  // An exception other than std::invalid_argument escapes the loop and fails the test; a run that
  // returns is recorded by ADD_FAILURE, and the loop goes on to the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      bandits::runTestbed(c.testbed, c.agent, c.plan);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      // HasSubstr lets the message carry more text around the expected part.
      EXPECT_THAT(error.what(), testing::HasSubstr(c.message));
    }
  }
}

// The check answers true on its third call; 100 runs of 100000 steps are long enough that the run
// ends only by stopping.
TEST(Runner, StopsWhenTheCheckSaysSo) {
  int asked = 0;
  const auto stop = [&] { return ++asked == 3; };
  EXPECT_THROW(bandits::runTestbed({}, bandits::EpsilonGreedySettings{}, {.runs = 100, .steps = 100000}, stop),
               bandits::Stopped);
  // Exactly three calls: after the first true the runner asks no more.
  EXPECT_EQ(asked, 3);
}

}  // namespace
