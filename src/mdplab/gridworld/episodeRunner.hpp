#pragma once
// The episode runner: one episode from the start state to the terminal
// state (or a step limit), with what it shows, says and waits for given as
// callbacks.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "mdplab/agents/learningAgents.hpp"
#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/gridworld/samplingTables.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"

namespace mdplab::gridworld {

// Prints the text and a line end on standard output.
void printString(std::string_view text);

// Callback stand-ins that do nothing; with NoMessages the runner builds no
// message text at all.
struct NoDisplay {
  void operator()(const State&) const {}
};
struct NoMessages {
  void operator()(std::string_view) const {}
};
struct NoPause {
  void operator()() const {}
};

// "None" printed as users' transcripts know the message: kept as it is on purpose.
class AgentReturnedNoAction : public std::runtime_error {
 public:
  AgentReturnedNoAction() : std::runtime_error("Error: Agent returned None action") {}
};

// The decision "the agent's own choice" (Agent::chooseAction). Named rather
// than written as a function, it lets the runner play a quiet episode of a
// Q-learner by a loop of its own (runLearnerEpisode) where one applies.
struct AgentsChoice {};

// The environment's step by a decision's answer: by text or by place.
inline std::pair<State, Number> takeDecided(TilescapeEnvironment& environment, const MaybeAction& action) {
  return environment.doAction(*action);
}
inline std::pair<State, Number> takeDecided(TilescapeEnvironment& environment, ActionRef action) {
  return environment.doAction(action);
}

// What one episode came to, beyond its discounted return.
struct EpisodeRecord {
  double undiscountedReturn = 0.0;
  int steps = 0;           // actions taken, the exit included
  bool truncated = false;  // ended by the step limit, not at the terminal state
};

namespace detail {

// The agent's choice for the state: the decision's, or the agent's own.
template <class Decision>
auto decide(Decision& decision, agents::Agent<State>* agent, const State& state) {
  if constexpr (std::is_same_v<std::decay_t<Decision>, AgentsChoice>)
    return agent ? agent->chooseAction(state) : ActionRef{};
  else
    return decision(state);
}

}  // namespace detail

// The agent as a Q-learner whose quiet episodes in the environment the
// runner plays by its own loop (runLearnerEpisode), exactly as the general
// loop would: QLearningAgent itself, choosing and learning by its table,
// its legal lists those of the environment's MDP (TilescapeActions). Null
// for any other agent.
inline agents::QLearningAgent<State>* learnerWithOwnLoop(agents::Agent<State>* agent,
                                                         const TilescapeEnvironment& environment) {
  auto* learner = dynamic_cast<agents::QLearningAgent<State>*>(agent);  // learnsByRows turns subclasses away
  if (!learner) return nullptr;
  const auto* actions = learner->actionFn.template target<TilescapeActions>();
  if (!actions || actions->mdp != environment.tilescape || !learner->learnsByRows()) return nullptr;
  return learner;
}

// One quiet episode of a Q-learner that chooses its own actions, step for
// step what runEpisode's general loop does with it (the same draws, table,
// hooks' accounting, record and return), but carrying the state's row in
// the table from the update of one step to the choice of the next, and
// asking neither the action function nor a decision: the legal lists are
// the MDP's, the learner is QLearningAgent itself (learnerWithOwnLoop).
inline double runLearnerEpisode(agents::QLearningAgent<State>& learner, TilescapeEnvironment& environment,
                                double discount, EpisodeRecord* record, int stepLimit) {
  constexpr std::uint32_t noRow = agents::QTable<State>::npos;
  const SamplingTables& tables = environment.currentTables();
  core::MersenneTwister& generator = core::generator();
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
    const std::size_t index = learner.chooseAtRow(state, row, *legal, generator);
    const double r = core::uniformFrom(generator);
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

// Plays one episode from the start state to the terminal state and returns
// its discounted return. The agent (may be null) takes part in the episode
// hooks when it offers them. With a step limit above 0, an episode that has
// taken that many steps short of the terminal state ends there, truncated.
// The record, if given, is filled in.
template <class Decision, class Display, class Message, class Pause>
double runEpisode(agents::Agent<State>* agent, TilescapeEnvironment& environment, double discount,
                  Decision&& decision, Display&& display, Message&& message, Pause&& pause, int episode,
                  EpisodeRecord* record = nullptr, int stepLimit = 0) {
  constexpr bool messages = !std::is_same_v<std::decay_t<Message>, NoMessages>;
  if constexpr (std::is_same_v<std::decay_t<Decision>, AgentsChoice> && !messages &&
                std::is_same_v<std::decay_t<Display>, NoDisplay> && std::is_same_v<std::decay_t<Pause>, NoPause>) {
    if (auto* learner = learnerWithOwnLoop(agent, environment))
      return runLearnerEpisode(*learner, environment, discount, record, stepLimit);
  }
  double returns = 0;
  double totalDiscount = 1.0;
  EpisodeRecord counted;
  environment.reset();
  agents::EpisodeHooks<State>* hooks = agent ? agent->episodeHooks() : nullptr;
  if (hooks) hooks->startEpisode();
  if constexpr (messages) message("BEGINNING EPISODE: " + std::to_string(episode) + "\n");
  for (;;) {
    const State state = environment.getCurrentState();
    display(state);
    pause();
    if (environment.getPossibleActions(state).empty()) {
      if constexpr (messages)
        message("EPISODE " + std::to_string(episode) + " COMPLETE: RETURN WAS " + core::formatDouble(returns) +
                "\n");
      if (hooks) hooks->stopEpisode();
      if (record) *record = counted;
      return returns;
    }
    if (stepLimit > 0 && counted.steps >= stepLimit) {
      if constexpr (messages)
        message("EPISODE " + std::to_string(episode) + " TRUNCATED AFTER " + std::to_string(counted.steps) +
                " STEPS: RETURN WAS " + core::formatDouble(returns) + "\n");
      if (hooks) hooks->stopEpisode();
      counted.truncated = true;
      if (record) *record = counted;
      return returns;
    }
    // A decision answers with an action of its own (MaybeAction) or with its
    // place in a legal list (ActionRef, as Agent::chooseAction does), which
    // reaches the environment by that place.
    const auto decided = detail::decide(decision, agent, state);
    if (!decided) throw AgentReturnedNoAction();
    const Action& action = *decided;
    const auto [nextState, reward] = takeDecided(environment, decided);
    if constexpr (messages)
      message("Started in state: " + state.toString() + "\nTook action: " + action +
              "\nEnded in state: " + nextState.toString() + "\nGot reward: " + reward.toString() + "\n");
    if (hooks) hooks->observeTransition(state, action, nextState, reward.value());
    returns += reward.value() * totalDiscount;
    totalDiscount *= discount;
    counted.undiscountedReturn += reward.value();
    ++counted.steps;
  }
}

}  // namespace mdplab::gridworld
