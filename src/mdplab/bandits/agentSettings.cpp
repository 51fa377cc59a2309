/*
 * Checks a bandit agent's settings and names its kind, both by visiting the AgentSettings variant.
 * Check throws std::invalid_argument whose message shows the rejected value through text(), and
 * Name maps each settings struct to a fixed name.
 */
#include "mdplab/bandits/agentSettings.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace mdplab::bandits {

namespace {

// std::to_string writes six decimals and the trailing zeros and dot are then cut: 0.5 gives
// "0.500000" then "0.5"; 2.0 gives "2.000000", "2." and finally "2".
std::string text(double value) {
  std::string out = std::to_string(value);
  out.erase(out.find_last_not_of('0') + 1);
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

void checkStep(double alpha, const char* agent) {
  // Written as a negated range test so that NaN, for which every comparison is false, is rejected
  // too.
  if (!(alpha > 0 && alpha <= 1))
    throw std::invalid_argument(std::string(agent) + "'s step size alpha lies in (0, 1], not " + text(alpha));
}

struct Check {
  void operator()(const EpsilonGreedySettings& s) const {
    if (!(s.epsilon >= 0 && s.epsilon <= 1))
      throw std::invalid_argument("epsilon-greedy's epsilon lies in [0, 1], not " + text(s.epsilon));
    // Without alpha the estimates use sample averages, so there is no step size to check.
    if (s.alpha) checkStep(*s.alpha, "epsilon-greedy");
    if (!std::isfinite(s.initial))
      throw std::invalid_argument("epsilon-greedy's initial estimate must be finite, not " + text(s.initial));
  }
  void operator()(const UcbSettings& s) const {
    if (!(s.c >= 0 && std::isfinite(s.c)))
      throw std::invalid_argument("UCB's exploration c must be finite and not negative, not " + text(s.c));
  }
  void operator()(const GradientSettings& s) const { checkStep(s.alpha, "the gradient bandit"); }
  void operator()(const ThompsonGaussianSettings& s) const {
    if (!std::isfinite(s.priorMean))
      throw std::invalid_argument("Thompson sampling's prior mean must be finite, not " + text(s.priorMean));
    if (!(s.priorDeviation > 0 && std::isfinite(s.priorDeviation)))
      throw std::invalid_argument("Thompson sampling's prior deviation must be finite and above 0, not " +
                                  text(s.priorDeviation));
  }
  // The Bernoulli prior is fixed at Beta(1, 1), so there is no setting to check.
  void operator()(const ThompsonBernoulliSettings&) const {}
};

struct Name {
  std::string_view operator()(const EpsilonGreedySettings&) const { return "epsilon_greedy"; }
  std::string_view operator()(const UcbSettings&) const { return "ucb"; }
  std::string_view operator()(const GradientSettings&) const { return "gradient"; }
  std::string_view operator()(const ThompsonGaussianSettings&) const { return "thompson"; }
  // Both Thompson variants share the one name "thompson".
  std::string_view operator()(const ThompsonBernoulliSettings&) const { return "thompson"; }
};

}  // namespace

void checkAgent(const AgentSettings& settings) { std::visit(Check{}, settings); }

std::string_view agentName(const AgentSettings& settings) { return std::visit(Name{}, settings); }

}  // namespace mdplab::bandits
