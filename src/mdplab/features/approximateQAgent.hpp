#pragma once
// The approximate Q-agent: a RoamerQAgent over features, with the extractor
// chosen by name.
#include <memory>
#include <string>

#include "mdplab/features/featureExtractors.hpp"
#include "mdplab/features/gameAgents.hpp"
#include "mdplab/features/lookup.hpp"

namespace mdplab::features {

using core::Action;
using core::Counter;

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
  // part of the agent exists. The Q-values are the weights' dot products,
  // never the inherited table.
  ApproximateQAgent(std::unique_ptr<FeatureExtractor<State>> extractor, RoamerOptions<State> options)
      : RoamerQAgent<State>(std::move(options), {.getQValue = true}), featExtractor(std::move(extractor)) {}

  static std::unique_ptr<FeatureExtractor<State>> extractorNamed(const std::string& name) {
    const Binding& binding = lookup(name, qlearningAgentsModule());
    const ExtractorClass* extractorClass = binding.get<ExtractorClass>();
    if (!extractorClass) throw LookupError(name + " is not a feature extractor class");
    return makeExtractor<State>(*extractorClass);
  }
};

}  // namespace mdplab::features
