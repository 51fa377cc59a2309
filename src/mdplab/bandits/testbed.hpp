#pragma once
// The k-armed testbed: each run draws its arms' true values q*(a), then
// pays for a pull of arm a a reward drawn around q*(a). Gaussian arms: q*(a)
// ~ N(mean, 1), rewards N(q*(a), 1); non-stationary, every q*(a) then takes
// an independent N(0, walk^2) step after every pull. Bernoulli arms: q*(a)
// ~ U(0, 1) is the arm's chance of paying 1 (else 0).
#include <cstddef>
#include <string_view>
#include <vector>

#include "mdplab/bandits/stream.hpp"

namespace mdplab::bandits {

enum class ArmFamily { Gaussian, Bernoulli };

std::string_view familyName(ArmFamily family);

struct TestbedSettings {
  int arms = 10;
  ArmFamily family = ArmFamily::Gaussian;
  // Where the Gaussian arms' true values are centred.
  double mean = 0.0;
  // Whether the Gaussian arms' true values wander, and by how much a step.
  bool nonstationary = false;
  double walk = 0.01;
};

// std::invalid_argument naming the setting that is out of range.
void checkTestbed(const TestbedSettings& settings);

class Testbed {
 public:
  // Draws the true values from the stream (settings checked).
  Testbed(const TestbedSettings& settings, Stream& stream);

  std::size_t arms() const { return values_.size(); }
  const std::vector<double>& trueValues() const { return values_; }

  // The reward of a pull of the arm; then, non-stationary, the walk.
  double pull(std::size_t arm, Stream& stream) {
    const double reward = settings_.family == ArmFamily::Bernoulli
                              ? (stream.uniform() < values_[arm] ? 1.0 : 0.0)
                              : stream.normal(values_[arm], 1.0);
    if (settings_.nonstationary) walk(stream);
    return reward;
  }

  // Whether the arm's true value is the largest (before the pull's walk
  // when the true values wander: the arm was optimal when it was chosen).
  bool optimal(std::size_t arm) const { return values_[arm] >= values_[best_]; }

 private:
  void walk(Stream& stream);

  TestbedSettings settings_;
  std::vector<double> values_;
  std::size_t best_ = 0;
};

}  // namespace mdplab::bandits
