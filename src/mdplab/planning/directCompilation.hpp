#pragma once
// An MDP that compiles itself straight from its own structure into rows
// shared by shape, the very rows the generic builder makes through the MDP
// interface, only faster.
#include "mdplab/core/types.hpp"

namespace mdplab::planning {

template <class State>
struct CompiledModel;

template <class State>
class DirectCompilation {
 public:
  virtual ~DirectCompilation() = default;
  // The model with actions numbered as actionNames lists them (in order of
  // first appearance when empty), with the states by index when asked.
  virtual CompiledModel<State> compiled(const core::ActionList& actionNames, bool withStates) const = 0;
};

}  // namespace mdplab::planning
