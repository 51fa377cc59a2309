#pragma once
// Agents that learn by trial and error: the tabular QLearningAgent and the
// RoamerQAgent that plays the board game.
#include <utility>
#include <vector>

#include "learningAgents.hpp"
#include "util/counter.hpp"
#include "util/probability.hpp"
#include "util/random.hpp"

namespace framework {

template <class State>
class QLearningAgent : public ReinforcementAgent<State> {
 public:
  using QKey = std::pair<State, Action>;

  explicit QLearningAgent(ReinforcementOptions<State> options = {}, int index = 0)
      : ReinforcementAgent<State>(std::move(options), index) {}

  // 0 for a pair never updated (and the read inserts it, as Counters do).
  double getQValue(const State& state, const Action& action) override { return q_values[QKey(state, action)]; }

  // The best Q-value over the legal actions; 0 without legal actions.
  double computeValueFromQValues(const State& state) {
    const ActionList& actions = this->getLegalActions(state);
    if (actions.empty()) return 0.0;
    double best = getQValue(state, actions.front());
    for (std::size_t i = 1; i < actions.size(); ++i) {
      const double q = getQValue(state, actions[i]);
      if (q > best) best = q;
    }
    return best;
  }

  // A uniform random choice among the exactly-best legal actions (one draw,
  // also for a single candidate); nothing without legal actions.
  MaybeAction computeActionFromQValues(const State& state) {
    const ActionList& actions = this->getLegalActions(state);
    if (actions.empty()) return std::nullopt;
    const double best = computeValueFromQValues(state);
    std::vector<const Action*> candidates;
    candidates.reserve(actions.size());
    for (const Action& action : actions)
      if (getQValue(state, action) == best) candidates.push_back(&action);
    return *randomChoice(candidates);
  }

  // Epsilon-greedy: one coin flip and one uniform choice per call with legal
  // actions, no draw without them.
  MaybeAction getAction(const State& state) override {
    const ActionList& legal = this->getLegalActions(state);
    if (legal.empty()) return std::nullopt;
    if (flipCoin(this->epsilon)) return randomChoice(legal);
    return computeActionFromQValues(state);
  }

  void update(const State& state, const Action& action, const State& nextState, double reward) override {
    const double alpha = this->alpha;
    const double target = reward + this->discount * computeValueFromQValues(nextState);
    const double updated = (1 - alpha) * getQValue(state, action) + alpha * target;
    q_values[QKey(state, action)] = updated;
  }

  MaybeAction getPolicy(const State& state) override { return computeActionFromQValues(state); }
  double getValue(const State& state) override { return computeValueFromQValues(state); }

  // The Q-table, keyed by (state, action).
  Counter<QKey> q_values;
};

template <class State>
struct RoamerOptions {
  ActionFn<State> actionFn = {};
  OptionValue numTraining = 0;
  OptionValue epsilon = 0.05;
  OptionValue alpha = 0.2;
  OptionValue gamma = 0.8;
};

// The Q-learner of the board game: records each of its moves so that the
// game loop's score changes become its rewards.
template <class State>
class RoamerQAgent : public QLearningAgent<State> {
 public:
  explicit RoamerQAgent(RoamerOptions<State> options = {})
      : QLearningAgent<State>(ReinforcementOptions<State>{std::move(options.actionFn), options.numTraining,
                                                          options.epsilon, options.alpha, options.gamma},
                              0) {}

  MaybeAction getAction(const State& state) override {
    MaybeAction action = QLearningAgent<State>::getAction(state);
    this->doAction(state, action);
    return action;
  }
};

}  // namespace framework

// The approximate Q-agent: a RoamerQAgent over features.
#include <memory>
#include <string>

#include "featureExtractors.hpp"
#include "util/lookup.hpp"

namespace framework {

// Module qlearningAgents' own scope, where extractor names are looked up:
// the feature extractor classes and module util.
const Namespace& qlearningAgentsModule();

template <class State>
struct ApproximateOptions {
  // The name of the feature extractor class, looked up in qlearningAgentsModule().
  std::string extractor = "IdentityExtractor";
  RoamerOptions<State> roamer = {};
};

// A RoamerQAgent whose Q-values are the dot product of a weight table with
// the features of (state, action).
template <class State>
class ApproximateQAgent : public RoamerQAgent<State> {
 public:
  explicit ApproximateQAgent(ApproximateOptions<State> options = {})
      : ApproximateQAgent(extractorNamed(options.extractor), std::move(options.roamer)) {}

  Counter<FeatureKey<State>>& getWeights() { return weights; }

  double getQValue(const State& state, const Action& action) override {
    return weights * featExtractor->getFeatures(state, action);
  }

  // Moves each weight of the pair's features by
  // alpha * (reward + discount * V(nextState) - Q(state, action)) * feature.
  void update(const State& state, const Action& action, const State& nextState, double reward) override {
    const FeatureVector<State> features = featExtractor->getFeatures(state, action);
    const double difference =
        (reward + this->discount * this->computeValueFromQValues(nextState)) - weights * features;
    const double step = this->alpha * difference;
    for (const auto& [key, value] : features) weights[key] += step * value;
  }

  std::unique_ptr<FeatureExtractor<State>> featExtractor;
  Counter<FeatureKey<State>> weights;

 private:
  // The extractor is made first, so that an unknown name fails before any
  // part of the agent exists.
  ApproximateQAgent(std::unique_ptr<FeatureExtractor<State>> extractor, RoamerOptions<State> options)
      : RoamerQAgent<State>(std::move(options)), featExtractor(std::move(extractor)) {}

  static std::unique_ptr<FeatureExtractor<State>> extractorNamed(const std::string& name) {
    const Binding& binding = lookup(name, qlearningAgentsModule());
    const ExtractorClass* extractorClass = binding.get<ExtractorClass>();
    if (!extractorClass) throw LookupError(name + " is not a feature extractor class");
    return makeExtractor<State>(*extractorClass);
  }
};

}  // namespace framework
