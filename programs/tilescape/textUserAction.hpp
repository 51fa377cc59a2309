#pragma once
// Manual control without a window: moves read from a stream, one per line,
// so that a person can play in a terminal and a script can pipe moves in.
#include <cstddef>
#include <istream>
#include <ostream>

#include "mdplab/gridworld/tilescape.hpp"

namespace mdplab::programs::tilescape {

using core::Action;
using core::ActionList;
using core::MaybeAction;

// The longest move line read: a longer one (endless input without a line
// end, say) is an error rather than memory without bound.
inline constexpr std::size_t kLongestMoveLine = 4096;

// The text shown before each move when a person types them.
inline constexpr const char* kMovePrompt = "move (n/s/e/w, q to quit): ";

// Reads lines until one names a move: n, s, e, w or north, south, east, west
// (any letter case, blanks around ignored); other lines are asked again. A
// move that is not offered becomes the first offered action. "q" or the
// end of the input ends the program with status 0 (throws ProgramEnd). With
// a prompt stream, kMovePrompt is written there before every line read.
// Throws std::runtime_error when the input cannot be read or a line is
// longer than kLongestMoveLine characters.
Action getTextUserAction(const ActionList& offered, std::istream& in, std::ostream* prompt = nullptr);

}  // namespace mdplab::programs::tilescape
