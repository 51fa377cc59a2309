/*
 * Checks name lookup in a Namespace. A name resolves when exactly one candidate is found among the
 * scope's own entries and the members of modules bound in it. Two candidates or none raise
 * LookupError with a fixed message. A dotted name is resolved in a library module named by its
 * first part, not in the given scope. The q-learning agents' module scope exposes the four
 * extractor classes and the members of util.
 */
#include <gtest/gtest.h>

#include <string>

#include "mdplab/features/approximateQAgent.hpp"
#include "mdplab/features/featureExtractors.hpp"
#include "mdplab/features/lookup.hpp"

using mdplab::features::Binding;
using mdplab::features::ExtractorClass;
using mdplab::features::lookup;
using mdplab::features::LookupError;
using mdplab::features::Namespace;

namespace {

// Returns the LookupError message, or "(found)" when lookup succeeds, so a name that resolves by
// mistake still gives a readable mismatch; other exception types propagate.
std::string failureOf(const std::string& name, const Namespace& scope) {
  try {
    lookup(name, scope);
  } catch (const LookupError& error) {
    return error.what();
  }
  return "(found)";
}

// A scope with two bound modules and entries of its own:
//   shapes: circle, square      colours: red, square
//   own: triangle, red
struct Scopes {
  Namespace shapes;
  Namespace colours;
  Namespace scope;
  // bind returns the namespace, so calls chain. "square" is in both modules, and "red" is both a
  // colours member and an own entry; these are the conflicts tested below.
  Scopes() {
    shapes.bind("circle", Binding::thing(1)).bind("square", Binding::thing(2));
    colours.bind("red", Binding::thing(3)).bind("square", Binding::thing(4));
    scope.bind("shapes", Binding::module(shapes))
        .bind("colours", Binding::module(colours))
        .bind("triangle", Binding::thing(5))
        .bind("red", Binding::thing(6));
  }
};

}  // namespace

TEST(Lookup, FindsAMemberOfABoundModuleOrAnOwnEntry) {
  const Scopes s;
  EXPECT_EQ(*lookup("circle", s.scope).get<int>(), 1);
  EXPECT_EQ(*lookup("triangle", s.scope).get<int>(), 5);
  // A bound module itself is an own entry.
  EXPECT_EQ(lookup("shapes", s.scope).members(), &s.shapes);
}

TEST(Lookup, FailsOnMoreThanOneCandidateOrNone) {
  const Scopes s;
  const std::pair<const char*, const char*> cases[] = {
      {"square", "Name conflict for square"},  // two modules
      {"red", "Name conflict for red"},        // a module and the scope itself
      {"hexagon", "hexagon not found as a method or class"},
      {"", " not found as a method or class"},
  };
  for (const auto& [name, message] : cases) EXPECT_EQ(failureOf(name, s.scope), message) << name;
}

TEST(Lookup, ADottedNameReachesAModuleOfTheLibrary) {
  const Namespace empty;
  // The scope is empty, so this can only succeed through the library module named before the dot.
  const ExtractorClass* identity = lookup("featureExtractors.IdentityExtractor", empty).get<ExtractorClass>();
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(identity->kind, ExtractorClass::Kind::Identity);
  // util.lookup is expected to resolve to the lookup function itself.
  EXPECT_NE(lookup("util.lookup", empty).get<decltype(&lookup)>(), nullptr);

  EXPECT_EQ(failureOf("featureExtractors.NoSuchExtractor", empty),
            "featureExtractors.NoSuchExtractor not found as a method or class");
  // An unknown module gives its own message, distinct from an unknown member of a known module.
  EXPECT_EQ(failureOf("noSuchModule.IdentityExtractor", empty), "No module named noSuchModule");
}

TEST(Lookup, TheQLearningModuleSeesTheExtractorClasses) {
  const Namespace& scope = mdplab::features::qlearningAgentsModule();
  const std::pair<const char*, ExtractorClass::Kind> cases[] = {
      {"FeatureExtractor", ExtractorClass::Kind::Base},
      {"IdentityExtractor", ExtractorClass::Kind::Identity},
      {"CoordinateExtractor", ExtractorClass::Kind::Coordinate},
      {"SimpleExtractor", ExtractorClass::Kind::Simple},
  };
  for (const auto& [name, kind] : cases) {
    const ExtractorClass* found = lookup(name, scope).get<ExtractorClass>();
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->kind, kind) << name;
    // The class's name field matches the name it is bound under.
    EXPECT_EQ(found->name, name);
  }
  // Module util is bound there: its members are found, and only once.
  EXPECT_NE(lookup("raiseNotDefined", scope).get<decltype(&mdplab::core::raiseNotDefined)>(), nullptr);
  // A name bound nowhere in that scope fails just as in any other scope.
  EXPECT_EQ(failureOf("PerceptronExtractor", scope), "PerceptronExtractor not found as a method or class");
}
