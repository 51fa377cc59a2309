#pragma once
// The transition rule of a move, once for every form of next state: a move
// goes its own way with probability 1 - noise and to either side with
// noise / 2; a blocked step stays in place. The MDP's outcome lists, the
// environment's sampling tables and the compiled model all take it from here,
// so that their probabilities are the very same doubles.
#include <array>
#include <cstddef>
#include <utility>

namespace mdplab::gridworld {

// The four steps, in the order of the moves "north", "west", "south", "east".
enum Step : std::size_t { North, West, South, East };

// Per move: the intended step, then the two sideways ones, as the move's
// outcomes are listed.
inline constexpr std::array<std::array<Step, 3>, 4> kMoveSteps{{
    {North, West, East},
    {West, North, South},
    {South, West, East},
    {East, North, South},
}};

// At most three outcomes of one move.
template <class Next>
struct MoveOutcomes {
  std::array<std::pair<Next, double>, 3> items{};
  std::size_t count = 0;
};

// The outcomes of move `move` from a cell whose four steps lead to `next`
// (by Step; the cell itself where a step is blocked): the intended step,
// then the sideways ones, a next state met again added into its first place.
template <class Next>
MoveOutcomes<Next> moveOutcomes(std::size_t move, const std::array<Next, 4>& next, double noise) {
  const double intended = 1 - noise;
  const double side = noise / 2.0;
  MoveOutcomes<Next> out;
  for (std::size_t k = 0; k < 3; ++k) {
    const Next& to = next[kMoveSteps[move][k]];
    const double probability = k == 0 ? intended : side;
    std::size_t i = 0;
    while (i < out.count && !(out.items[i].first == to)) ++i;
    if (i < out.count) out.items[i].second += probability;
    else out.items[out.count++] = {to, 0.0 + probability};
  }
  return out;
}

}  // namespace mdplab::gridworld
