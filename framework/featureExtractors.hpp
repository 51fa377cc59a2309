#pragma once
// Feature extractors: turn a (state, action) pair into a feature vector, a
// Counter from feature keys to numbers. One vector mixes three kinds of key:
// a (state, action) pair, a state, or a text naming the feature.
#include <concepts>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "types.hpp"
#include "util/counter.hpp"
#include "util/lookup.hpp"
#include "util/process.hpp"

namespace framework {

template <class State>
using FeatureKey = std::variant<std::pair<State, Action>, State, std::string>;

template <class State>
using FeatureVector = Counter<FeatureKey<State>>;

template <class State>
class FeatureExtractor {
 public:
  virtual ~FeatureExtractor() = default;
  virtual FeatureVector<State> getFeatures(const State& /*state*/, const Action& /*action*/) const {
    raiseNotDefined();
  }
};

// One indicator per (state, action) pair: a feature learner over these is a table.
template <class State>
class IdentityExtractor : public FeatureExtractor<State> {
 public:
  FeatureVector<State> getFeatures(const State& state, const Action& action) const override {
    FeatureVector<State> features;
    features[std::pair<State, Action>(state, action)] = 1.0;
    return features;
  }
};

// A state that is a cell of whole-number coordinates x and y.
template <class S>
concept CellState = requires(const S& s) {
  { s.x } -> std::convertible_to<int>;
  { s.y } -> std::convertible_to<int>;
};

class FeatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Indicators of the cell, its column, its row and the action, in this order.
template <CellState State>
class CoordinateExtractor : public FeatureExtractor<State> {
 public:
  FeatureVector<State> getFeatures(const State& state, const Action& action) const override {
    if constexpr (requires { state.isTerminal(); }) {
      // A terminal state has no actions, so learners never ask; its stored
      // coordinates are meaningless.
      if (state.isTerminal()) throw FeatureError("CoordinateExtractor: a terminal state has no coordinates");
    }
    FeatureVector<State> features;
    features.reserve(4);
    features[state] = 1.0;
    features["x=" + std::to_string(state.x)] = 1.0;
    features["y=" + std::to_string(state.y)] = 1.0;
    features["action=" + action] = 1.0;
    return features;
  }
};

// The extractor classes as the name registry holds them. A class serves
// every state type it can read; makeExtractor builds it for one.
struct ExtractorClass {
  enum class Kind { Base, Identity, Coordinate, Simple };
  std::string_view name;
  Kind kind;
};

// Module featureExtractors: its classes (and functions) by name.
const Namespace& featureExtractorsModule();

template <class State>
std::unique_ptr<FeatureExtractor<State>> makeExtractor(const ExtractorClass& extractorClass) {
  auto cannotServe = [&]() -> std::unique_ptr<FeatureExtractor<State>> {
    throw FeatureError(std::string(extractorClass.name) + " cannot read the states of this agent");
  };
  switch (extractorClass.kind) {
    case ExtractorClass::Kind::Base:
      return std::make_unique<FeatureExtractor<State>>();
    case ExtractorClass::Kind::Identity:
      return std::make_unique<IdentityExtractor<State>>();
    case ExtractorClass::Kind::Coordinate:
      if constexpr (CellState<State>) return std::make_unique<CoordinateExtractor<State>>();
      return cannotServe();
    case ExtractorClass::Kind::Simple:
      return cannotServe();
  }
  return cannotServe();
}

}  // namespace framework
