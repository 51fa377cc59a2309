#pragma once
// Thompson sampling: each arm's value drawn from its posterior given the
// rewards so far, and the arm of the largest draw chosen. Gaussian: a normal
// prior, rewards of known variance 1, so a normal posterior. Bernoulli: a
// Beta(1, 1) prior on the chance of a 1, so a Beta posterior.
#include <cmath>
#include <cstddef>
#include <vector>

#include "mdplab/bandits/agentSettings.hpp"
#include "mdplab/bandits/greedyChoice.hpp"
#include "mdplab/bandits/stream.hpp"

namespace mdplab::bandits {

class ThompsonGaussian {
 public:
  ThompsonGaussian(const ThompsonGaussianSettings& settings, std::size_t arms)
      : priorPrecision_(1.0 / (settings.priorDeviation * settings.priorDeviation)),
        weightedSums_(arms, settings.priorMean * priorPrecision_),
        precisions_(arms, priorPrecision_),
        draws_(arms, 0.0) {}

  std::size_t choose(Stream& stream) {
    for (std::size_t arm = 0; arm < draws_.size(); ++arm)
      draws_[arm] = stream.normal(weightedSums_[arm] / precisions_[arm], 1.0 / std::sqrt(precisions_[arm]));
    return greedyArm(draws_, stream);
  }

  void learn(std::size_t arm, double reward) {
    weightedSums_[arm] += reward;
    precisions_[arm] += 1.0;
  }

 private:
  double priorPrecision_;
  // Per arm: the posterior's precision and its mean times that precision.
  std::vector<double> weightedSums_;
  std::vector<double> precisions_;
  std::vector<double> draws_;
};

class ThompsonBernoulli {
 public:
  ThompsonBernoulli(const ThompsonBernoulliSettings&, std::size_t arms)
      : successes_(arms, 1.0), failures_(arms, 1.0), draws_(arms, 0.0) {}

  std::size_t choose(Stream& stream) {
    for (std::size_t arm = 0; arm < draws_.size(); ++arm) draws_[arm] = stream.beta(successes_[arm], failures_[arm]);
    return greedyArm(draws_, stream);
  }

  // A reward is 0 or 1 (checked by the runner: Bernoulli arms only).
  void learn(std::size_t arm, double reward) { (reward > 0 ? successes_ : failures_)[arm] += 1.0; }

 private:
  std::vector<double> successes_;
  std::vector<double> failures_;
  std::vector<double> draws_;
};

}  // namespace mdplab::bandits
