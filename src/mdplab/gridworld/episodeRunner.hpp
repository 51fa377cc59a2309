#pragma once
// The episode runner: one episode of the grid world from the start state to
// the terminal state (or a step limit), played by the episode loop with what
// it shows, says and waits for given as callbacks.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "mdplab/agents/episodeLoop.hpp"
#include "mdplab/agents/learningAgents.hpp"
#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/core/stepLimit.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/gridworld/samplingTables.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"

namespace mdplab::gridworld {

// Prints the text and a line end on standard output.
void printString(std::string_view text);

// The episode loop's callbacks and stand-ins, as the grid world's callers name them.
using agents::AgentReturnedNoAction;
using agents::AgentsChoice;
using agents::NoDisplay;
using agents::NoMessages;
using agents::NoPause;

// What one episode came to, beyond its discounted return.
struct EpisodeRecord {
  double undiscountedReturn = 0.0;
  int steps = 0;           // actions taken, the exit included
  bool truncated = false;  // ended by the step limit, not at the terminal state
};

// The agent as a Q-learner whose quiet episodes in the environment the
// episode loop plays by runLearnerEpisode, exactly as its general path
// would: QLearningAgent itself, choosing and learning by its table, its
// legal lists those of the environment's MDP (TilescapeActions). Null for
// any other agent.
inline agents::QLearningAgent<State>* learnerWithOwnLoop(agents::Agent<State>* agent,
                                                         const TilescapeEnvironment& environment) {
  auto* learner = dynamic_cast<agents::QLearningAgent<State>*>(agent);  // learnsByRows turns subclasses away
  if (!learner) return nullptr;
  const auto* actions = learner->actionFn.template target<TilescapeActions>();
  if (!actions || actions->mdp != environment.tilescape || !learner->learnsByRows()) return nullptr;
  return learner;
}

// One quiet episode of a Q-learner that chooses its own actions, step for
// step what the episode loop's general path does with it (the same draws,
// table, hooks' accounting, record and return), but carrying the state's
// row in the table from the update of one step to the choice of the next,
// and asking neither the action function nor a decision: the legal lists are
// the MDP's, the learner is QLearningAgent itself (learnerWithOwnLoop).
inline double runLearnerEpisode(agents::QLearningAgent<State>& learner, TilescapeEnvironment& environment,
                                double discount, EpisodeRecord* record, int stepLimit) {
  constexpr std::uint32_t noRow = agents::QTable<State>::npos;
  const SamplingTables& tables = environment.currentTables();
  // The learner's draws and the environment's, each from its own generator
  // (one and the same in the programs).
  core::MersenneTwister& learnerGenerator = learner.generator();
  core::MersenneTwister& environmentGenerator = environment.generator();
  const Tilescape& mdp = *environment.tilescape;
  double returns = 0;
  double totalDiscount = 1.0;
  EpisodeRecord counted;
  environment.reset();
  learner.startEpisode();
  State state = environment.state;
  const ActionList* legal = &mdp.getPossibleActions(state);
  std::uint32_t row = noRow;  // the state's row, once known
  for (;;) {
    if (legal->empty()) break;
    if (stepLimit > 0 && counted.steps >= stepLimit) {
      counted.truncated = true;
      break;
    }
    if (row == noRow) row = learner.q_values.rowAt(state);
    const std::size_t index = learner.chooseAtRow(state, row, *legal, learnerGenerator);
    const double r = core::uniformFrom(environmentGenerator);
    const auto [nextState, reward] = tables.sample(state, ActionRef(*legal, index), r);
    environment.state = nextState;
    const ActionList& nextLegal = mdp.getPossibleActions(nextState);
    row = learner.observeAtRow(state, row, nextState, nextLegal, reward.value());
    returns += reward.value() * totalDiscount;
    totalDiscount *= discount;
    counted.undiscountedReturn += reward.value();
    ++counted.steps;
    state = nextState;
    legal = &nextLegal;
  }
  learner.stopEpisode();
  if (record) *record = counted;
  return returns;
}

// The environment as the episode loop meets it: itself, and for a
// row-carrying learner its quiet episodes by runLearnerEpisode, the loop's
// specialised path (kept a loop of its own: folded into the general one as
// a kind of step it ran slower).
class TilescapeEpisodes {
 public:
  explicit TilescapeEpisodes(TilescapeEnvironment& environment) : environment_(environment) {}

  void reset() { environment_.reset(); }
  State getCurrentState() const { return environment_.state; }
  const ActionList& getPossibleActions(const State& state) const { return environment_.getPossibleActions(state); }
  std::pair<State, Number> doAction(const Action& action) { return environment_.doAction(action); }
  std::pair<State, Number> doAction(ActionRef action) { return environment_.doAction(action); }

  agents::QLearningAgent<State>* learnerByRows(agents::Agent<State>* agent) const {
    return learnerWithOwnLoop(agent, environment_);
  }
  agents::EpisodeOutcome playByRows(agents::QLearningAgent<State>& learner, double discount, core::StepLimit limit) {
    EpisodeRecord record;
    const double discounted =
        runLearnerEpisode(learner, environment_, discount, &record, static_cast<int>(limit.maxSteps));
    return {discounted, record.undiscountedReturn, record.steps, record.truncated};
  }

 private:
  TilescapeEnvironment& environment_;
};

// Plays one episode from the start state to the terminal state and returns
// its discounted return. The agent (may be null) takes part in the episode
// hooks when it offers them. With a step limit above 0, an episode that has
// taken that many steps short of the terminal state ends there, truncated.
// The record, if given, is filled in.
template <class Decision, class Display, class Message, class Pause>
double runEpisode(agents::Agent<State>* agent, TilescapeEnvironment& environment, double discount,
                  Decision&& decision, Display&& display, Message&& message, Pause&& pause, int episode,
                  EpisodeRecord* record = nullptr, int stepLimit = 0) {
  TilescapeEpisodes episodes(environment);
  const agents::EpisodeOutcome outcome =
      agents::playEpisode<State>(episodes, agent, discount, core::StepLimit{stepLimit}, episode, decision, display,
                                 message, pause);
  if (record) *record = {outcome.undiscountedReturn, static_cast<int>(outcome.steps), outcome.truncated};
  return outcome.discountedReturn;
}

}  // namespace mdplab::gridworld
