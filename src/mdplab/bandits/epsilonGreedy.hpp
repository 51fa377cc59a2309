#pragma once
// Epsilon-greedy on estimates by sample averages or a constant step size,
// optimistic when they start above the true values.
#include <cstddef>
#include <vector>

#include "mdplab/bandits/agentSettings.hpp"
#include "mdplab/bandits/greedyChoice.hpp"
#include "mdplab/bandits/stream.hpp"

namespace mdplab::bandits {

class EpsilonGreedy {
 public:
  EpsilonGreedy(const EpsilonGreedySettings& settings, std::size_t arms)
      : settings_(settings), estimates_(arms, settings.initial), pulls_(arms, 0) {}

  std::size_t choose(Stream& stream) {
    // No draw for epsilon 0: the greedy agent's stream is its ties' alone.
    if (settings_.epsilon > 0 && stream.uniform() < settings_.epsilon) return stream.index(estimates_.size());
    return greedyArm(estimates_, stream);
  }

  void learn(std::size_t arm, double reward) {
    const double step = settings_.alpha ? *settings_.alpha : 1.0 / static_cast<double>(++pulls_[arm]);
    estimates_[arm] += step * (reward - estimates_[arm]);
  }

  const std::vector<double>& estimates() const { return estimates_; }

 private:
  EpsilonGreedySettings settings_;
  std::vector<double> estimates_;
  std::vector<std::size_t> pulls_;
};

}  // namespace mdplab::bandits
