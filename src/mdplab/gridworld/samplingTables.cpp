#include "mdplab/gridworld/samplingTables.hpp"

#include <stdexcept>

#include "mdplab/gridworld/moveRule.hpp"

namespace mdplab::gridworld {

SamplingTables::SamplingTables(TilescapePtr mdp)
    : source_(std::move(mdp)),
      settingsChanged_(source_->settingsChanged()),
      width_(source_->grid().width),
      height_(source_->grid().height),
      shapes_(source_->shapes()),
      moveActions_(&moveActions()),
      exitActions_(&exitActions()),
      living_(source_->livingReward()) {
  for (std::uint8_t blocked = 0; blocked < 16; ++blocked) {
    std::array<std::uint8_t, 4> next{};
    for (std::uint8_t d = 0; d < 4; ++d) next[d] = (blocked & (1 << d)) ? kStay : d;
    for (std::size_t move = 0; move < kMoveSteps.size(); ++move) {
      const auto outcomes = moveOutcomes(move, next, source_->noise());
      moves_[blocked * 4 + move] = compiledMove(outcomes.items, outcomes.count);
    }
  }
  // As the MDP lists an exit's one outcome.
  exitMove_ = compiledMove({{{kLeave, 1.0}}}, 1);
}

SamplingTables::Move SamplingTables::compiledMove(const std::array<std::pair<std::uint8_t, double>, 3>& items,
                                                  std::size_t count) {
  Move move;
  move.count = static_cast<std::uint8_t>(count);
  move.sound = move.count;
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    sum += items[i].second;
    constexpr std::array<std::array<std::int8_t, 2>, 5> kOffsets{{{0, 1}, {-1, 0}, {0, -1}, {1, 0}, {0, 0}}};
    const std::uint8_t step = items[i].first;
    move.outcomes[i] = {sum, step == kLeave ? std::int8_t{0} : kOffsets[step][0],
                        step == kLeave ? std::int8_t{0} : kOffsets[step][1], step == kLeave};
    if (sum > 1.0 && move.sound == move.count) move.sound = static_cast<std::uint8_t>(i);
  }
  return move;
}

const ActionList& SamplingTables::actionsAt(std::size_t index) const {
  if (index == 0) return source_->getPossibleActions(TERMINAL_STATE);
  const auto height = static_cast<std::size_t>(source_->grid().height);
  return source_->getPossibleActions(
      State::cell(static_cast<int>((index - 1) / height), static_cast<int>((index - 1) % height)));
}

void SamplingTables::throwIllegalAction() { throw std::runtime_error("Illegal action!"); }

void SamplingTables::throwSampleFailure(const Move& move) {
  if (move.sound < move.count) throw std::runtime_error("Total transition probability more than one; sample failure.");
  throw std::runtime_error("Total transition probability less than one; sample failure.");
}

}  // namespace mdplab::gridworld
