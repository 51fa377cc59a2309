#pragma once
// A Tilescape's transition rule worked out once per shape of cell (which of
// its four steps are blocked, exit or not) and move into running sums, so
// that sampling a step is a walk over at most three outcomes: the one table
// behind both the environment's sampling (SamplingTables) and the numbered
// steps of GridDynamics. Built from the MDP's own transition rule, the
// sums are its very numbers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace mdplab::gridworld {

// One move's outcomes in the MDP's order.
struct SampledMove {
  // Where an outcome goes besides the four steps (by Step).
  static constexpr std::uint8_t kStay = 4;
  static constexpr std::uint8_t kLeave = 5;  // to the terminal state

  std::array<std::uint8_t, 3> going{};
  // The running sums of the probabilities up to each outcome, added in the
  // MDP's order as a walk adds them.
  std::array<double, 3> reach{};
  std::array<double, 3> probability{};
  std::uint8_t count = 0;  // 0: not offered
  // The outcomes before the first whose running sum passes one: a walk that
  // gets beyond them fails.
  std::uint8_t sound = 0;

  // The outcomes summed into a move.
  static SampledMove of(const std::array<std::pair<std::uint8_t, double>, 3>& items, std::size_t count);
};

// Why a walk over a move of `count` outcomes, `sound` of them before the
// sums pass one, found no outcome: its sums passed one, or fell short of it.
[[noreturn]] void throwSampleFailure(std::uint8_t sound, std::uint8_t count);

// Every move of every shape, for one noise.
class ShapeMoves {
 public:
  explicit ShapeMoves(double noise);

  // A moving cell's move by the cell's blocked steps (its shape's low four bits).
  const SampledMove& move(std::uint8_t shape, std::size_t move) const {
    return moves_[static_cast<std::size_t>(shape & 0xf) * 4 + move];
  }
  // An exit's one move, as the MDP lists it: to the terminal state.
  const SampledMove& exit() const { return exit_; }

 private:
  std::array<SampledMove, 16 * 4> moves_{};
  SampledMove exit_{};
};

}  // namespace mdplab::gridworld
