#pragma once
// Feature extractors: turn a (state, action) pair into a feature vector, a
// Counter from feature keys to numbers. One vector mixes three kinds of key:
// a (state, action) pair, a state, or a text naming the feature.
#include <cmath>
#include <concepts>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "mdplab/board/actions.hpp"
#include "mdplab/board/grid.hpp"
#include "mdplab/board/positions.hpp"
#include "mdplab/core/counter.hpp"
#include "mdplab/core/process.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/features/lookup.hpp"

namespace mdplab::features {

using core::Action;
using core::Counter;
using core::raiseNotDefined;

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

// Steps from `pos` to the nearest cell with food through free cells
// (breadth first, neighbours in the order of Actions::getLegalNeighbors);
// nothing when no food can be reached. Food on `pos` itself gives 0.
std::optional<int> closestFood(board::Cell pos, const board::Grid& food, const board::Grid& walls);

// What SimpleExtractor reads of a board-game state.
template <class S>
concept BoardGameState = requires(const S& s) {
  { s.getFood() } -> std::convertible_to<const board::Grid&>;
  { s.getWalls() } -> std::convertible_to<const board::Grid&>;
  { s.getRoamerPosition() } -> std::convertible_to<board::Position>;
  { *std::begin(s.getGhostPositions()) } -> std::convertible_to<board::Position>;
};

// For the board game: a bias, the ghosts one step from where the move
// leads, whether the move eats food, and the scaled distance to the nearest
// food; all divided by 10.
template <BoardGameState State>
class SimpleExtractor : public FeatureExtractor<State> {
 public:
  FeatureVector<State> getFeatures(const State& state, const Action& action) const override {
    const board::Grid& food = state.getFood();
    const board::Grid& walls = state.getWalls();
    const auto ghosts = state.getGhostPositions();

    FeatureVector<State> features;
    features.reserve(4);
    features["bias"] = 1.0;

    const auto [x, y] = static_cast<board::Position>(state.getRoamerPosition());
    const auto [dx, dy] = board::Actions::directionToVector(action);
    const board::Cell target(static_cast<int>(std::trunc(x + dx)), static_cast<int>(std::trunc(y + dy)));
    if (target.first < 0 || target.first >= walls.width || target.second < 0 || target.second >= walls.height)
      throw FeatureError("SimpleExtractor: " + action + " leads off the board");

    int ghostsNear = 0;
    for (const board::Position& ghost : ghosts)
      for (const board::Cell& cell : board::Actions::getLegalNeighbors(ghost, walls))
        if (cell == target) {
          ++ghostsNear;
          break;
        }
    features["#-of-ghosts-1-step-away"] = ghostsNear;

    if (ghostsNear == 0 && food[target.first][target.second]) features["eats-food"] = 1.0;

    if (const std::optional<int> dist = closestFood(target, food, walls))
      features["closest-food"] = static_cast<double>(*dist) / (walls.width * walls.height);

    features.divideAll(10.0);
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
      if constexpr (BoardGameState<State>) return std::make_unique<SimpleExtractor<State>>();
      return cannotServe();
  }
  return cannotServe();
}

}  // namespace mdplab::features
