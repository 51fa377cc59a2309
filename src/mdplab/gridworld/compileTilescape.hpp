#pragma once
// The grid world compiled for value iteration straight from its board: the
// arrays the generic compile builds through the MDP interface, bit for bit,
// without text actions or transition lists per state.
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/planning/compiledMdp.hpp"

namespace mdplab::gridworld {

planning::CompiledMdp<State> compileTilescape(const Tilescape& tilescape);

}  // namespace mdplab::gridworld
