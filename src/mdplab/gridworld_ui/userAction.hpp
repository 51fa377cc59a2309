#pragma once
// Manual control: the user steers with the arrow keys of the graphics window.
#include <functional>

#include "mdplab/core/types.hpp"
#include "mdplab/gridworld/state.hpp"

namespace mdplab::gridworld_ui {

using core::Action;
using core::ActionList;
using core::MaybeAction;
using gridworld::State;

// The actions offered in a state (the MDP's getPossibleActions).
using ActionFunction = std::function<const ActionList&(const State&)>;

// Waits until an arrow key is held and returns its move ("Up" north, "Down"
// south, "Left" west, "Right" east; with several held, the last of these
// wins). A move that is not offered becomes the first offered action. A held
// "q" ends the program with status 0 (throws ProgramEnd).
Action getUserAction(const State& state, const ActionFunction& actionFunction);

}  // namespace mdplab::gridworld_ui
