#pragma once
// The grid world's states: a cell (x, y), or the terminal state.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "mdplab/core/types.hpp"

namespace mdplab::gridworld {

// The vocabulary every part of the grid world speaks.
using core::Action;
using core::ActionList;
using core::ActionRef;
using core::MaybeAction;
using core::Number;

// A cell position (x, y), or the terminal state "TERMINAL_STATE".
struct State {
  int x = 0;
  int y = 0;
  bool terminal = false;

  static constexpr State cell(int x, int y) { return State{x, y, false}; }
  static constexpr State terminalState() { return State{0, 0, true}; }
  constexpr bool isTerminal() const { return terminal; }

  // A small number of its own for learners' tables: 64 x + y for a cell
  // with 0 <= x, y < 64, and 4096 (none) for any other cell and for the
  // terminal state, which has no actions to learn about.
  constexpr std::uint32_t smallKey() const {
    const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
    return !terminal && (ux | uy) < 64 ? 64 * ux + uy : 4096;
  }

  friend constexpr bool operator==(const State&, const State&) = default;
  // The terminal state sorts before every cell; cells by (x, y).
  friend constexpr std::strong_ordering operator<=>(const State& a, const State& b) {
    if (a.terminal != b.terminal) return a.terminal ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.terminal) return std::strong_ordering::equal;
    if (auto c = a.x <=> b.x; c != 0) return c;
    return a.y <=> b.y;
  }
  // "TERMINAL_STATE" for the terminal state, as tables and transcripts show it.
  static constexpr std::string_view terminalName = "TERMINAL_STATE";

  std::string toString() const;
};

std::ostream& operator<<(std::ostream& out, const State& state);

inline constexpr State TERMINAL_STATE = State::terminalState();

}  // namespace mdplab::gridworld

template <>
struct std::hash<mdplab::gridworld::State> {
  std::size_t operator()(const mdplab::gridworld::State& s) const noexcept {
    return s.terminal ? 0x7fffffffu
                      : (static_cast<std::size_t>(static_cast<unsigned>(s.x)) * 0x9e3779b1u) ^ static_cast<unsigned>(s.y);
  }
};
