/*
 * Stores a Namespace as a vector searched in order, and resolves names against a scope. A dotted
 * name goes straight to its module through findModule. A plain name is searched in every module
 * bound in the scope and in the scope itself, and exactly one match must exist.
 */
#include "mdplab/features/lookup.hpp"

namespace mdplab::features {

// Binding a name again replaces its value but keeps its first position.
Namespace& Namespace::bind(std::string name, Binding binding) {
  for (auto& [bound, existing] : entries_)
    if (bound == name) {
      existing = std::move(binding);
      return *this;
    }
  entries_.emplace_back(std::move(name), std::move(binding));
  return *this;
}

const Binding* Namespace::find(std::string_view name) const {
  for (const auto& [bound, binding] : entries_)
    if (bound == name) return &binding;
  return nullptr;
}

namespace {
std::string notFound(std::string_view name) { return std::string(name) + " not found as a method or class"; }
}  // namespace

const Binding& lookup(std::string_view name, const Namespace& scope) {
  // The split is at the last dot: for "a.b.c" the module is "a.b" and the member is "c".
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    const std::string_view moduleName = name.substr(0, dot);
    const Namespace* module = findModule(moduleName);
    if (!module) throw LookupError("No module named " + std::string(moduleName));
    // A dotted name skips the conflict check.
    const Binding* member = module->find(name.substr(dot + 1));
    if (!member) throw LookupError(notFound(name));
    return *member;
  }

  const Binding* found = nullptr;
  int candidates = 0;
  auto consider = [&](const Binding* binding) {
    if (!binding) return;
    found = binding;
    ++candidates;
  };
  // Only module bindings are searched, because a thing has no members.
  for (const auto& [bound, binding] : scope)
    if (const Namespace* members = binding.members()) consider(members->find(name));
  consider(scope.find(name));

  // A name imported into the scope that also appears in util counts twice.
  if (candidates > 1) throw LookupError("Name conflict for " + std::string(name));
  if (candidates == 0) throw LookupError(notFound(name));
  return *found;
}

}  // namespace mdplab::features
