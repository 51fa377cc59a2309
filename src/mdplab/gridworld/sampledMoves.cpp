/*
 * Turns move outcome lists into sampling records, keeping running sums as draw thresholds, and
 * precomputes the moves for each of the 16 sets of blocked steps and each move, plus the exit.
 */
#include "mdplab/gridworld/sampledMoves.hpp"

#include <stdexcept>

#include "mdplab/gridworld/moveRule.hpp"

namespace mdplab::gridworld {

SampledMove SampledMove::of(const std::array<std::pair<std::uint8_t, double>, 3>& items, std::size_t count) {
  SampledMove move;
  move.count = static_cast<std::uint8_t>(count);
  move.sound = move.count;
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    sum += items[i].second;
    move.going[i] = items[i].first;
    move.reach[i] = sum;
    move.probability[i] = items[i].second;
    // sound marks the first outcome whose running sum passes 1. For example, noise 0.2 gives
    // reaches near 0.8, 0.9, 1.0, and a step walks only the outcomes before sound.
    if (sum > 1.0 && move.sound == move.count) move.sound = static_cast<std::uint8_t>(i);
  }
  return move;
}

void throwSampleFailure(std::uint8_t sound, std::uint8_t count) {
  if (sound < count) throw std::runtime_error("Total transition probability more than one; sample failure.");
  throw std::runtime_error("Total transition probability less than one; sample failure.");
}

ShapeMoves::ShapeMoves(double noise) {
  for (std::uint8_t blocked = 0; blocked < 16; ++blocked) {
    std::array<std::uint8_t, 4> next{};
    // Bit d set means step d is blocked, so that step stays put.
    for (std::uint8_t d = 0; d < 4; ++d) next[d] = (blocked & (1 << d)) ? SampledMove::kStay : d;
    for (std::size_t move = 0; move < kMoveSteps.size(); ++move) {
      const auto outcomes = moveOutcomes(move, next, noise);
      moves_[blocked * 4 + move] = SampledMove::of(outcomes.items, outcomes.count);
    }
  }
  exit_ = SampledMove::of({{{SampledMove::kLeave, 1.0}}}, 1);
}

}  // namespace mdplab::gridworld
