#pragma once
// The bandit agents' settings, one struct per kind, and the one check of
// them all.
#include <optional>
#include <string_view>
#include <variant>

namespace mdplab::bandits {

// Epsilon-greedy: a uniformly random arm with chance epsilon, else the arm of
// the largest estimate. Estimates start at `initial` (optimistic when above
// the true values) and move by sample averages, or by the constant step
// alpha when given.
struct EpsilonGreedySettings {
  double epsilon = 0.1;
  std::optional<double> alpha = std::nullopt;
  double initial = 0.0;
};

// Upper confidence bound: the arm of the largest sample average plus
// c * sqrt(ln t / N(a)); arms not yet tried first.
struct UcbSettings {
  double c = 2.0;
};

// The gradient bandit: preferences moved by alpha, the arm drawn from their
// soft-max; with the baseline, rewards count against the average reward so far.
struct GradientSettings {
  double alpha = 0.1;
  bool baseline = true;
};

// Thompson sampling, each arm's value drawn from its posterior and the arm of
// the largest draw chosen. Gaussian: a N(priorMean, priorDeviation^2) prior,
// rewards of variance 1. Bernoulli: a uniform Beta(1, 1) prior, rewards 0 or 1.
struct ThompsonGaussianSettings {
  double priorMean = 0.0;
  double priorDeviation = 1.0;
};
struct ThompsonBernoulliSettings {};

using AgentSettings = std::variant<EpsilonGreedySettings, UcbSettings, GradientSettings, ThompsonGaussianSettings,
                                   ThompsonBernoulliSettings>;

// std::invalid_argument naming the setting that is out of range.
void checkAgent(const AgentSettings& settings);

// The agent's kind as the Python package names it: "epsilon_greedy", "ucb",
// "gradient", "thompson".
std::string_view agentName(const AgentSettings& settings);

}  // namespace mdplab::bandits
