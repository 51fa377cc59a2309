#pragma once
// The grid world compiled for value iteration straight from its board: the
// arrays the generic compile builds through the MDP interface, bit for bit,
// without text actions or transition lists per state.
#include "mdplab/framework/compiledMdp.hpp"
#include "mdplab/gridworld/tilescape.hpp"

namespace tilescape {

framework::CompiledMdp<State> compileTilescape(const Tilescape& tilescape);

}  // namespace tilescape
