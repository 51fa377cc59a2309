#pragma once
// The learners' side of the board game: the notifications its loop sends
// (the initial state, each observation, the final state), a learner that
// turns them into transitions rewarded by score changes, and RoamerQAgent,
// the Q-learner that plays.
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "mdplab/agents/learningAgents.hpp"
#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/core/clock.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/core/types.hpp"

namespace mdplab::features {

using core::Action;
using core::MaybeAction;
using core::OptionValue;

// A board-game state: it has a score.
template <class S>
concept ScoredState = requires(const S& s) {
  { s.getScore() } -> std::convertible_to<double>;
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

// Number of episodes between two learning status reports.
inline constexpr int NUM_EPS_UPDATE = 100;

// A reinforcement learner (Learner, an agents::ReinforcementAgent<State> or
// one derived from it) that plays the board game: each of its moves is
// recorded (doAction) so that the score's change by the next observation
// becomes the reward of that move.
template <class State, class Learner = agents::ReinforcementAgent<State>>
class GameLearner : public Learner, public GameNotifications<State> {
 public:
  using Learner::Learner;

  void startEpisode() override {
    lastState.reset();
    lastAction.reset();
    Learner::startEpisode();
  }

  // Records the agent's move, for the reward of the next observation.
  void doAction(const State& state, const MaybeAction& action) {
    lastState = state;
    lastAction = action;
  }

  State observationFunction(const State& state) override {
    if (lastState)
      this->observeTransition(*lastState, lastAction.value_or(Action{}), state, scoreOf(state) - scoreOf(*lastState));
    return state;
  }

  void registerInitialState(const State& /*state*/) override {
    this->startEpisode();
    if (this->episodesSoFar == 0) std::cout << "Beginning " << this->numTraining << " episodes of Training\n";
  }

  // Reports the game's last transition (none when the game ended before the
  // agent's first move), ends the episode and, every NUM_EPS_UPDATE
  // episodes, prints the learning status.
  void final(const State& state) override {
    if (lastState) {
      const double deltaReward = scoreOf(state) - scoreOf(*lastState);
      this->observeTransition(*lastState, lastAction.value_or(Action{}), state, deltaReward);
    }
    this->stopEpisode();

    if (!episodeStartTime) {
      episodeStartTime = core::secondsNow();
      lastWindowAccumRewards = 0.0;
    }
    lastWindowAccumRewards += scoreOf(state);

    const long long episodes = this->episodesSoFar;
    const long long training = this->numTraining;
    if (episodes % NUM_EPS_UPDATE == 0) {
      std::cout << "Reinforcement Learning Status:\n";
      const double windowAvg = lastWindowAccumRewards / static_cast<double>(NUM_EPS_UPDATE);
      if (episodes <= training) {
        const double trainAvg = this->accumTrainRewards / static_cast<double>(episodes);
        std::cout << "\tCompleted " << episodes << " out of " << training << " training episodes\n"
                  << "\tAverage Rewards over all training: " << core::twoDecimals(trainAvg) << "\n";
      } else {
        const double testAvg = this->accumTestRewards / static_cast<double>(episodes - training);
        std::cout << "\tCompleted " << (episodes - training) << " test episodes\n"
                  << "\tAverage Rewards over testing: " << core::twoDecimals(testAvg) << "\n";
      }
      std::cout << "\tAverage Rewards for last " << NUM_EPS_UPDATE << " episodes: " << core::twoDecimals(windowAvg)
                << "\n"
                << "\tEpisode took " << core::twoDecimals(core::secondsNow() - *episodeStartTime) << " seconds\n";
      lastWindowAccumRewards = 0.0;
      episodeStartTime = core::secondsNow();
    }

    if (episodes == training) {
      const std::string message = "Training Done (turning off epsilon and alpha)";
      std::cout << message << "\n" << std::string(message.size(), '-') << "\n";
    }
  }

  std::optional<State> lastState;
  MaybeAction lastAction;
  std::optional<double> episodeStartTime;
  double lastWindowAccumRewards = 0.0;

 private:
  static double scoreOf(const State& state) {
    if constexpr (ScoredState<State>) {
      return static_cast<double>(state.getScore());
    } else {
      (void)state;
      throw std::logic_error("board-game notifications need states with a score");
    }
  }
};

template <class State>
struct RoamerOptions {
  agents::ActionFn<State> actionFn = {};
  OptionValue numTraining = 0;
  OptionValue epsilon = 0.05;
  OptionValue alpha = 0.2;
  OptionValue gamma = 0.8;
};

// The Q-learner of the board game: records each of its moves so that the
// game loop's score changes become its rewards. A subclass with Q-values of
// its own says so in `overrides`.
template <class State>
class RoamerQAgent : public GameLearner<State, agents::QLearningAgent<State>> {
 public:
  explicit RoamerQAgent(RoamerOptions<State> options = {}, agents::QLearnerOverrides overrides = {})
      : GameLearner<State, agents::QLearningAgent<State>>(
            agents::ReinforcementOptions<State>{.actionFn = std::move(options.actionFn),
                                                .numTraining = options.numTraining,
                                                .epsilon = options.epsilon,
                                                .alpha = options.alpha,
                                                .gamma = options.gamma},
            0, recordingMoves(overrides)) {}

  MaybeAction getAction(const State& state) override {
    MaybeAction action = agents::QLearningAgent<State>::getAction(state);
    this->doAction(state, action);
    return action;
  }

 private:
  // Every choice goes through getAction, which records it.
  static agents::QLearnerOverrides recordingMoves(agents::QLearnerOverrides overrides) {
    overrides.getAction = true;
    return overrides;
  }
};

}  // namespace mdplab::features
