/*
 * Checks the value iteration agents, batch, cyclic and prioritized sweeping, against
 * CounterValueIteration, a reference that recomputes the same updates with Counters and the MDP's
 * own answers. The comparison is bit for bit, key order included, over every named layout under
 * several noises, living rewards and discounts, two custom boards and a randomly drawn MDP over
 * integer states. Further tests cover the agents' defaults and policies, the reports that
 * tolerance runs return, the error text for an MDP whose getStates misses or repeats a state, and
 * compiled models that must sweep to the same bits whichever way they are built.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "mdplab/agents/valueIterationAgents.hpp"
#include "mdplab/core/containers.hpp"
#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/planning/compileMdp.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"

using mdplab::agents::AsynchronousValueIterationAgent;
using mdplab::core::Counter;
using mdplab::agents::PrioritizedSweepingValueIterationAgent;
using mdplab::agents::ValueIterationAgent;
using mdplab::gridworld::State;
using mdplab::gridworld::Tilescape;
using Mdp = mdplab::core::MarkovDecisionProcess<State>;

namespace {

State cell(int x, int y) { return State::cell(x, y); }

// BookGrid with noise 0.2 and living reward 0.0 (the layout's defaults).
std::shared_ptr<const Tilescape> bookGrid() { return mdplab::gridworld::getBookGrid(); }

// The values of the description, computed with Counters only: each Q-value
// from the MDP's answers, each state's value the first largest Q-value.
template <class S>
class CounterValueIteration {
 public:
  using State = S;
  // Keeps a reference to the MDP, so the MDP must outlive this object; values start empty and fill
  // in the order states are first written.
  CounterValueIteration(const mdplab::core::MarkovDecisionProcess<S>& mdp, double discount)
      : mdp_(mdp), discount_(discount) {}

  // Sums p times (reward plus discounted next value) in the order the MDP lists the outcomes,
  // since the agents must match to the bit and a different summation order could round
  // differently. get reads a next state's value without adding it to the Counter.
  double qValue(const State& s, const mdplab::core::Action& a) const {
    double q = 0.0;
    for (const auto& [next, p] : mdp_.getTransitionStatesAndProbs(s, a))
      q += p * (mdp_.getReward(s, a, next).value() + discount_ * values.get(next));
    return q;
  }
  // A state without actions, such as a terminal one, is worth 0. Otherwise the maximum starts from
  // the first action's Q-value, so with Q-values 2, 5, 5 the result is 5.
  double bestQ(const State& s) const {
    const auto& actions = mdp_.getPossibleActions(s);
    if (actions.empty()) return 0.0;
    double best = qValue(s, actions[0]);
    for (std::size_t i = 1; i < actions.size(); ++i) best = std::max(best, qValue(s, actions[i]));
    return best;
  }

  // Each sweep computes every fresh value from the previous sweep's values and only then copies
  // them in, so no state sees a value written in the same sweep. The copy follows getStates, which
  // fixes the Counter's key order; zero iterations leave values empty.
  void batch(int iterations) {
    const auto states = mdp_.getStates();
    for (int i = 0; i < iterations; ++i) {
      Counter<State> fresh;
      for (const State& s : states) fresh[s] = bestQ(s);
      for (const State& s : states) values[s] = fresh[s];
    }
  }

  // One state per turn, cycling through getStates by index modulo its size, updated in place so
  // later states in the pass see earlier ones. A terminal state still uses up its turn but is
  // never written, so it only gets a key if something else writes it.
  void cyclic(int iterations) {
    const auto states = mdp_.getStates();
    for (int i = 0; i < iterations; ++i) {
      const State& s = states[static_cast<std::size_t>(i) % states.size()];
      if (!mdp_.isTerminal(s)) values[s] = bestQ(s);
    }
  }

  // Prioritized sweeping as the agent documents it, on the library's PriorityQueue.
  void prioritized(int iterations, double theta) {
    // Builds each state's predecessors, then queues every non-terminal state by how far its value
    // is from its best Q-value, then pops one state per turn, backs it up and requeues
    // predecessors whose difference exceeds theta, stopping early once the queue is empty.
    const auto states = mdp_.getStates();
    std::unordered_map<State, std::vector<State>> predecessors;
    for (const State& s : states)
      for (const auto& a : mdp_.getPossibleActions(s))
        for (const auto& [next, p] : mdp_.getTransitionStatesAndProbs(s, a)) {
          auto& list = predecessors[next];
          // An outcome of probability 0 makes no predecessor, and a state reaching the same next
          // state through several actions or outcomes is listed only once.
          if (p != 0.0 && std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
        }
    mdplab::core::PriorityQueue<State> queue;
    for (const State& s : states)
      if (!mdp_.isTerminal(s)) queue.push(s, -std::fabs(values.get(s) - bestQ(s)));
    // Each pop counts as one iteration, whether or not the state's value changes.
    for (int i = 0; i < iterations && !queue.isEmpty(); ++i) {
      const State s = queue.pop();
      if (!mdp_.isTerminal(s)) values[s] = bestQ(s);
      // operator[] gives an empty list for a state that nothing reaches, so such a state requeues
      // nobody.
      for (const State& p : predecessors[s]) {
        const double diff = std::fabs(values.get(p) - bestQ(p));
        // Only differences above theta requeue a predecessor; with theta 0.05, a predecessor off
        // by 0.03 stays out of the queue.
        if (diff > theta) queue.update(p, -diff);
      }
    }
  }

  Counter<State> values;

 private:
  const mdplab::core::MarkovDecisionProcess<S>& mdp_;
  double discount_;
};

// Same keys in the same order, and the same bits in every value.
template <class State>
void expectSameBits(const Counter<State>& actual, const Counter<State>& expected) {
  // Walks both Counters in step, so a difference in key order fails even when every value matches.
  // Comparing bit patterns rather than doubles also tells 0.0 from -0.0.
  ASSERT_EQ(actual.size(), expected.size());
  auto e = expected.begin();
  for (const auto& [state, value] : actual) {
    EXPECT_EQ(state, e->first);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(e->second))
        << state << ": " << value << " versus " << e->second;
    ++e;
  }
}

// A board with walls, a start, and exits of both signs and several sizes.
std::shared_ptr<Tilescape> wallsAndExits() {
  using C = mdplab::gridworld::Cell;
  // Open cells are blanks, walls are "#", the start is "S", and numbers are exits paying that
  // amount, of both signs.
  const C _ = " ", W = "#", S = "S";
  return std::make_shared<Tilescape>(std::vector<std::vector<C>>{
      {_, _, _, W, _, _, _, _, 10},
      {_, W, _, W, _, W, W, _, -5},
      {_, W, 3, _, _, _, W, _, _},
      {S, _, _, W, W, _, _, _, W},
      {_, W, _, _, -1, _, W, _, 2},
      {-10, -10, _, W, _, _, _, _, _},
  });
}

// A tall board: columns of hundreds of cells run together through the sweeps'
// blocks, with a few walls and exits breaking the runs.
std::shared_ptr<Tilescape> tallBoard() {
  // The first index runs to 8 and the second to 600, so each of the 9 columns is 601 cells long.
  // Walls every 50 cells from 7 in column 4 and three exits break up the long runs.
  mdplab::gridworld::Grid grid(9, 601);
  grid[0][0] = mdplab::gridworld::Cell("S");
  for (std::size_t y = 7; y < 601; y += 50) grid[4][y] = mdplab::gridworld::Cell("#");
  grid[8][600] = mdplab::gridworld::Cell(10);
  grid[0][300] = mdplab::gridworld::Cell(-5);
  grid[5][0] = mdplab::gridworld::Cell(1);
  return std::make_shared<Tilescape>(grid);
}

// One case for the sweep comparisons: a board by name and the noise, living reward and discount it
// is solved with.
struct Setting {
  std::string layout;
  double noise;
  double livingReward;
  double discount;
};

// Three variants for each named layout: the defaults with discount 0.9, a noiseless board with a
// small cost per step, and full noise with a positive living reward and discount 0.5. The two
// custom boards are added after them.
std::vector<Setting> settings() {
  std::vector<Setting> result;
  for (const std::string& name : mdplab::gridworld::layoutNames()) {
    result.push_back({name, 0.2, 0.0, 0.9});
    result.push_back({name, 0.0, -0.1, 0.95});
    result.push_back({name, 1.0, 0.3, 0.5});
  }
  result.push_back({"walls and exits", 0.2, 0.0, 0.9});
  result.push_back({"walls and exits", 0.35, -0.04, 0.99});
  result.push_back({"tall board", 0.2, -0.01, 0.9});
  return result;
}

// Builds the named board, or a custom one, and sets its noise and living reward. Since the board
// comes back non-const, callers can change these again.
std::shared_ptr<Tilescape> build(const Setting& setting) {
  auto mdp = setting.layout == "walls and exits" ? wallsAndExits()
             : setting.layout == "tall board"    ? tallBoard()
                                                 : mdplab::gridworld::makeLayout(setting.layout);
  mdp->setNoise(setting.noise);
  mdp->setLivingReward(setting.livingReward);
  return mdp;
}

// Text for SCOPED_TRACE, so a failure names the case it comes from.
std::string describe(const Setting& s) {
  return s.layout + " noise " + std::to_string(s.noise) + " living reward " + std::to_string(s.livingReward) +
         " discount " + std::to_string(s.discount);
}

}  // namespace

// With no sweep every value stays 0 and the policy keeps the first of the tied actions: exit where
// exit comes first, otherwise north.
TEST(ValueIterationAgent, ZeroIterationsLeaveEveryValueAtZeroAndNorthFirst) {
  auto mdp = bookGrid();
  ValueIterationAgent<State> agent(mdp, 0.9, 0);
  EXPECT_TRUE(agent.values.empty());
  for (const State& s : mdp->getStates()) {
    EXPECT_EQ(agent.getValue(s), 0.0) << s;
    if (s.isTerminal()) continue;
    // Exit cells have exit as their first action, so they expect exit as their policy and their
    // Q-values are left unchecked.
    const bool exit = mdp->getPossibleActions(s).front() == "exit";
    EXPECT_EQ(agent.getPolicy(s), exit ? "exit" : "north") << s;
    if (exit) continue;
    for (const auto& a : mdp->getPossibleActions(s)) EXPECT_EQ(agent.getQValue(s, a), 0.0) << s << " " << a;
  }
}

// After one sweep only the exits hold their reward: with living reward 0, every other Q-value
// still reads next states worth 0.
TEST(ValueIterationAgent, OneIterationValuesOnlyTheExits) {
  auto mdp = bookGrid();
  ValueIterationAgent<State> agent(mdp, 0.9, 1);
  for (const State& s : mdp->getStates()) {
    const double expected = s == cell(3, 2) ? 1.0 : s == cell(3, 1) ? -1.0 : 0.0;
    EXPECT_EQ(agent.getValue(s), expected) << s;
  }
}

TEST(ValueIterationAgent, TwoIterationsReachTheCellBesideThePositiveExit) {
  auto mdp = bookGrid();
  ValueIterationAgent<State> agent(mdp, 0.9, 2);
  // East from (2, 2) reaches the exit cell with probability 0.8, worth 1 after the first sweep and
  // discounted by 0.9. The 0.2 of slips lands on cells still worth 0, which gives 0.72.
  EXPECT_DOUBLE_EQ(agent.getValue(cell(2, 2)), 0.8 * 0.9 * 1.0);
  const double east = agent.getQValue(cell(2, 2), "east");
  for (const char* other : {"north", "west", "south"}) EXPECT_LT(agent.getQValue(cell(2, 2), other), east);
  EXPECT_EQ(agent.getPolicy(cell(2, 2)), "east");
  EXPECT_EQ(agent.getAction(cell(2, 2)), "east");
}

// Built with no counts given, so these are the defaults of 100 iterations and discount 0.9.
TEST(ValueIterationAgent, HundredIterationsGiveTheKnownPolicy) {
  auto mdp = bookGrid();
  ValueIterationAgent<State> agent(mdp);
  EXPECT_EQ(agent.iterations, 100);
  EXPECT_EQ(agent.discount, 0.9);
  EXPECT_NEAR(agent.getValue(cell(0, 0)), 0.49, 0.005);
  const std::vector<std::pair<State, std::string>> policy{
      {cell(0, 0), "north"}, {cell(0, 1), "north"}, {cell(2, 0), "north"}, {cell(2, 1), "north"},
      {cell(0, 2), "east"},  {cell(1, 2), "east"},  {cell(2, 2), "east"},  {cell(1, 0), "west"},
      {cell(3, 0), "west"},  {cell(3, 1), "exit"},  {cell(3, 2), "exit"}};
  for (const auto& [s, action] : policy) EXPECT_EQ(agent.getPolicy(s), action) << s;
}

// A negative count runs no sweep and makes no backup.
TEST(ValueIterationAgent, NegativeIterationsRunNone) {
  ValueIterationAgent<State> agent(bookGrid(), 0.9, -3);
  EXPECT_TRUE(agent.values.empty());
  EXPECT_EQ(agent.backups, 0u);
}

// In these first turns every cell visited before an exit gets its update while its neighbours
// still read 0, so only the exits end with a value.
TEST(AsynchronousValueIterationAgent, TwelveIterationsReachOnlyTheExits) {
  auto mdp = bookGrid();
  AsynchronousValueIterationAgent<State> agent(mdp, 0.9, 12);
  for (const State& s : mdp->getStates()) {
    const double expected = s == cell(3, 2) ? 1.0 : s == cell(3, 1) ? -1.0 : 0.0;
    EXPECT_EQ(agent.getValue(s), expected) << s;
  }
}

TEST(AsynchronousValueIterationAgent, TwentyFourIterationsUpdateInPlace) {
  AsynchronousValueIterationAgent<State> agent(bookGrid(), 0.9, 24);
  EXPECT_DOUBLE_EQ(agent.getValue(cell(2, 2)), 0.72);
  // Updated earlier in the same pass, before (2, 2) had a value.
  EXPECT_EQ(agent.getValue(cell(1, 2)), 0.0);
}

// Built with no counts given, so this is the default of 1000 iterations; checked against 100 batch
// sweeps to within 0.5e-4.
TEST(AsynchronousValueIterationAgent, DefaultsToAThousandIterationsAndMatchesBatchToFourPlaces) {
  auto mdp = bookGrid();
  AsynchronousValueIterationAgent<State> cyclic(mdp);
  ValueIterationAgent<State> batch(mdp, 0.9, 100);
  EXPECT_EQ(cyclic.iterations, 1000);
  for (const State& s : mdp->getStates()) EXPECT_NEAR(cyclic.getValue(s), batch.getValue(s), 0.5e-4) << s;
}

// Each variant, used through the base class, gives the terminal state value 0 and neither a policy
// nor an action.
TEST(ValueIterationAgents, TerminalStateHasValueZeroAndNoActionInEveryVariant) {
  auto mdp = bookGrid();
  ValueIterationAgent<State> batch(mdp);
  AsynchronousValueIterationAgent<State> cyclic(mdp);
  PrioritizedSweepingValueIterationAgent<State> sweeping(mdp);
  // The casts give the braced list one element type, pointer to the base class, so the loop can
  // take it.
  for (ValueIterationAgent<State>* agent : {&batch, static_cast<ValueIterationAgent<State>*>(&cyclic),
                                            static_cast<ValueIterationAgent<State>*>(&sweeping)}) {
    EXPECT_EQ(agent->getValue(mdplab::gridworld::TERMINAL_STATE), 0.0);
    EXPECT_EQ(agent->getPolicy(mdplab::gridworld::TERMINAL_STATE), std::nullopt);
    EXPECT_EQ(agent->getAction(mdplab::gridworld::TERMINAL_STATE), std::nullopt);
  }
}

// Running again goes on from the values so far, as the Counter-based
// computation does.
TEST(ValueIterationAgents, RunningAgainContinuesFromTheValues) {
  // Three sweeps plus four more must leave the same bits as seven at once, so a second run starts
  // from the stored values rather than from zero.
  auto mdp = bookGrid();
  ValueIterationAgent<State> batch(mdp, 0.9, 3);
  batch.iterations = 4;
  batch.runValueIteration();
  expectSameBits(batch.values, ValueIterationAgent<State>(mdp, 0.9, 7).values);
  // For the cyclic agent, 24 turns run twice must equal 48 turns at once.
  AsynchronousValueIterationAgent<State> cyclic(mdp, 0.9, 24);
  cyclic.runValueIteration();
  expectSameBits(cyclic.values, AsynchronousValueIterationAgent<State>(mdp, 0.9, 48).values);
}

// Built from the board alone: discount, iteration count and theta are the defaults.
TEST(PrioritizedSweepingValueIterationAgent, KeepsItsDefaults) {
  PrioritizedSweepingValueIterationAgent<State> agent(bookGrid());
  EXPECT_EQ(agent.discount, 0.9);
  EXPECT_EQ(agent.iterations, 100);
  EXPECT_EQ(agent.theta, 1e-5);
}

// The flat-array sweeps against the Counter-based description, bit for bit,
// key order included.
TEST(ValueIterationAgents, FlatSweepsEqualTheCounterComputationBitForBit) {
  // Each setting is checked for every variant at several iteration counts, zero included.
  for (const Setting& setting : settings()) {
    SCOPED_TRACE(describe(setting));
    auto mdp = build(setting);
    const int n = static_cast<int>(mdp->getStates().size());
    // The tall board takes the Counter computation a while: fewer cases.
    const bool tall = n > 1000;
    for (int iterations : {0, 1, 2, 7, tall ? 20 : 60}) {
      SCOPED_TRACE("batch, iterations " + std::to_string(iterations));
      CounterValueIteration<State> reference(*mdp, setting.discount);
      reference.batch(iterations);
      expectSameBits(ValueIterationAgent<State>(mdp, setting.discount, iterations).values, reference.values);
    }
    // n - 1, n and n + 3 stop just before, exactly at and just after the end of a full cycle,
    // which exercises the wrap-around of the turn index.
    for (int iterations : {1, n - 1, n, n + 3, (tall ? 3 : 40) * n}) {
      SCOPED_TRACE("cyclic, iterations " + std::to_string(iterations));
      CounterValueIteration<State> reference(*mdp, setting.discount);
      reference.cyclic(iterations);
      expectSameBits(AsynchronousValueIterationAgent<State>(mdp, setting.discount, iterations).values,
                     reference.values);
    }
    // Two thetas: the smaller requeues almost every change, the larger lets many predecessors drop
    // out.
    for (int iterations : {1, 5, n, 100, tall ? 20000 : 5000}) {
      for (double theta : {1e-5, 0.05}) {
        SCOPED_TRACE("prioritized, iterations " + std::to_string(iterations) + " theta " + std::to_string(theta));
        CounterValueIteration<State> reference(*mdp, setting.discount);
        reference.prioritized(iterations, theta);
        expectSameBits(
            PrioritizedSweepingValueIterationAgent<State>(mdp, setting.discount, iterations, theta).values,
            reference.values);
      }
    }
  }
}

// Given enough turns, prioritized sweeping ends within 1e-4 of 1000 batch sweeps on every named
// layout.
TEST(PrioritizedSweepingValueIterationAgent, ReachesTheBatchFixedPointOnEveryLayout) {
  for (const std::string& name : mdplab::gridworld::layoutNames()) {
    SCOPED_TRACE(name);
    auto mdp = mdplab::gridworld::makeLayout(name);
    ValueIterationAgent<State> batch(mdp, 0.9, 1000);
    PrioritizedSweepingValueIterationAgent<State> sweeping(mdp, 0.9, 100000);
    for (const State& s : mdp->getStates()) EXPECT_NEAR(sweeping.getValue(s), batch.getValue(s), 1e-4) << s;
  }
}

// Finds the fewest batch sweeps that get within 1e-4 of the fixed point, then requires prioritized
// sweeping to reach that closeness with fewer backups.
TEST(PrioritizedSweepingValueIterationAgent, NeedsFewerBackupsThanBatchOnDiscountGrid) {
  auto mdp = mdplab::gridworld::getDiscountGrid();
  const Counter<State> fixedPoint = ValueIterationAgent<State>(mdp, 0.9, 1000).values;
  auto within = [&](ValueIterationAgent<State>& agent) {
    for (const auto& [s, v] : fixedPoint)
      if (std::fabs(agent.getValue(s) - v) > 1e-4) return false;
    return true;
  };
  int iterations = 0;
  // The loop has no cap: it ends at the first count whose values are all within 1e-4.
  for (;; ++iterations) {
    ValueIterationAgent<State> batch(mdp, 0.9, iterations);
    if (within(batch)) break;
  }
  // Rebuilt outside the loop, because each agent built in the loop ends with its iteration.
  const ValueIterationAgent<State> batch(mdp, 0.9, iterations);

  PrioritizedSweepingValueIterationAgent<State> sweeping(mdp, 0.9, 100000);
  ASSERT_TRUE(within(sweeping));
  EXPECT_LT(sweeping.backups, batch.backups) << "batch needs " << iterations << " iterations";
}

namespace {

// A made-up MDP over whole-number states: every state has zero to three
// actions, each with one to four outcomes of drawn probabilities (some 0)
// and rewards that depend on the action and the next state.
class DrawnMdp final : public mdplab::core::MarkovDecisionProcess<int> {
 public:
  // The same seed always draws the same MDP, since std::mt19937 and its modulo draws are fixed.
  // uniform(n) gives 0 to n - 1.
  DrawnMdp(int states, std::uint32_t seed) : actions_(static_cast<std::size_t>(states)) {
    std::mt19937 g(seed);
    auto uniform = [&](int n) { return static_cast<int>(g() % static_cast<std::uint32_t>(n)); };
    for (int s = 0; s < states; ++s) {
      // States are listed in steps of 7 modulo the count. With 300 states that is a permutation,
      // 0, 7, 14, ..., because 7 and 300 share no factor, and it starts at 0, the start state.
      order_.push_back((s * 7) % states);  // the MDP's own order, not 0, 1, 2, ...
      // Every fifth state has no actions, matching isTerminal; the others get one to three actions
      // named a0 to a2.
      const int count = s % 5 == 0 ? 0 : 1 + uniform(3);
      for (int a = 0; a < count; ++a) {
        auto& outcomes = transitions_[{s, "a" + std::to_string(a)}];
        const int n = 1 + uniform(4);
        double left = 1.0;
        for (int k = 0; k < n; ++k) {
          // The last outcome takes whatever probability is left, so each action's outcomes sum to
          // 1 up to rounding. Earlier outcomes are 0 one time in four, otherwise one to nine
          // tenths of what is left: with two outcomes, 0.3 then 0.7. Next states are drawn freely
          // and can repeat.
          const double p = k + 1 == n ? left : (uniform(4) == 0 ? 0.0 : left * (uniform(9) + 1) / 10.0);
          left -= p;
          outcomes.push_back({uniform(states), p});
        }
        actions_[static_cast<std::size_t>(s)].push_back("a" + std::to_string(a));
      }
    }
  }
  std::vector<int> getStates() const override { return order_; }
  int getStartState() const override { return order_.front(); }
  // Actions are stored by the state's own number, not by its place in the listed order.
  const mdplab::core::ActionList& getPossibleActions(const int& s) const override {
    return actions_[static_cast<std::size_t>(s)];
  }
  std::vector<Transition> getTransitionStatesAndProbs(const int& s, const mdplab::core::Action& a) const override {
    // std::map::at throws for a pair never drawn; the agents and the reference only ask about
    // listed actions.
    return transitions_.at({s, a});
  }
  // States divisible by 3 pay next % 4 - 1, from -1 to 2. The others pay 0.25 per character of the
  // action's name minus 0.1 per unit of next, so a0 into state 4 pays 0.5 - 0.4 = 0.1.
  mdplab::core::Number getReward(const int& s, const mdplab::core::Action& a, const int& next) const override {
    return (s % 3 == 0) ? mdplab::core::Number(next % 4 - 1) : mdplab::core::Number(0.25 * a.size() - 0.1 * next);
  }
  bool isTerminal(const int& s) const override { return s % 5 == 0; }

 private:
  std::vector<int> order_;
  std::vector<mdplab::core::ActionList> actions_;
  std::map<std::pair<int, mdplab::core::Action>, std::vector<Transition>> transitions_;
};

}  // namespace

// Three drawn MDPs of 300 states, each variant against its own reference; the sweeping agent's
// theta is left at its default, which the reference's 1e-5 matches.
TEST(ValueIterationAgents, AnyMdpGivesTheCounterComputationBitForBit) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto mdp = std::make_shared<DrawnMdp>(300, seed);
    for (int iterations : {1, 3, 40, 700}) {
      CounterValueIteration<int> batch(*mdp, 0.95), cyclic(*mdp, 0.95), sweeping(*mdp, 0.95);
      batch.batch(iterations);
      cyclic.cyclic(iterations);
      sweeping.prioritized(iterations, 1e-5);
      expectSameBits(ValueIterationAgent<int>(mdp, 0.95, iterations).values, batch.values);
      expectSameBits(AsynchronousValueIterationAgent<int>(mdp, 0.95, iterations).values, cyclic.values);
      expectSameBits(PrioritizedSweepingValueIterationAgent<int>(mdp, 0.95, iterations).values, sweeping.values);
    }
  }
}

namespace {
// BookGrid with one state missing from getStates, or one listed twice.
class DamagedBookGrid final : public mdplab::core::MarkovDecisionProcess<State> {
 public:
  // With duplicate set, (0, 0) is listed a second time; otherwise the last listed state is
  // dropped. Every other answer comes from the real BookGrid.
  explicit DamagedBookGrid(bool duplicate) : duplicate_(duplicate) {}
  std::vector<State> getStates() const override {
    auto states = grid_->getStates();
    if (duplicate_)
      states.push_back(cell(0, 0));
    else
      states.pop_back();
    return states;
  }
  State getStartState() const override { return grid_->getStartState(); }
  const mdplab::core::ActionList& getPossibleActions(const State& s) const override {
    return grid_->getPossibleActions(s);
  }
  std::vector<Transition> getTransitionStatesAndProbs(const State& s, const mdplab::core::Action& a) const override {
    return grid_->getTransitionStatesAndProbs(s, a);
  }
  mdplab::core::Number getReward(const State& s, const mdplab::core::Action& a, const State& n) const override {
    return grid_->getReward(s, a, n);
  }
  bool isTerminal(const State& s) const override { return grid_->isTerminal(s); }

 private:
  std::shared_ptr<Tilescape> grid_ = mdplab::gridworld::getBookGrid();
  bool duplicate_;
};

// Gives the message of the std::invalid_argument that building an agent throws, or "no error" if
// it builds.
std::string planningError(bool duplicate) {
  try {
    ValueIterationAgent<State> agent(std::make_shared<DamagedBookGrid>(duplicate), 0.9, 1);
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "no error";
}
}  // namespace

TEST(ValueIterationAgent, NamesTheStateThatGetStatesMisses) {
  // The dropped last state is (3, 2), which other states still reach, so the message names it.
  EXPECT_EQ(planningError(false), "value iteration: the state (3, 2) is reachable but missing from getStates()");
  EXPECT_EQ(planningError(true), "value iteration: getStates() lists the state (0, 0) twice");
}

// The largest |a - b| over the states of either Counter.
double largestDifference(const Counter<State>& a, const Counter<State>& b) {
  // Both directions are checked, so a state present in only one Counter still counts, read against
  // the other's value through get.
  double largest = 0.0;
  for (const auto& [s, v] : a) largest = std::max(largest, std::fabs(v - b.get(s)));
  for (const auto& [s, v] : b) largest = std::max(largest, std::fabs(a.get(s) - v));
  return largest;
}

// With a tolerance, batch value iteration stops after the first sweep whose
// largest change is below it, and reports that sweep and that change; its
// values are those of running exactly that many sweeps.
TEST(ValueIterationAgent, ToleranceStopsAfterTheFirstSweepThatChangesLess) {
  // The tall board is skipped to keep the reference runs short.
  for (const Setting& setting : settings()) {
    if (setting.layout == "tall board") continue;
    SCOPED_TRACE(describe(setting));
    auto mdp = build(setting);
    for (double tolerance : {0.5, 1e-3, 1e-9}) {
      SCOPED_TRACE("tolerance " + std::to_string(tolerance));
      // The cap of 400 sweeps applies only if the tolerance is never met.
      ValueIterationAgent<State> agent(mdp, setting.discount, 400, {.tolerance = tolerance});
      const mdplab::planning::PlanningReport report = agent.report();
      ASSERT_GE(report.iterations, 1);
      CounterValueIteration<State> before(*mdp, setting.discount), after(*mdp, setting.discount);
      // The references one sweep before and at the reported count give the last sweep's change,
      // which must equal the reported residual.
      before.batch(static_cast<int>(report.iterations) - 1);
      after.batch(static_cast<int>(report.iterations));
      expectSameBits(agent.values, after.values);
      EXPECT_EQ(report.residual, largestDifference(after.values, before.values));
      EXPECT_EQ(report.converged, report.residual < tolerance);
      // If it stopped after the second sweep or later, the sweep before must have changed by at
      // least the tolerance, so this was the first quiet one.
      if (report.converged && report.iterations > 1) {
        CounterValueIteration<State> earlier(*mdp, setting.discount);
        earlier.batch(static_cast<int>(report.iterations) - 2);
        EXPECT_GE(largestDifference(before.values, earlier.values), tolerance);
      }
      // Not converged means no sweep was quiet enough, so every allowed sweep ran.
      if (!report.converged) {
        EXPECT_EQ(report.iterations, 400);
      }
    }
  }
}

// Without a tolerance every iteration runs, and the report still gives the
// last sweep's (or cycle's, or update's) change.
TEST(ValueIterationAgents, WithoutAToleranceEveryIterationRunsAndIsReported) {
  auto mdp = bookGrid();
  // Without a tolerance the report is never converged, yet it still carries the fifth sweep's
  // largest change against four sweeps.
  ValueIterationAgent<State> batch(mdp, 0.9, 5);
  EXPECT_EQ(batch.report().iterations, 5);
  EXPECT_FALSE(batch.report().converged);
  EXPECT_EQ(batch.report().residual,
            largestDifference(batch.values, ValueIterationAgent<State>(mdp, 0.9, 4).values));
  AsynchronousValueIterationAgent<State> cyclic(mdp, 0.9, 30);
  EXPECT_EQ(cyclic.report().iterations, 30);
  EXPECT_FALSE(cyclic.report().converged);
  // Zero iterations with a tolerance report no sweep and leave values empty.
  ValueIterationAgent<State> none(mdp, 0.9, 0, {.tolerance = 1.0});
  EXPECT_EQ(none.report().iterations, 0);
  EXPECT_TRUE(none.values.empty());
}

// The cyclic agent stops at the end of the first full cycle in which no
// value moved by the tolerance; its values are those of that many turns.
TEST(AsynchronousValueIterationAgent, ToleranceStopsAtTheEndOfAQuietCycle) {
  for (const Setting& setting : settings()) {
    if (setting.layout == "tall board") continue;
    SCOPED_TRACE(describe(setting));
    auto mdp = build(setting);
    // n is the length of one cycle, one turn for each listed state.
    const long long n = static_cast<long long>(mdp->getStates().size());
    AsynchronousValueIterationAgent<State> agent(mdp, setting.discount, 1000000, {.tolerance = 1e-4});
    const mdplab::planning::PlanningReport report = agent.report();
    EXPECT_TRUE(report.converged);
    EXPECT_LT(report.residual, 1e-4);
    // Stopping is checked only at cycle ends, so the turn count is a whole number of cycles.
    EXPECT_EQ(report.iterations % n, 0);
    // Each state moves once per cycle: the last cycle's change is the
    // difference to the values a cycle earlier, and the cycle before it was
    // not yet quiet.
    auto turns = [&](long long k) {
      CounterValueIteration<State> reference(*mdp, setting.discount);
      reference.cyclic(static_cast<int>(k));
      return reference.values;
    };
    // Values at the reported turn and one cycle earlier; their largest difference is the last
    // cycle's change.
    const Counter<State> last = turns(report.iterations), before = turns(report.iterations - n);
    expectSameBits(agent.values, last);
    EXPECT_EQ(report.residual, largestDifference(last, before));
    // Only with two full cycles behind it can the cycle before the last be checked for not yet
    // being quiet.
    if (report.iterations >= 2 * n) {
      EXPECT_GE(largestDifference(before, turns(report.iterations - 2 * n)), 1e-4);
    }
  }
}

// Prioritized sweeping counts its turns and reports an empty queue as converged.
TEST(PrioritizedSweepingValueIterationAgent, ReportsTurnsAndAnEmptyQueue) {
  auto mdp = bookGrid();
  // Seven turns leave states still queued, so the run is not converged.
  PrioritizedSweepingValueIterationAgent<State> shortRun(mdp, 0.9, 7);
  EXPECT_EQ(shortRun.report().iterations, 7);
  EXPECT_FALSE(shortRun.report().converged);
  // With a large cap the queue empties first, which the report counts as converged before the cap.
  PrioritizedSweepingValueIterationAgent<State> longRun(mdp, 0.9, 100000);
  EXPECT_TRUE(longRun.report().converged);
  EXPECT_LT(longRun.report().iterations, 100000);
  EXPECT_LE(longRun.report().residual, 1.0);
}

// The grid world compiles itself from its board into the rows the generic
// builder makes through the MDP interface, bit for bit, with its actions
// numbered in order of first appearance or as a list names them: every
// layout under several noises and rewards, walls that make a west neighbour
// the state just before (as a south one would be), and a board of one cell.
// Compiled without its list of states it sweeps to the same bits.
TEST(CompiledModel, TheGridWorldCompilesItselfAsTheInterfaceDoes) {
  using C = mdplab::gridworld::Cell;
  // Adds cases with living reward noise - 0.3, so noise 0.5 pays 0.2 a step, on boards with walls
  // and on a single-cell board.
  const C _ = " ", W = "#", S = "S";
  std::vector<Setting> cases = settings();
  for (double noise : {2.0 / 3.0, 0.5, 0.1})
    for (const char* layout : {"walls and exits", "BridgeGrid", "narrow", "one cell"})
      cases.push_back({layout, noise, noise - 0.3, 0.9});
  for (const Setting& setting : cases) {
    SCOPED_TRACE(describe(setting));
    std::shared_ptr<Tilescape> mdp;
    if (setting.layout == "narrow")
      mdp = std::make_shared<Tilescape>(std::vector<std::vector<C>>{{W, _, W, 5}, {W, W, _, -2}, {S, _, _, W}});
    else if (setting.layout == "one cell")
      mdp = std::make_shared<Tilescape>(std::vector<std::vector<C>>{{S}});
    else
      mdp = build(setting);
    // Set again because the narrow and one-cell boards bypass build.
    mdp->setNoise(setting.noise);
    mdp->setLivingReward(setting.livingReward);
    // An empty list numbers actions by first appearance; the other fixes their order and names one
    // that no state offers.
    for (const mdplab::core::ActionList& names :
         {mdplab::core::ActionList{}, mdplab::core::ActionList{"exit", "south", "east", "north", "west", "unused"}}) {
      const auto generic = mdplab::planning::compileThroughInterface(*mdp, names);
      const auto direct = mdplab::planning::compileMdp(*mdp, names);
      // Asserted first, since the shape comparisons after it read the shared shapes.
      ASSERT_TRUE(direct.model.sharesShapes());
      EXPECT_EQ(direct.model.actions(), generic.model.actions());
      EXPECT_EQ(direct.model.sharedShapes().shapes(), generic.model.sharedShapes().shapes());
      EXPECT_TRUE(direct.model.sharedShapes() == generic.model.sharedShapes());
      EXPECT_EQ(direct.states, generic.states);
      EXPECT_EQ(direct.states, mdp->getStates());
      // Compiled without the list of states: the model keeps the same count but no states come
      // back.
      const auto stateless =
          mdplab::planning::compileMdp(*mdp, names, mdplab::planning::RowStorage::sharedShapes, false);
      EXPECT_TRUE(stateless.states.empty());
      ASSERT_EQ(stateless.model.states(), generic.model.states());
      std::vector<double> values(generic.model.states()), swept(values.size()), sweptStateless(values.size());
      // Arbitrary starting values that differ by state, e.g. state 3 starts at 0.25, so a sweep
      // that mixed up rows would show in the bits.
      for (std::size_t s = 0; s < values.size(); ++s) values[s] = 0.25 * static_cast<double>(s % 7) - 0.5;
      generic.model.sweep(setting.discount, values, swept);
      stateless.model.sweep(setting.discount, values, sweptStateless);
      EXPECT_EQ(sweptStateless, swept);
    }
  }
}
