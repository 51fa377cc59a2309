#pragma once
// The episode loop: an agent plays an episode in an environment from the
// start state to a state that offers no action or to the step limit, step
// by step, and one such step (choose, act, observe) for a caller that keeps
// an endless episode of its own. What the episode shows, says and waits for
// are callbacks; with the stand-ins that do nothing the loop builds no
// message text at all. Draws are the agent's and the environment's, in that
// order, step by step.
#include <concepts>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "mdplab/agents/learningAgents.hpp"
#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/core/stepLimit.hpp"
#include "mdplab/core/types.hpp"

namespace mdplab::agents {

// What the loop asks of an environment, as core::Environment names it; the
// step takes the chosen place (ActionRef) where the environment takes one,
// else the action itself. A reward is a number or converts to one.
template <class Env, class State>
concept EpisodeEnvironment = requires(Env& env, const State& state, const ActionRef& action) {
  env.reset();
  { env.getCurrentState() } -> std::convertible_to<State>;
  { env.getPossibleActions(state) } -> std::convertible_to<const ActionList&>;
  requires requires { env.doAction(action); } || requires { env.doAction(*action); };
};

// What one episode came to.
struct EpisodeOutcome {
  double discountedReturn = 0.0;
  double undiscountedReturn = 0.0;
  long long steps = 0;     // actions taken, the exit included
  bool truncated = false;  // ended by the step limit, not at the terminal state
};

// An environment that plays a Q-learner's quiet episodes by its rows in
// the table, carried from the update of one step to the choice of the next
// (QLearningAgent::chooseAtRow, observeAtRow), step for step what the
// general path does with it: learnerByRows(agent) is the agent as such a
// learner, its legal lists the environment's own, or null;
// playByRows(learner, discount, limit) plays the episode.
template <class Env, class State>
concept PlaysLearnersByRows = requires(Env& env, Agent<State>* agent, QLearningAgent<State>& learner) {
  { env.learnerByRows(agent) } -> std::same_as<QLearningAgent<State>*>;
  { env.playByRows(learner, 0.0, core::StepLimit{}) } -> std::same_as<EpisodeOutcome>;
};

// The decision "the agent's own choice" (Agent::chooseAction). Named rather
// than written as a function, it lets the loop take a Q-learner's quiet
// episodes by its rows (PlaysLearnersByRows) where the environment offers them.
struct AgentsChoice {};

// Callback stand-ins that do nothing; with NoMessages no message text is built.
struct NoDisplay {
  template <class State>
  void operator()(const State&) const {}
};
struct NoMessages {
  void operator()(std::string_view) const {}
};
struct NoPause {
  void operator()() const {}
};
struct NothingBetweenSteps {
  void operator()() const {}
};

// "None" printed as users' transcripts know the message: kept as it is on purpose.
class AgentReturnedNoAction : public std::runtime_error {
 public:
  AgentReturnedNoAction() : std::runtime_error("Error: Agent returned None action") {}
};

// What a step does by default when the decision gives no action.
struct FailWithNoAction {
  [[noreturn]] void operator()() const { throw AgentReturnedNoAction(); }
};

namespace detail {

template <class Callback, class StandIn>
constexpr bool isStandIn = std::is_same_v<std::decay_t<Callback>, StandIn>;

// The agent's episode hooks: a learner's own, called as such (its
// observeTransition is final), else those the agent offers, if any.
template <class State, class Player>
auto* hooksOf(Player* agent) {
  if constexpr (std::is_base_of_v<EpisodeHooks<State>, Player>)
    return agent;
  else
    return agent ? agent->episodeHooks() : nullptr;
}

// The decision as a function of the state: the agent's own choice (none
// without an agent), else the decision itself.
template <class State, class Decision, class Player>
auto choiceOf(Decision& decision, Player* agent) {
  if constexpr (isStandIn<Decision, AgentsChoice>)
    return [agent](const State& state) { return agent ? agent->chooseAction(state) : ActionRef{}; };
  else
    return [&decision](const State& state) { return decision(state); };
}

// The environment's step by the decided action: by its place where the
// decision gave one (ActionRef) and the environment takes one, else by the
// action itself.
template <class Env, class Decided>
auto act(Env& environment, const Decided& decided) {
  if constexpr (std::is_same_v<Decided, ActionRef> && requires { environment.doAction(decided); })
    return environment.doAction(decided);
  else
    return environment.doAction(*decided);
}

}  // namespace detail

// One step from `state`, the environment's current state: the decision
// chooses (an action's place, ActionRef, or an action of its own,
// MaybeAction), noAction() throws when it gives none, the environment acts,
// message() hears the transition and the hooks (may be null) observe it.
// Returns the environment's (next state, reward).
template <class State, class Env, class Hooks, class Decision, class NoAction, class Message = NoMessages>
auto takeStep(Env& environment, const State& state, Hooks* hooks, Decision&& decision, NoAction&& noAction,
              Message&& message = {}) {
  const auto decided = decision(state);
  if (!decided) noAction();
  const Action& action = *decided;
  auto outcome = detail::act(environment, decided);
  const auto& [nextState, reward] = outcome;
  if constexpr (!detail::isStandIn<Message, NoMessages>)
    message("Started in state: " + state.toString() + "\nTook action: " + action +
            "\nEnded in state: " + nextState.toString() + "\nGot reward: " + reward.toString() + "\n");
  if (hooks) hooks->observeTransition(state, action, nextState, static_cast<double>(reward));
  return outcome;
}

namespace detail {

// The steps of the general path: the environment's current state, asked at
// every step, and takeStep.
template <class State, class Env, class Hooks, class Choice, class NoAction>
struct DecidedSteps {
  Env& environment;
  Hooks* hooks;
  Choice choice;
  NoAction& noAction;

  void start() { environment.reset(); }
  State current() const { return environment.getCurrentState(); }
  bool offersNothing(const State& state) const { return environment.getPossibleActions(state).empty(); }
  template <class Message>
  double take(const State& state, Message& message) {
    return static_cast<double>(takeStep(environment, state, hooks, choice, noAction, message).second);
  }
};

// The episode itself, its steps taken by `steps`; hooks may be null. The
// sums are locals, not the outcome returned into the caller's memory, so
// that they may stay in registers.
template <class State, class Steps, class Hooks, class Display, class Message, class Pause, class BetweenSteps>
EpisodeOutcome playSteps(Steps& steps, Hooks* hooks, double discount, core::StepLimit limit, long long episode,
                         Display& display, Message& message, Pause& pause, BetweenSteps& betweenSteps) {
  constexpr bool messages = !isStandIn<Message, NoMessages>;
  double discounted = 0.0;
  double undiscounted = 0.0;
  double weight = 1.0;
  long long taken = 0;
  bool truncated = false;
  steps.start();
  if (hooks) hooks->startEpisode();
  if constexpr (messages) message("BEGINNING EPISODE: " + std::to_string(episode) + "\n");
  for (;;) {
    decltype(auto) state = steps.current();
    display(state);
    pause();
    if (steps.offersNothing(state)) {
      if constexpr (messages)
        message("EPISODE " + std::to_string(episode) + " COMPLETE: RETURN WAS " + core::formatDouble(discounted) +
                "\n");
      break;
    }
    if (limit.reachedAt(taken)) {
      if constexpr (messages)
        message("EPISODE " + std::to_string(episode) + " TRUNCATED AFTER " + std::to_string(taken) +
                " STEPS: RETURN WAS " + core::formatDouble(discounted) + "\n");
      truncated = true;
      break;
    }
    betweenSteps();
    const double reward = steps.take(state, message);
    discounted += reward * weight;
    weight *= discount;
    undiscounted += reward;
    ++taken;
  }
  if (hooks) hooks->stopEpisode();
  return {discounted, undiscounted, taken, truncated};
}

}  // namespace detail

// One episode: the environment reset, then steps until the current state
// offers no action or the limit is reached. The agent (may be null) takes
// part in the episode hooks when it offers them: startEpisode before the
// first message, observeTransition after each step's message, stopEpisode
// after the last message. Each state is displayed, then paused on, before
// it is looked at; betweenSteps() runs before each choice (it may throw to
// stop the run). `episode` is the number the messages show. With the agent's
// own choice and nothing shown, said, waited for or run between steps, a
// Q-learner on an environment that plays learners by rows plays there.
template <class State, EpisodeEnvironment<State> Env, class Player, class Decision, class Display, class Message,
          class Pause, class BetweenSteps = NothingBetweenSteps, class NoAction = FailWithNoAction>
EpisodeOutcome playEpisode(Env& environment, Player* agent, double discount, core::StepLimit limit, long long episode,
                           Decision&& decision, Display&& display, Message&& message, Pause&& pause,
                           BetweenSteps&& betweenSteps = {}, NoAction&& noAction = {}) {
  using detail::isStandIn;
  if constexpr (isStandIn<Decision, AgentsChoice> && isStandIn<Display, NoDisplay> &&
                isStandIn<Message, NoMessages> && isStandIn<Pause, NoPause> &&
                isStandIn<BetweenSteps, NothingBetweenSteps> && PlaysLearnersByRows<Env, State>) {
    if (QLearningAgent<State>* learner = environment.learnerByRows(agent))
      return environment.playByRows(*learner, discount, limit);
  }
  auto* hooks = detail::hooksOf<State>(agent);
  auto choice = detail::choiceOf<State>(decision, agent);
  detail::DecidedSteps<State, Env, std::remove_pointer_t<decltype(hooks)>, decltype(choice),
                       std::remove_reference_t<NoAction>>
      steps{environment, hooks, choice, noAction};
  return detail::playSteps<State>(steps, hooks, discount, limit, episode, display, message, pause, betweenSteps);
}

// A learner's whole episode, its own choice at every step, nothing shown.
template <class State, EpisodeEnvironment<State> Env, class BetweenSteps = NothingBetweenSteps>
EpisodeOutcome runLearningEpisode(Env& environment, ReinforcementAgent<State>& agent, double discount,
                                  core::StepLimit limit, BetweenSteps&& betweenSteps = {}) {
  return playEpisode<State>(environment, &agent, discount, limit, 0, AgentsChoice{}, NoDisplay{}, NoMessages{},
                            NoPause{}, betweenSteps,
                            [] { throw std::logic_error("the learner chose no action in a state that offers some"); });
}

// `episodes` episodes one after the other; onEpisode(i, outcome) hears each.
template <class State, EpisodeEnvironment<State> Env, class OnEpisode, class BetweenSteps = NothingBetweenSteps>
void runLearningEpisodes(Env& environment, ReinforcementAgent<State>& agent, long long episodes, double discount,
                         core::StepLimit limit, OnEpisode&& onEpisode, BetweenSteps&& betweenSteps = {}) {
  for (long long episode = 0; episode < episodes; ++episode)
    onEpisode(episode, runLearningEpisode<State>(environment, agent, discount, limit, betweenSteps));
}

}  // namespace mdplab::agents
