#pragma once
// The gradient bandit: numerical preferences H(a), the arm drawn from their
// soft-max pi, and after a reward R every preference moved along the
// gradient of the expected reward: H(a) += alpha (R - baseline) (1{a chosen}
// - pi(a)). The baseline is the average of the rewards before this one (the
// first reward itself at the first step), or 0 without it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "mdplab/bandits/agentSettings.hpp"
#include "mdplab/bandits/stream.hpp"

namespace mdplab::bandits {

class GradientBandit {
 public:
  GradientBandit(const GradientSettings& settings, std::size_t arms)
      : settings_(settings), preferences_(arms, 0.0), policy_(arms, 0.0) {}

  std::size_t choose(Stream& stream) {
    // Shifted by the largest preference so that exp never overflows.
    const double top = *std::max_element(preferences_.begin(), preferences_.end());
    double total = 0;
    for (std::size_t arm = 0; arm < preferences_.size(); ++arm) total += policy_[arm] = std::exp(preferences_[arm] - top);
    for (double& chance : policy_) chance /= total;
    double draw = stream.uniform();
    for (std::size_t arm = 0; arm + 1 < policy_.size(); ++arm)
      if ((draw -= policy_[arm]) < 0) return arm;
    return policy_.size() - 1;
  }

  void learn(std::size_t arm, double reward) {
    double baseline = 0;
    if (settings_.baseline) {
      baseline = rewards_ == 0 ? reward : average_;
      average_ += (reward - average_) / static_cast<double>(++rewards_);
    }
    const double step = settings_.alpha * (reward - baseline);
    for (std::size_t other = 0; other < preferences_.size(); ++other) preferences_[other] -= step * policy_[other];
    preferences_[arm] += step;
  }

 private:
  GradientSettings settings_;
  std::vector<double> preferences_;
  std::vector<double> policy_;  // the soft-max of the last choice
  double average_ = 0;
  std::size_t rewards_ = 0;
};

}  // namespace mdplab::bandits
