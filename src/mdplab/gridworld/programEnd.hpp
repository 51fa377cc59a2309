#pragma once
// tilescape's name for the one way to end a run (see
// mdplab/framework/programEnd.hpp).
#include "mdplab/framework/programEnd.hpp"

namespace tilescape {

using framework::ProgramEnd;

}  // namespace tilescape
