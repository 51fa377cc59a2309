/*
 * Checks what the feature extractors produce for a grid state and action. The identity extractor
 * gives one indicator keyed by the state-action pair. The coordinate extractor gives four
 * indicators in a fixed order, and it rejects the terminal state with FeatureError. The base class
 * is expected to report getFeatures as not implemented. Results are compared as ordered lists of
 * key-weight pairs, so both content and order are checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mdplab/features/featureExtractors.hpp"
#include "mdplab/gridworld/state.hpp"
#include "notDefined.hpp"

using mdplab::features::CoordinateExtractor;
using mdplab::features::FeatureKey;
using mdplab::features::IdentityExtractor;
using mdplab::gridworld::State;

namespace {
using Key = FeatureKey<State>;
using Entries = std::vector<std::pair<Key, double>>;

// Copies the features into a vector in iteration order, so EXPECT_EQ fails on a wrong order as
// well as on a wrong or missing entry.
Entries entriesOf(const mdplab::features::FeatureVector<State>& features) { return {features.begin(), features.end()}; }
// Builds the key from a std::string, the form the coordinate extractor's "x=", "y=" and "action="
// keys are expected to take.
Key text(const char* name) { return Key(std::string(name)); }
}  // namespace

TEST(IdentityExtractor, OneIndicatorForThePair) {
  const IdentityExtractor<State> extractor;
  // A single entry of weight 1.0 whose key is the state and action together.
  const Entries expected = {{Key(std::pair<State, std::string>(State::cell(1, 2), "north")), 1.0}};
  EXPECT_EQ(entriesOf(extractor.getFeatures(State::cell(1, 2), "north")), expected);
}

TEST(CoordinateExtractor, CellColumnRowAndActionInThisOrder) {
  const CoordinateExtractor<State> extractor;
  const std::pair<State, const char*> cases[] = {{State::cell(2, 1), "east"}, {State::cell(3, 3), "exit"}};
  const Entries expected[] = {
      {{Key(State::cell(2, 1)), 1.0}, {text("x=2"), 1.0}, {text("y=1"), 1.0}, {text("action=east"), 1.0}},
      // Equal coordinates still give two separate texts.
      {{Key(State::cell(3, 3)), 1.0}, {text("x=3"), 1.0}, {text("y=3"), 1.0}, {text("action=exit"), 1.0}},
  };
  // Streams the state on failure so the report names the case that went wrong.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(entriesOf(extractor.getFeatures(cases[i].first, cases[i].second)), expected[i]) << cases[i].first;
}

// A state and the text of the same cell are different keys.
TEST(CoordinateExtractor, StateKeysAndTextKeysNeverMeet) {
  const CoordinateExtractor<State> extractor;
  const auto features = extractor.getFeatures(State::cell(0, 0), "north");
  // Neither the pair key nor the text form of the cell is present, and the size of 4 leaves room
  // only for the cell, x, y and action keys.
  EXPECT_FALSE(features.contains(Key(std::pair<State, std::string>(State::cell(0, 0), "north"))));
  EXPECT_FALSE(features.contains(text("(0, 0)")));
  EXPECT_EQ(features.size(), 4u);
}

TEST(CoordinateExtractor, TheTerminalStateHasNoCoordinates) {
  const CoordinateExtractor<State> extractor;
  // TERMINAL_STATE is not a cell, so it has no coordinates to report and getFeatures must throw.
  EXPECT_THROW(extractor.getFeatures(mdplab::gridworld::TERMINAL_STATE, "exit"), mdplab::features::FeatureError);
}

TEST(FeatureExtractor, TheBaseClassReportsItsOperationAsNotImplemented) {
  const mdplab::features::FeatureExtractor<State> extractor;
  EXPECT_THAT(programEndReport([&] { extractor.getFeatures(State::cell(0, 0), "north"); }),
              reportsNotImplemented("getFeatures", "featureExtractors.hpp"));
}
