#pragma once
// The arm of the largest value, ties broken uniformly at random: one draw,
// and only when there is a tie.
#include <cstddef>
#include <vector>

#include "mdplab/bandits/stream.hpp"

namespace mdplab::bandits {

inline std::size_t greedyArm(const std::vector<double>& values, Stream& stream) {
  const std::size_t arms = values.size();
  std::size_t best = 0;
  std::size_t ties = 1;
  for (std::size_t arm = 1; arm < arms; ++arm) {
    if (values[arm] > values[best]) {
      best = arm;
      ties = 1;
    } else if (values[arm] == values[best]) {
      ++ties;
    }
  }
  if (ties == 1) return best;
  // The chosen one among the tied arms, counted from the first of them.
  std::size_t skip = stream.index(ties);
  for (std::size_t arm = best;; ++arm)
    if (values[arm] == values[best] && skip-- == 0) return arm;
}

}  // namespace mdplab::bandits
