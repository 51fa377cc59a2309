#pragma once
// The agent hierarchy: Agent (an index and a choice of action),
// ValueEstimationAgent (Q-values, values, policy) and ReinforcementAgent
// (episode accounting, rate setters). The board game's notifications are
// the game's own (mdplab/features/gameAgents.hpp).
#include <atomic>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "mdplab/core/numbers.hpp"
#include "mdplab/core/process.hpp"
#include "mdplab/core/types.hpp"

namespace mdplab::agents {

using core::Action;
using core::ActionList;
using core::ActionRef;
using core::MaybeAction;
using core::OptionValue;
using core::raiseNotDefined;

// A state that knows its own legal actions (the board game's do).
template <class S>
concept LegalActionsState = requires(const S& s) {
  { s.getLegalActions() } -> std::convertible_to<const ActionList&>;
};

// A state's legal actions. The list returned must stay alive and unchanged
// as long as the agent does (MDPs keep one list per kind of state): agents
// hand out places in it (ActionRef) and remember per list where its
// actions' values sit.
template <class State>
using ActionFn = std::function<const ActionList&(const State&)>;

template <class State>
class EpisodeHooks;

template <class State>
class Agent {
 public:
  explicit Agent(int index = 0) : index(index) {}
  virtual ~Agent() = default;
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  virtual MaybeAction getAction(const State& /*state*/) { raiseNotDefined(); }

  // The action for the state as a place in a legal list rather than a
  // copied text: episode runners ask this instead of getAction, so that an
  // action picked from a legal list the MDP keeps reaches the environment
  // and the learner's update by its place. Empty for no action. By default
  // getAction's answer, kept by the agent in a list of its own until its
  // next choice.
  virtual ActionRef chooseAction(const State& state) {
    MaybeAction action = getAction(state);
    if (!action) return {};
    chosen_.resize(1);
    chosen_[0] = std::move(*action);
    return ActionRef(chosen_, 0);
  }

  // The episode hooks this agent offers, or null; learners answer without
  // the cross cast the general case needs.
  virtual EpisodeHooks<State>* episodeHooks() { return dynamic_cast<EpisodeHooks<State>*>(this); }

  // The agent's place in the turn order of a board game, 0 for the roamer.
  int index;

 private:
  ActionList chosen_;
};

// The three episode hooks; the episode runner calls them on agents that offer them.
template <class State>
class EpisodeHooks {
 public:
  virtual ~EpisodeHooks() = default;
  virtual void startEpisode() = 0;
  virtual void observeTransition(const State& state, const Action& action, const State& nextState,
                                 double deltaReward) = 0;
  virtual void stopEpisode() = 0;
};

struct ValueEstimationOptions {
  OptionValue alpha = 1.0;
  OptionValue epsilon = 0.05;
  OptionValue gamma = 0.8;
  OptionValue numTraining = 10;
};

// An agent that can report what it believes. The three rates are atomics so
// that a window thread may change them while a worker learns.
template <class State>
class ValueEstimationAgent : public Agent<State> {
 public:
  explicit ValueEstimationAgent(const ValueEstimationOptions& options = {}, int index = 0)
      : Agent<State>(index),
        alpha(options.alpha.toDouble()),
        epsilon(options.epsilon.toDouble()),
        discount(options.gamma.toDouble()),
        numTraining(options.numTraining.toInt()) {}

  virtual double getQValue(const State& /*state*/, const Action& /*action*/) { raiseNotDefined(); }
  virtual double getValue(const State& /*state*/) { raiseNotDefined(); }
  virtual MaybeAction getPolicy(const State& /*state*/) { raiseNotDefined(); }
  MaybeAction getAction(const State& /*state*/) override { raiseNotDefined(); }

  std::atomic<double> alpha;
  std::atomic<double> epsilon;
  std::atomic<double> discount;
  long long numTraining;
};

// Episodes a learner explores and learns for when not told otherwise.
inline constexpr int kDefaultTrainingEpisodes = 100;

template <class State>
struct ReinforcementOptions {
  // Default: ask the state itself for its legal actions.
  ActionFn<State> actionFn = {};
  OptionValue numTraining = kDefaultTrainingEpisodes;
  OptionValue epsilon = 0.5;
  OptionValue alpha = 0.5;
  OptionValue gamma = 1.0;
};

template <class State>
class ReinforcementAgent : public ValueEstimationAgent<State>, public EpisodeHooks<State> {
 public:
  explicit ReinforcementAgent(ReinforcementOptions<State> options = {}, int index = 0)
      : ValueEstimationAgent<State>(ValueEstimationOptions{.alpha = options.alpha,
                                                           .epsilon = options.epsilon,
                                                           .gamma = options.gamma,
                                                           .numTraining = options.numTraining},
                                    index),
        actionFn(options.actionFn ? std::move(options.actionFn) : defaultActionFn()) {}

  EpisodeHooks<State>* episodeHooks() final { return this; }

  // The learning rule; called by observeTransition.
  virtual void update(const State& /*state*/, const Action& /*action*/, const State& /*nextState*/,
                      double /*reward*/) {
    raiseNotDefined();
  }

  const ActionList& getLegalActions(const State& state) const { return actionFn(state); }

  // Accounting first, then the learning rule.
  void observeTransition(const State& state, const Action& action, const State& nextState,
                         double deltaReward) final {
    episodeRewards += deltaReward;
    update(state, action, nextState, deltaReward);
  }

  void startEpisode() override { episodeRewards = 0.0; }

  void stopEpisode() override {
    if (episodesSoFar < this->numTraining)
      accumTrainRewards += episodeRewards;
    else
      accumTestRewards += episodeRewards;
    episodesSoFar += 1;
    if (episodesSoFar >= this->numTraining) {
      this->epsilon = 0.0;  // no exploration
      this->alpha = 0.0;    // no learning
    }
  }

  bool isInTraining() const { return episodesSoFar < this->numTraining; }
  bool isInTesting() const { return !isInTraining(); }

  void setEpsilon(double e) { this->epsilon = e; }
  void setLearningRate(double a) { this->alpha = a; }
  void setDiscount(double d) { this->discount = d; }

  ActionFn<State> actionFn;
  long long episodesSoFar = 0;
  double accumTrainRewards = 0.0;
  double accumTestRewards = 0.0;
  double episodeRewards = 0.0;

 private:
  static ActionFn<State> defaultActionFn() {
    if constexpr (LegalActionsState<State>) {
      return [](const State& state) -> const ActionList& { return state.getLegalActions(); };
    } else {
      return [](const State&) -> const ActionList& {
        throw std::logic_error("this agent needs an action function: its states have no legal actions of their own");
      };
    }
  }
};

}  // namespace mdplab::agents
