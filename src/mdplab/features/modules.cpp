// The library's modules as name lookup sees them.
#include <string_view>

#include "mdplab/core/process.hpp"
#include "mdplab/features/approximateQAgent.hpp"
#include "mdplab/features/featureExtractors.hpp"
#include "mdplab/features/lookup.hpp"

namespace mdplab::features {

using core::raiseNotDefined;

namespace {
const Namespace& utilModule() {
  static const Namespace module = [] {
    Namespace members;
    members.bind("lookup", Binding::thing(&lookup));
    members.bind("raiseNotDefined", Binding::thing(&raiseNotDefined));
    return members;
  }();
  return module;
}
}  // namespace

// Its own scope: everything module featureExtractors offers, imported by
// name, and module util bound as a module.
const Namespace& qlearningAgentsModule() {
  static const Namespace module = [] {
    Namespace scope;
    for (const auto& [name, binding] : featureExtractorsModule()) scope.bind(name, binding);
    scope.bind("util", Binding::module(utilModule()));
    return scope;
  }();
  return module;
}

const Namespace* findModule(std::string_view name) {
  if (name == "util") return &utilModule();
  if (name == "featureExtractors") return &featureExtractorsModule();
  if (name == "qlearningAgents") return &qlearningAgentsModule();
  return nullptr;
}

}  // namespace mdplab::features
