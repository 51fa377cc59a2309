// The learners beside Q-learning: each update by hand on a two-state
// fixture, traces, Dyna-Q's planning, the settings that make one learner
// another, and what each learns on the grid world's layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/agents/learnerFactory.hpp"
#include "mdplab/agents/valueIterationAgents.hpp"
#include "mdplab/gridworld/episodeRunner.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"
#include "seeded.hpp"

using mdplab::agents::DoubleQLearningAgent;
using mdplab::agents::DynaModel;
using mdplab::agents::DynaQAgent;
using mdplab::agents::LearnerKind;
using mdplab::agents::LearnerSettings;
using mdplab::agents::MonteCarloAgent;
using mdplab::agents::MonteCarloStep;
using mdplab::agents::QLearningAgent;
using mdplab::agents::ReinforcementOptions;
using mdplab::agents::SarsaAgent;
using mdplab::agents::SarsaLambdaAgent;
using mdplab::agents::Schedules;
using mdplab::agents::TraceKind;
using mdplab::agents::TraceOptions;
using mdplab::agents::makeLearner;
using mdplab::core::Action;
using mdplab::core::ActionList;
using mdplab::gridworld::State;
using mdplab::gridworld::TERMINAL_STATE;
using mdplab::gridworld::Tilescape;

namespace {

// Two states, A and B, each offering a and b; every other state nothing.
const State A = State::cell(0, 0);
const State B = State::cell(1, 0);

// Returns a reference, so both lists are statics that outlive each call; any state other than A
// and B gets the empty list.
const ActionList& twoStates(const State& s) {
  static const ActionList none, ab{"a", "b"};
  return s == A || s == B ? ab : none;
}

// alpha 0.5 and discount 0.9 are fixed so the hand-worked values hold; numTraining 1000 keeps the
// agent in training for the whole of these short tests.
ReinforcementOptions<State> fixture(double epsilon) {
  return {.actionFn = twoStates, .numTraining = 1000, .epsilon = epsilon, .alpha = 0.5, .gamma = 0.9};
}

struct Transition {
  State state;
  Action action;
  State next;
  double reward;
};

// A pair and the value it must hold once the episode has ended.
struct Expected {
  State state;
  Action action;
  double q;
};

// Q(A,a) 1, Q(A,b) 2, Q(B,a) 4, Q(B,b) 2 before the transitions (a fresh
// table for double Q, whose two tables are its own); alpha 0.5, discount 0.9.
struct HandCase {
  std::string name;
  std::function<std::unique_ptr<QLearningAgent<State>>()> make;
  // False only for double Q, whose own tables presetTable would not set.
  bool preset;
  std::vector<Transition> transitions;
  std::vector<Expected> expected;
};

void presetTable(QLearningAgent<State>& agent) {
  agent.q_values[{A, "a"}] = 1;
  agent.q_values[{A, "b"}] = 2;
  agent.q_values[{B, "a"}] = 4;
  agent.q_values[{B, "b"}] = 2;
}

TEST(Learners, OneEpisodeOfUpdatesGivesTheValuesWorkedByHand) {
  // In the Dyna-Q case the planned update moves 2.8 half way to 1 + 0.9 * 4 = 4.6; in the
  // Sarsa(lambda) case 0.74 is 0.5 * 1.48 and 0.45 is lambda 0.5 times discount 0.9.
  const std::vector<HandCase> cases{
      // 0.5 * 1 + 0.5 * (1 + 0.9 * max(4, 2))
      {"q", [] { return std::make_unique<QLearningAgent<State>>(fixture(0)); }, true, {{A, "a", B, 1}},
       {{A, "a", 2.8}}},
      // greedy next action a: 1 + 0.5 * (1 + 0.9 * 4 - 1)
      {"sarsa", [] { return std::make_unique<SarsaAgent<State>>(fixture(0)); }, true, {{A, "a", B, 1}},
       {{A, "a", 2.8}}},
      // expected Q(B) under epsilon 0.2: 4 * (0.1 + 0.8) + 2 * 0.1 = 3.8
      {"expectedsarsa", [] { return makeLearner(LearnerKind::ExpectedSarsa, fixture(0.2)); }, true,
       {{A, "a", B, 1}}, {{A, "a", 0.5 * 1 + 0.5 * (1 + 0.9 * 3.8)}, {B, "a", 4}}},
      // delta 3.6 moves (A,a) to 2.8; then delta 0.9 * 2.8 - 4 = -1.48 moves
      // (B,a) by 0.5 * -1.48 and (A,a), traced 0.45, by 0.45 of that
      {"sarsalambda",
       [] { return std::make_unique<SarsaLambdaAgent<State>>(fixture(0), TraceOptions{.lambda = 0.5}); }, true,
       {{A, "a", B, 1}, {B, "a", A, 0}}, {{A, "a", 2.8 - 0.74 * 0.45}, {B, "a", 3.26}, {A, "b", 2}}},
      // returns 2 after (B,a) and 1 + 0.9 * 2 after (A,a), each moved half way
      {"montecarlo", [] { return std::make_unique<MonteCarloAgent<State>>(fixture(0)); }, true,
       {{A, "a", B, 1}, {B, "a", TERMINAL_STATE, 2}}, {{A, "a", 0.5 * 1 + 0.5 * 2.8}, {B, "a", 3}}},
      // sample averages of one return each: the returns themselves
      {"montecarlo averaging",
       [] { return std::make_unique<MonteCarloAgent<State>>(fixture(0), MonteCarloStep::SampleAverage); }, true,
       {{A, "a", B, 1}, {B, "a", TERMINAL_STATE, 2}}, {{A, "a", 2.8}, {B, "a", 2}}},
      // the real update to 2.8, then the one pair known planned once more
      {"dynaq", [] { return std::make_unique<DynaQAgent<State>>(fixture(0), 1); }, true, {{A, "a", B, 1}},
       {{A, "a", 0.5 * 2.8 + 0.5 * 4.6}}},
      // whichever table learns holds 0.5, the other 0: the mean is 0.25
      {"doubleq", [] { return std::make_unique<DoubleQLearningAgent<State>>(fixture(0)); }, false,
       {{A, "a", B, 1}}, {{A, "a", 0.25}, {B, "a", 0}}},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeding fixes every random draw, so the double Q coin and the epsilon choices repeat from
    // run to run.
    Seeded seed;
    const auto agent = c.make();
    if (c.preset) presetTable(*agent);
    agent->startEpisode();
    for (const Transition& t : c.transitions) agent->observeTransition(t.state, t.action, t.next, t.reward);
    // Values are checked only after stopEpisode, so learners that do their work when the episode
    // ends are covered too.
    agent->stopEpisode();
    // The tolerance absorbs rounding that comes from the order in which the terms were summed.
    for (const Expected& e : c.expected) EXPECT_NEAR(agent->getQValue(e.state, e.action), e.q, 1e-12) << e.action;
  }
}

// An endless episode keeps at most its window and a block of visits, and a
// visit dropped has learnt its return cut after more than the window's
// rewards: within discount^W * |largest reward| / (1 - discount) of the
// whole return, here 1 a step for ever, 1 / (1 - 0.9) = 10.
TEST(Learners, MonteCarloOfAnEndlessEpisodeKeepsItsWindowAndLearnsWithinTheBound) {
  for (const std::size_t window : {std::size_t{1}, std::size_t{8}, std::size_t{40}}) {
    SCOPED_TRACE(window);
    ReinforcementOptions<State> options = fixture(0);
    options.alpha = 1.0;  // q is the last return learnt
    MonteCarloAgent<State> agent(options, MonteCarloStep::ConstantAlpha, 0, window);
    agent.startEpisode();
    std::size_t most = 0;
    // A self-loop on (A,a) paying 1 never reaches a state without actions, so the episode never
    // ends during the 2000 steps.
    for (int step = 0; step < 2000; ++step) {
      agent.observeTransition(A, "a", A, 1.0);
      most = std::max(most, agent.episodeSoFar().size());
    }
    // Integer division: windows 1 and 8 allow no extra visits, window 40 allows 42.
    EXPECT_LE(most, window + window / 16);
    // A cut return sums fewer than infinitely many terms of 0.9^k, so it stays below 10.
    EXPECT_LT(agent.getQValue(A, "a"), 10.0);
    // The allowed gap is 10 * 0.9^window: 9 for window 1, about 4.30 for 8, about 0.148 for 40.
    EXPECT_NEAR(agent.getQValue(A, "a"), 10.0, std::pow(0.9, static_cast<double>(window)) * 1.0 / (1 - 0.9));
  }
  EXPECT_THROW(MonteCarloAgent<State>(fixture(0), MonteCarloStep::ConstantAlpha, 0, 0), std::invalid_argument);
}

TEST(Learners, SarsaLearnsFromTheActionItThenTakes) {
  for (std::uint32_t s = 1; s <= 8; ++s) {
    Seeded seed(s);
    // Eight seeds make it likely that both a and b are drawn at B.
    SarsaAgent<State> agent(fixture(1.0));  // every choice a uniform draw
    presetTable(agent);
    agent.startEpisode();
    agent.observeTransition(A, "a", B, 1);
    const auto taken = agent.getAction(B);
    ASSERT_TRUE(taken);
    const double nextQ = *taken == "a" ? 4 : 2;
    // Checked only after getAction(B), because the target depends on the action chosen there: a
    // gives 1 + 0.5 * (1 + 3.6 - 1) = 2.8, b gives 1.9.
    EXPECT_DOUBLE_EQ(agent.getQValue(A, "a"), 1 + 0.5 * (1 + 0.9 * nextQ - 1));
  }
}

TEST(Learners, DoubleQKeepsTheMeanOfItsTablesAndUpdatesOneAtATime) {
  Seeded seed;
  DoubleQLearningAgent<State> agent(fixture(0.3));
  int firstLearnt = 0;
  for (int step = 0; step < 200; ++step) {
    const double first = agent.firstTable().get({A, "a"});
    const double second = agent.secondTable().get({A, "a"});
    agent.observeTransition(A, "a", B, step + 1);  // a new target each time: the learning table changes
    const bool firstChanged = agent.firstTable().get({A, "a"}) != first;
    const bool secondChanged = agent.secondTable().get({A, "a"}) != second;
    // Unequal flags mean exactly one of the two tables changed on this step.
    EXPECT_NE(firstChanged, secondChanged) << "step " << step;
    firstLearnt += firstChanged;
    EXPECT_DOUBLE_EQ(agent.getQValue(A, "a"),
                     (agent.firstTable().get({A, "a"}) + agent.secondTable().get({A, "a"})) / 2);
  }
  EXPECT_GT(firstLearnt, 60);  // a fair coin: about half of 200
  EXPECT_LT(firstLearnt, 140);
}

TEST(Learners, TracesDecayByLambdaTimesDiscountAndClearAtEpisodeStart) {
  for (const TraceKind kind : {TraceKind::Replacing, TraceKind::Accumulating}) {
    Seeded seed;
    SarsaLambdaAgent<State> agent(fixture(0), TraceOptions{.lambda = 0.5, .kind = kind});
    agent.startEpisode();
    agent.observeTransition(A, "a", B, 0);
    agent.observeTransition(B, "b", A, 0);
    const double decay = 0.5 * 0.9;
    // (A,a) was traced first and stays first; after two steps it has decayed twice and (B,b) once.
    ASSERT_EQ(agent.traces().size(), 2u);
    EXPECT_DOUBLE_EQ(agent.traces()[0].eligibility, decay * decay);
    EXPECT_DOUBLE_EQ(agent.traces()[1].eligibility, decay);
    // (A, a) again: replaced by 1, or 1 added to what is left of it.
    agent.observeTransition(A, "a", B, 0);
    // Replacing gives 0.45 after the decay; accumulating gives (1 + 0.2025) * 0.45 = 0.541125.
    const double revisited = kind == TraceKind::Replacing ? 1.0 : 1.0 + decay * decay;
    EXPECT_DOUBLE_EQ(agent.traces()[0].eligibility, revisited * decay);
    EXPECT_DOUBLE_EQ(agent.traces()[1].eligibility, decay * decay);
    agent.startEpisode();
    EXPECT_TRUE(agent.traces().empty());
  }
}

TEST(Learners, DynaQPlansItsStepsOnEveryRealStepFromPairsItHasSeen) {
  Seeded seed;
  DynaQAgent<State> agent(fixture(0.2), 5, DynaModel::Sampled);
  agent.startEpisode();
  agent.observeTransition(A, "a", B, 1);
  agent.observeTransition(B, "b", A, 0);
  agent.observeTransition(A, "a", A, 3);  // a second outcome of a known pair
  // Five planning updates on each of three real steps.
  EXPECT_EQ(agent.planningUpdates(), 15);
  // (A,a) was seen twice but counts once in the model, beside (B,b).
  EXPECT_EQ(agent.modelSize(), 2u);
  EXPECT_THROW(DynaQAgent<State>(fixture(0), -1), std::invalid_argument);
  EXPECT_THROW(SarsaLambdaAgent<State>(fixture(0), TraceOptions{.lambda = 1.5}), std::invalid_argument);
}

// The check between planning steps, set through any learner: Dyna-Q runs it
// before each of its planning updates, the learners that plan nothing never.
TEST(Learners, OnlyAPlanningLearnerRunsTheCheckBetweenPlanningSteps) {
  for (const auto& [name, kind] : mdplab::agents::kLearnerNames) {
    Seeded seed;
    // planningSteps 3 goes to every kind; only Dyna-Q uses it, so two real steps give it 3 * 2 = 6
    // checks.
    const auto agent = makeLearner(kind, fixture(0.2), LearnerSettings{.planningSteps = 3});
    int checks = 0;
    agent->betweenPlanningSteps([&checks] { ++checks; });
    agent->startEpisode();
    agent->observeTransition(A, "a", B, 1);
    agent->observeTransition(B, "b", A, 0);
    EXPECT_EQ(checks, kind == LearnerKind::DynaQ ? 6 : 0) << name;
  }
}

// Online runs on a layout: each episode's discounted return and the table.
struct LayoutRun {
  std::vector<double> returns;
  mdplab::core::Counter<std::pair<State, Action>> table;
};

// The lambda holds the layout by shared_ptr, so the action lists it returns references to stay
// alive as long as the options do.
ReinforcementOptions<State> onLayout(const std::shared_ptr<Tilescape>& layout, double epsilon, double alpha,
                                     double discount, int training) {
  return {.actionFn = [layout](const State& s) -> const ActionList& { return layout->getPossibleActions(s); },
          .numTraining = training,
          .epsilon = epsilon,
          .alpha = alpha,
          .gamma = discount};
}

// Seeding the global generator first lets two runs with the same seed be compared draw for draw;
// the one environment serves every episode, each cut at 1000 steps.
LayoutRun runOn(const std::shared_ptr<Tilescape>& layout, QLearningAgent<State>& agent, int episodes, double discount,
          std::uint32_t seed) {
  mdplab::core::seedGenerator(seed);
  mdplab::gridworld::TilescapeEnvironment environment(layout);
  LayoutRun run;
  for (int episode = 1; episode <= episodes; ++episode) {
    mdplab::gridworld::EpisodeRecord record;
    run.returns.push_back(mdplab::gridworld::runEpisode(
        &agent, environment, discount, [&agent](const State& s) { return agent.chooseAction(s); },
        mdplab::gridworld::NoDisplay{}, mdplab::gridworld::NoMessages{}, mdplab::gridworld::NoPause{}, episode,
        &record, 1000));
  }
  run.table = agent.q_values.counter();
  return run;
}

std::shared_ptr<Tilescape> cliffWithoutNoise() {
  auto cliff = mdplab::gridworld::getCliffGrid();
  // Without noise, only the learners' own draws vary from one seed to the next.
  cliff->setNoise(0);
  return cliff;
}

// Sarsa(lambda) with lambda 0 must match Sarsa, and Dyna-Q with no planning must match Q-learning,
// bit for bit, on the same seed.
TEST(Learners, SettingsThatMakeOneLearnerAnotherGiveItsRunBitForBit) {
  const auto cliff = cliffWithoutNoise();
  // Each learner is given fresh options built from the same values.
  const auto options = [&] { return onLayout(cliff, 0.1, 0.5, 0.9, 100); };
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SarsaAgent<State> sarsa(options());
    SarsaLambdaAgent<State> lambdaZero(options(), TraceOptions{.lambda = 0});
    const LayoutRun expected = runOn(cliff, sarsa, 120, 0.9, seed);
    const LayoutRun actual = runOn(cliff, lambdaZero, 120, 0.9, seed);
    EXPECT_EQ(actual.returns, expected.returns);
    EXPECT_TRUE(actual.table == expected.table);

    QLearningAgent<State> q(options());
    DynaQAgent<State> noPlanning(options(), 0);
    const LayoutRun expectedQ = runOn(cliff, q, 120, 0.9, seed);
    const LayoutRun actualQ = runOn(cliff, noPlanning, 120, 0.9, seed);
    EXPECT_EQ(actualQ.returns, expectedQ.returns);
    EXPECT_TRUE(actualQ.table == expectedQ.table);
  }
}

TEST(Learners, ConstantSchedulesLeaveALearnerAsItIs) {
  const auto cliff = cliffWithoutNoise();
  QLearningAgent<State> plain(onLayout(cliff, 0.1, 0.5, 0.9, 100));
  const auto scheduled = makeLearner(LearnerKind::QLearning, onLayout(cliff, 0.1, 0.5, 0.9, 100),
                                     LearnerSettings{.schedules = {.epsilon = Schedules::Epsilon::Constant}});
  // Seed 7 for both runs; a constant epsilon schedule must not change a single return.
  EXPECT_EQ(runOn(cliff, *scheduled, 50, 0.9, 7).returns, runOn(cliff, plain, 50, 0.9, 7).returns);
}

TEST(Learners, DecayingSchedulesFollowTheVisitsAndTheEpisodes) {
  const Schedules visits{.alpha = Schedules::Alpha::VisitCount, .alphaPower = 1.0};
  // Visit-count alpha: 0.8 / 4^1 = 0.2.
  EXPECT_DOUBLE_EQ(mdplab::agents::scheduledAlpha(visits, 0.8, 4), 0.2);
  const Schedules exponential{.epsilon = Schedules::Epsilon::Exponential, .epsilonRate = 0.5, .epsilonFloor = 0.05};
  // Exponential: 0.4 * 0.5^2 = 0.1; after 5 episodes 0.0125 would fall below the floor, so the
  // floor 0.05 applies.
  EXPECT_DOUBLE_EQ(mdplab::agents::scheduledEpsilon(exponential, 0.4, 2), 0.1);
  EXPECT_DOUBLE_EQ(mdplab::agents::scheduledEpsilon(exponential, 0.4, 5), 0.05);
  const Schedules linear{.epsilon = Schedules::Epsilon::Linear, .epsilonRate = 0.1};
  // Linear: 0.25 - 0.1 * 2 = 0.05.
  EXPECT_DOUBLE_EQ(mdplab::agents::scheduledEpsilon(linear, 0.25, 2), 0.05);

  // alpha 1 over visit counts: each pair's value is the mean of its targets.
  Seeded seed;
  const auto agent = makeLearner(LearnerKind::QLearning,
                                 ReinforcementOptions<State>{.actionFn = twoStates, .numTraining = 10,
                                                             .epsilon = 0.4, .alpha = 1.0, .gamma = 0.9},
                                 LearnerSettings{.schedules = {.alpha = Schedules::Alpha::VisitCount,
                                                               .epsilon = Schedules::Epsilon::Exponential,
                                                               .epsilonRate = 0.5}});
  agent->startEpisode();
  // Each step goes to TERMINAL_STATE, so its target is the reward alone: 1, then 1 + (2 - 1) / 2 =
  // 1.5, then 1.5 + (6 - 1.5) / 3 = 3.
  for (double reward : {1.0, 2.0, 6.0}) agent->observeTransition(A, "a", TERMINAL_STATE, reward);
  agent->stopEpisode();
  EXPECT_DOUBLE_EQ(agent->getQValue(A, "a"), 3.0);
  // The scheduled rate is derived per pair; the alpha field keeps its base value.
  EXPECT_DOUBLE_EQ(agent->alpha, 1.0);
  // One finished episode: 0.4 * 0.5^1 = 0.2.
  EXPECT_DOUBLE_EQ(agent->epsilon, 0.2);
}

double mean(const std::vector<double>& values) {
  double total = 0;
  for (double v : values) total += v;
  return total / static_cast<double>(values.size());
}

TEST(Learners, OnTheCliffTheOnPolicyLearnersEarnMoreWhileExploring) {
  const auto cliff = cliffWithoutNoise();
  // Mean over ten seeds of each run's mean return across 300 episodes, epsilon 0.1.
  auto meanReturn = [&](LearnerKind kind) {
    std::vector<double> means;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
      const auto agent = makeLearner(kind, onLayout(cliff, 0.1, 0.5, 0.9, 300));
      means.push_back(mean(runOn(cliff, *agent, 300, 0.9, seed).returns));
    }
    return mean(means);
  };
  const double q = meanReturn(LearnerKind::QLearning);
  EXPECT_GT(meanReturn(LearnerKind::Sarsa), q);
  EXPECT_GT(meanReturn(LearnerKind::ExpectedSarsa), q);
}

TEST(Learners, OffPolicyLearnersReachTheOptimalQValuesWithADecayingRate) {
  const auto book = mdplab::gridworld::getBookGrid();
  // Value iteration with discount 0.9 for 200 iterations gives the reference values.
  mdplab::agents::ValueIterationAgent<State> optimal(book, 0.9, 200);
  // The pairs the optimal policy visits from the start, noise included.
  std::vector<std::pair<State, Action>> visited;
  // frontier is both the queue and the set of states already seen; it grows while it is walked.
  std::vector<State> frontier{book->getStartState()};
  for (std::size_t i = 0; i < frontier.size(); ++i) {
    const auto action = optimal.getPolicy(frontier[i]);
    // States with no policy action, such as the terminal one, add no pair.
    if (!action) continue;
    visited.emplace_back(frontier[i], *action);
    // Every outcome with positive probability is followed, so pairs reached only through noise are
    // checked as well.
    for (const auto& [next, probability] : book->getTransitionStatesAndProbs(frontier[i], *action))
      if (probability > 0 && std::find(frontier.begin(), frontier.end(), next) == frontier.end())
        frontier.push_back(next);
  }
  ASSERT_GT(visited.size(), 5u);
  const LearnerSettings decaying{.schedules = {.alpha = Schedules::Alpha::VisitCount, .alphaPower = 0.6}};
  for (const LearnerKind kind : {LearnerKind::QLearning, LearnerKind::DoubleQ}) {
    SCOPED_TRACE(kind == LearnerKind::QLearning ? "q" : "doubleq");
    // epsilon 0.5 keeps exploring, and 1 << 30 training episodes keep the learner in training for
    // all 20000; base alpha 1 is scaled by visit count to the power 0.6.
    const auto agent = makeLearner(kind, onLayout(book, 0.5, 1.0, 0.9, 1 << 30), decaying);
    runOn(book, *agent, 20000, 0.9, 11);
    for (const auto& [state, action] : visited)
      EXPECT_NEAR(agent->getQValue(state, action), optimal.getQValue(state, action), 0.05)
          << state.toString() << " " << action;
  }
}

}  // namespace
