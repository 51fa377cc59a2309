#pragma once
// UCB: sample averages plus an exploration bonus that shrinks as an arm is
// tried, c * sqrt(ln t / N(a)); an arm never tried is chosen before any other.
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "mdplab/bandits/agentSettings.hpp"
#include "mdplab/bandits/greedyChoice.hpp"
#include "mdplab/bandits/stream.hpp"

namespace mdplab::bandits {

class UpperConfidenceBound {
 public:
  UpperConfidenceBound(const UcbSettings& settings, std::size_t arms)
      : c_(settings.c), averages_(arms, 0.0), pulls_(arms, 0), bounds_(arms, 0.0) {}

  std::size_t choose(Stream& stream) {
    ++time_;
    const double logTime = std::log(static_cast<double>(time_));
    for (std::size_t arm = 0; arm < averages_.size(); ++arm)
      bounds_[arm] = pulls_[arm] == 0 ? std::numeric_limits<double>::infinity()
                                      : averages_[arm] + c_ * std::sqrt(logTime / static_cast<double>(pulls_[arm]));
    return greedyArm(bounds_, stream);
  }

  void learn(std::size_t arm, double reward) {
    averages_[arm] += (reward - averages_[arm]) / static_cast<double>(++pulls_[arm]);
  }

 private:
  double c_;
  std::vector<double> averages_;
  std::vector<std::size_t> pulls_;
  std::vector<double> bounds_;
  std::size_t time_ = 0;
};

}  // namespace mdplab::bandits
