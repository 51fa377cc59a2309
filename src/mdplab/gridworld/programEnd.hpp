#pragma once
// tilescape's name for the one way to end a run (see
// mdplab/framework/programEnd.hpp).
#include "mdplab/core/programEnd.hpp"

namespace mdplab::gridworld {

using core::ProgramEnd;

}  // namespace mdplab::gridworld
