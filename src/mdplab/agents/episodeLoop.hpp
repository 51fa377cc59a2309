#pragma once
// Whole episodes of a learner in an environment, each from the start state
// to a state that offers no action or to the step limit: the learner
// chooses every action itself (chooseAction, so that an action picked from
// a legal list reaches the environment by its place), learns from every
// transition and hears the episode's start and end. Draws are the
// learner's and the environment's, in that order, step by step.
#include <concepts>
#include <stdexcept>
#include <utility>

#include "mdplab/agents/learningAgents.hpp"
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

// Nothing to do between steps.
struct NothingBetweenSteps {
  void operator()() const {}
};

// One episode: the environment reset, then steps until the current state
// offers no action or the limit is reached. betweenSteps() runs before each
// choice (it may throw to stop the run).
template <class State, EpisodeEnvironment<State> Env, class BetweenSteps = NothingBetweenSteps>
EpisodeOutcome runLearningEpisode(Env& environment, ReinforcementAgent<State>& agent, double discount,
                                  core::StepLimit limit, BetweenSteps&& betweenSteps = {}) {
  EpisodeOutcome outcome;
  double weight = 1.0;
  environment.reset();
  agent.startEpisode();
  for (;;) {
    const State state = environment.getCurrentState();
    if (environment.getPossibleActions(state).empty()) break;
    if (limit.reachedAt(outcome.steps)) {
      outcome.truncated = true;
      break;
    }
    betweenSteps();
    const ActionRef action = agent.chooseAction(state);
    if (!action) throw std::logic_error("the learner chose no action in a state that offers some");
    const auto [nextState, paid] = [&] {
      if constexpr (requires { environment.doAction(action); })
        return environment.doAction(action);
      else
        return environment.doAction(*action);
    }();
    const double reward = static_cast<double>(paid);
    agent.observeTransition(state, *action, nextState, reward);
    outcome.discountedReturn += reward * weight;
    weight *= discount;
    outcome.undiscountedReturn += reward;
    ++outcome.steps;
  }
  agent.stopEpisode();
  return outcome;
}

// `episodes` episodes one after the other; onEpisode(i, outcome) hears each.
template <class State, EpisodeEnvironment<State> Env, class OnEpisode, class BetweenSteps = NothingBetweenSteps>
void runLearningEpisodes(Env& environment, ReinforcementAgent<State>& agent, long long episodes, double discount,
                         core::StepLimit limit, OnEpisode&& onEpisode, BetweenSteps&& betweenSteps = {}) {
  for (long long episode = 0; episode < episodes; ++episode)
    onEpisode(episode, runLearningEpisode<State>(environment, agent, discount, limit, betweenSteps));
}

}  // namespace mdplab::agents
