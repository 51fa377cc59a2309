/*
 * Checks a testbed's settings and draws one run's true values from its stream, keeping the index
 * of the largest so that optimal() can compare against it; the walk redraws that index after each
 * step.
 */
#include "mdplab/bandits/testbed.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace mdplab::bandits {

std::string_view familyName(ArmFamily family) {
  return family == ArmFamily::Bernoulli ? "bernoulli" : "gaussian";
}

void checkTestbed(const TestbedSettings& settings) {
  if (settings.arms < 1)
    throw std::invalid_argument("a testbed has at least 1 arm, not " + std::to_string(settings.arms));
  // Each check throws std::invalid_argument with the offending value in the message.
  if (!std::isfinite(settings.mean))
    throw std::invalid_argument("the true values' mean must be finite, not " + std::to_string(settings.mean));
  // Written as a negated conjunction so that NaN fails as well as negative or infinite values.
  if (!(settings.walk >= 0 && std::isfinite(settings.walk)))
    throw std::invalid_argument("the random walk's step deviation must be finite and not negative, not " +
                                std::to_string(settings.walk));
  // Bernoulli chances are drawn uniformly in [0, 1], so a mean or a walk would be ignored; they
  // are refused instead.
  if (settings.family == ArmFamily::Bernoulli && settings.mean != 0.0)
    throw std::invalid_argument("Bernoulli arms draw their chances uniformly in [0, 1]: the mean is a setting of "
                                "Gaussian arms");
  if (settings.family == ArmFamily::Bernoulli && settings.nonstationary)
    throw std::invalid_argument("only Gaussian arms' true values take a random walk, not Bernoulli arms'");
}

Testbed::Testbed(const TestbedSettings& settings, Stream& stream) : settings_(settings) {
  values_.resize(static_cast<std::size_t>(settings.arms));
  for (double& value : values_)
    value = settings.family == ArmFamily::Bernoulli ? stream.uniform() : stream.normal(settings.mean, 1.0);
  // max_element returns the first of equal largest values, so best_ is the lowest index among
  // ties; optimal() compares values, so every tied arm counts as optimal.
  best_ = static_cast<std::size_t>(std::max_element(values_.begin(), values_.end()) - values_.begin());
}

void Testbed::walk(Stream& stream) {
  for (double& value : values_) value += stream.normal(0.0, settings_.walk);
  // Recomputed after each walk because any arm can overtake the leader.
  best_ = static_cast<std::size_t>(std::max_element(values_.begin(), values_.end()) - values_.begin());
}

}  // namespace mdplab::bandits
