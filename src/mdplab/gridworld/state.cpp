/*
 * Text for a state: the terminal state prints terminalName, and a cell prints as (x, y), such as
 * (3, 0), also through operator<<.
 */
#include "mdplab/gridworld/state.hpp"

#include <ostream>
#include <string>

namespace mdplab::gridworld {

std::string State::toString() const {
  if (terminal) return std::string(terminalName);
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

std::ostream& operator<<(std::ostream& out, const State& state) { return out << state.toString(); }

}  // namespace mdplab::gridworld
