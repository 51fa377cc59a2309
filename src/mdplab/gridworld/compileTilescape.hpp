#pragma once
// The grid world compiled for value iteration straight from its board: the
// arrays the generic compile builds through the MDP interface, bit for bit,
// without text actions or transition lists per state.
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/planning/compiledMdp.hpp"

namespace mdplab::gridworld {

planning::CompiledMdp<State> compileTilescape(const Tilescape& tilescape);
// The same arrays without the list of states (CompiledMdp::state() not to
// be asked): for sweeps whose values are read by state index.
planning::CompiledMdp<State> compileTilescapeWithoutStates(const Tilescape& tilescape);

}  // namespace mdplab::gridworld
