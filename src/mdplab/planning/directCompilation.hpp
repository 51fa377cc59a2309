#pragma once
// An MDP that compiles itself for value iteration straight from its own
// structure, into the very arrays the generic compile builds through the
// MDP interface, only faster.
namespace mdplab::planning {

template <class State>
class CompiledMdp;

template <class State>
class DirectCompilation {
 public:
  virtual ~DirectCompilation() = default;
  virtual CompiledMdp<State> compiled() const = 0;
};

}  // namespace mdplab::planning
