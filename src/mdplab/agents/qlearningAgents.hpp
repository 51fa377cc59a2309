#pragma once
// The tabular Q-learner.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "mdplab/agents/learnerArchive.hpp"
#include "mdplab/agents/learningAgents.hpp"
#include "mdplab/agents/qTable.hpp"
#include "mdplab/core/probability.hpp"
#include "mdplab/core/random.hpp"

namespace mdplab::agents {

using core::Action;
using core::ActionList;
using core::ActionRef;
using core::MaybeAction;
using core::OptionValue;

// Which of QLearningAgent's choices a subclass makes its own way, declared
// when it is built, so that the learner's fast paths are taken exactly where
// they give the subclass's answers.
struct QLearnerOverrides {
  // getAction chooses otherwise, or does more than choose (records the
  // move): a runner that asks for the choice (chooseAction) is given
  // getAction's answer.
  bool getAction = false;
  // getQValue answers from a Q-function of its own: values, policies and
  // updates ask it for every Q-value instead of reading the table.
  bool getQValue = false;
};

// Q-learning over a table of Q-values, q_values, read as the Counter of
// (state, action) pairs.
//
// Subclasses change what they need, e.g. only update (a decaying learning
// rate), and keep the fast paths; one that overrides getAction or getQValue
// says so in the QLearnerOverrides it passes to this constructor.
template <class State>
class QLearningAgent : public ReinforcementAgent<State> {
 public:
  using QKey = std::pair<State, Action>;

  explicit QLearningAgent(ReinforcementOptions<State> options = {}, int index = 0, QLearnerOverrides overrides = {})
      : ReinforcementAgent<State>(std::move(options), index),
        ownChoice_(!overrides.getAction),
        tableRead_(!overrides.getQValue) {}

  // 0 for a pair never updated (and the read inserts it, as Counters do).
  double getQValue(const State& state, const Action& action) override { return q_values[QKey(state, action)]; }

  // The best Q-value over the legal actions; 0 without legal actions.
  double computeValueFromQValues(const State& state) { return bestValue(state, this->getLegalActions(state)); }

  // A uniform random choice among the exactly-best legal actions (one draw,
  // also for a single candidate); nothing without legal actions.
  MaybeAction computeActionFromQValues(const State& state) {
    return bestAction(state, this->getLegalActions(state));
  }

  // Epsilon-greedy: one coin flip and one uniform choice per call with legal
  // actions, no draw without them.
  MaybeAction getAction(const State& state) override {
    const ActionRef action = choose(state);
    return action ? MaybeAction(*action) : std::nullopt;
  }

  // The same choice, as its place in the legal list; getAction's answer
  // where a subclass declared a getAction of its own.
  ActionRef chooseAction(const State& state) override {
    if (!ownChoice_) return ReinforcementAgent<State>::chooseAction(state);
    return choose(state);
  }

  // Throws what the action function throws for a state it does not know
  // (std::out_of_range for a cell off the grid), before anything is learnt.
  void update(const State& state, const Action& action, const State& nextState, double reward) override {
    const bool table = tableRead_;
    // A state with a row had its legal actions asked for: known good.
    const std::uint32_t row = table ? q_values.rowFound(state) : QTable<State>::npos;
    if (row == QTable<State>::npos) (void)this->getLegalActions(state);
    const double alpha = this->alpha;
    const double target = reward + this->discount * computeValueFromQValues(nextState);
    if (table) {
      // After the target: reading it may insert.
      q_values.changeValue(row, state, action, [&](double& q) { q = (1 - alpha) * q + alpha * target; });
      return;
    }
    const double updated = (1 - alpha) * getQValue(state, action) + alpha * target;
    q_values[QKey(state, action)] = updated;
  }

  // ---- One step by the state's row in the table, for an episode loop that
  // carries that row from step to step (see learnsByRows) ----

  // True when chooseAction and observeTransition are exactly this class's,
  // reading the table: no subclass, no override declared.
  bool learnsByRows() const { return ownChoice_ && tableRead_ && typeid(*this) == typeid(QLearningAgent); }

  // chooseAction(state) as a place in legal, the state's legal list (not
  // empty); row is q_values.rowAt(state), g the generator draws come from.
  [[gnu::always_inline]] std::size_t chooseAtRow(const State& state, std::uint32_t row, const ActionList& legal,
                                                 core::MersenneTwister& g) {
    if (core::uniformFrom(g) < this->epsilon) {
      const std::size_t index = core::randomIndexFrom(g, legal.size());
      q_values.actedAtRow(row, legal, index);
      return index;
    }
    return q_values.bestIndexAt(row, state, legal, g);
  }

  // observeTransition(state, the action chooseAtRow just chose there,
  // nextState, reward), nextLegal being nextState's legal list. Returns
  // nextState's row, npos where it offers nothing.
  [[gnu::always_inline]] std::uint32_t observeAtRow(const State& state, std::uint32_t row, const State& nextState,
                                                    const ActionList& nextLegal, double reward) {
    this->episodeRewards += reward;
    const double alpha = this->alpha;
    std::uint32_t nextRow = QTable<State>::npos;
    double nextValue = 0.0;
    if (!nextLegal.empty()) {
      nextRow = q_values.rowAt(nextState);
      nextValue = q_values.bestValueAt(nextRow, nextState, nextLegal);
    }
    const double target = reward + this->discount * nextValue;
    // After the target: reading it may insert.
    q_values.changeTaken(row, state, [&](double& q) { q = (1 - alpha) * q + alpha * target; });
    return nextRow;
  }
  // ---- end of the step by row ----

  // Run before each planning step of a learner that plans within its
  // update (Dyna-Q; it may throw to stop them), so that a long planning
  // phase can be interrupted; empty: nothing runs. A learner that plans
  // nothing ignores it.
  virtual void betweenPlanningSteps(std::function<void()> /*check*/) {}

  // What the learner keeps beyond its Q-table and episode accounting,
  // written so that restoreExtras, on a learner of the same kind and
  // settings, makes it continue exactly as this one: nothing for Q-learning.
  virtual void saveExtras(LearnerWriter<State>& /*archive*/) const {}
  virtual void restoreExtras(LearnerReader<State>& /*archive*/) {}

  MaybeAction getPolicy(const State& state) override { return computeActionFromQValues(state); }

  // The generator every draw of this learner takes its words from: the
  // process-wide one unless its owner gives another, which must outlive
  // the draws (the Python package's learners draw from their own).
  core::MersenneTwister& generator() const { return *generator_; }
  void drawFrom(core::MersenneTwister& generator) { generator_ = &generator; }
  double getValue(const State& state) override { return computeValueFromQValues(state); }

  // The Q-table, keyed by (state, action).
  QTable<State> q_values;

 private:
  // Epsilon-greedy over the legal list: the chosen place, or none.
  ActionRef choose(const State& state) {
    const ActionList& legal = this->getLegalActions(state);
    if (legal.empty()) return {};
    core::MersenneTwister& g = *generator_;
    if (tableRead_) return ActionRef(legal, chooseAtRow(state, q_values.rowAt(state), legal, g));
    if (core::uniformFrom(g) < this->epsilon) return ActionRef(legal, core::randomIndexFrom(g, legal.size()));
    return ActionRef(legal, bestIndexByQValues(state, legal));
  }

  double bestValue(const State& state, const ActionList& legal) {
    if (legal.empty()) return 0.0;
    if (tableRead_) return q_values.bestValueAt(q_values.rowAt(state), state, legal);
    const std::vector<double> values = qValuesOf(state, legal);
    return largestOf(values.size(), [&](std::size_t i) { return values[i]; });
  }

  // The candidates are the legal actions whose Q-value equals the best
  // exactly, in the legal order; one uniform index picks among them.
  MaybeAction bestAction(const State& state, const ActionList& legal) {
    if (legal.empty()) return std::nullopt;
    if (tableRead_) return legal[q_values.bestIndexAt(q_values.rowAt(state), state, legal, *generator_)];
    return legal[bestIndexByQValues(state, legal)];
  }

  // The draw among the best, each Q-value asked of getQValue once (legal not empty).
  std::size_t bestIndexByQValues(const State& state, const ActionList& legal) {
    const std::vector<double> values = qValuesOf(state, legal);
    auto value = [&](std::size_t i) { return values[i]; };
    return drawAmongBest(values.size(), largestOf(values.size(), value), value, *generator_);
  }

  // getQValue of each legal action, asked once each, in the legal order.
  std::vector<double> qValuesOf(const State& state, const ActionList& legal) {
    std::vector<double> values;
    values.reserve(legal.size());
    for (const Action& action : legal) values.push_back(getQValue(state, action));
    return values;
  }

  // The fast paths: the choice made here rather than by getAction, and
  // Q-values read from the table rather than asked of getQValue.
  const bool ownChoice_;
  const bool tableRead_;
  core::MersenneTwister* generator_ = &core::generator();
};

}  // namespace mdplab::agents
