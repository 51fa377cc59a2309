#pragma once
// The agent hierarchy: Agent (an index and a choice of action),
// ValueEstimationAgent (Q-values, values, policy) and ReinforcementAgent
// (episode accounting, rate setters, board-game notifications).
#include <atomic>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "mdplab/framework/clock.hpp"
#include "mdplab/framework/numbers.hpp"
#include "mdplab/framework/process.hpp"
#include "mdplab/framework/types.hpp"

namespace framework {

// What the board game's state offers to agents: its score and legal actions.
template <class S>
concept ScoredState = requires(const S& s) {
  { s.getScore() } -> std::convertible_to<double>;
};
template <class S>
concept LegalActionsState = requires(const S& s) {
  { s.getLegalActions() } -> std::convertible_to<const ActionList&>;
};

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

  // The action for the state, lent rather than copied: null for no action,
  // else a text that stays put until the agent's next choice. Episode
  // runners ask this instead of getAction, so that an action picked from a
  // legal list the MDP keeps reaches the environment and the learner's
  // update as that very element, found by its address instead of its name.
  // By default getAction's answer, kept by the agent.
  virtual const Action* chooseAction(const State& state) {
    MaybeAction action = getAction(state);
    if (!action) return nullptr;
    chosen_ = std::move(*action);
    return &chosen_;
  }

  // The episode hooks this agent offers, or null; learners answer without
  // the cross cast the general case needs.
  virtual EpisodeHooks<State>* episodeHooks() { return dynamic_cast<EpisodeHooks<State>*>(this); }

  // The agent's place in the turn order of a board game, 0 for the roamer.
  int index;

 private:
  Action chosen_;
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

// The optional notifications of the board-game loop.
template <class State>
class GameNotifications {
 public:
  virtual ~GameNotifications() = default;
  virtual void registerInitialState(const State& state) = 0;
  virtual State observationFunction(const State& state) = 0;
  virtual void final(const State& state) = 0;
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

template <class State>
struct ReinforcementOptions {
  // Default: ask the state itself for its legal actions.
  ActionFn<State> actionFn = {};
  OptionValue numTraining = 100;
  OptionValue epsilon = 0.5;
  OptionValue alpha = 0.5;
  OptionValue gamma = 1.0;
};

// Number of episodes between two learning status reports.
inline constexpr int NUM_EPS_UPDATE = 100;

template <class State>
class ReinforcementAgent : public ValueEstimationAgent<State>,
                           public EpisodeHooks<State>,
                           public GameNotifications<State> {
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

  void startEpisode() override {
    lastState.reset();
    lastAction.reset();
    episodeRewards = 0.0;
  }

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

  // Records the agent's move, for the reward of the next observation.
  void doAction(const State& state, const MaybeAction& action) {
    lastState = state;
    lastAction = action;
  }

  State observationFunction(const State& state) override {
    if (lastState) observeTransition(*lastState, lastAction.value_or(Action{}), state, scoreOf(state) - scoreOf(*lastState));
    return state;
  }

  void registerInitialState(const State& /*state*/) override {
    startEpisode();
    if (episodesSoFar == 0) std::cout << "Beginning " << this->numTraining << " episodes of Training\n";
  }

  // Reports the game's last transition (none when the game ended before the
  // agent's first move), ends the episode and, every NUM_EPS_UPDATE
  // episodes, prints the learning status.
  void final(const State& state) override {
    if (lastState) {
      const double deltaReward = scoreOf(state) - scoreOf(*lastState);
      observeTransition(*lastState, lastAction.value_or(Action{}), state, deltaReward);
    }
    stopEpisode();

    if (!episodeStartTime) {
      episodeStartTime = secondsNow();
      lastWindowAccumRewards = 0.0;
    }
    lastWindowAccumRewards += scoreOf(state);

    if (episodesSoFar % NUM_EPS_UPDATE == 0) {
      std::cout << "Reinforcement Learning Status:\n";
      const double windowAvg = lastWindowAccumRewards / static_cast<double>(NUM_EPS_UPDATE);
      if (episodesSoFar <= this->numTraining) {
        const double trainAvg = accumTrainRewards / static_cast<double>(episodesSoFar);
        std::cout << "\tCompleted " << episodesSoFar << " out of " << this->numTraining << " training episodes\n"
                  << "\tAverage Rewards over all training: " << twoDecimals(trainAvg) << "\n";
      } else {
        const double testAvg = accumTestRewards / static_cast<double>(episodesSoFar - this->numTraining);
        std::cout << "\tCompleted " << (episodesSoFar - this->numTraining) << " test episodes\n"
                  << "\tAverage Rewards over testing: " << twoDecimals(testAvg) << "\n";
      }
      std::cout << "\tAverage Rewards for last " << NUM_EPS_UPDATE << " episodes: " << twoDecimals(windowAvg) << "\n"
                << "\tEpisode took " << twoDecimals(secondsNow() - *episodeStartTime) << " seconds\n";
      lastWindowAccumRewards = 0.0;
      episodeStartTime = secondsNow();
    }

    if (episodesSoFar == this->numTraining) {
      const std::string message = "Training Done (turning off epsilon and alpha)";
      std::cout << message << "\n" << std::string(message.size(), '-') << "\n";
    }
  }

  ActionFn<State> actionFn;
  long long episodesSoFar = 0;
  double accumTrainRewards = 0.0;
  double accumTestRewards = 0.0;
  std::optional<State> lastState;
  MaybeAction lastAction;
  double episodeRewards = 0.0;
  std::optional<double> episodeStartTime;
  double lastWindowAccumRewards = 0.0;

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

  static double scoreOf(const State& state) {
    if constexpr (ScoredState<State>) {
      return static_cast<double>(state.getScore());
    } else {
      (void)state;
      throw std::logic_error("board-game notifications need states with a score");
    }
  }
};

}  // namespace framework
