#pragma once
// The tabular learners by name, built alike for every program: the names
// the command lines and the Python package take, their settings, and one
// maker that returns the learner as the QLearningAgent it derives from.
#include <algorithm>
#include <array>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mdplab/agents/doubleQLearningAgent.hpp"
#include "mdplab/agents/dynaQAgent.hpp"
#include "mdplab/agents/expectedSarsaAgent.hpp"
#include "mdplab/agents/monteCarloAgent.hpp"
#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/agents/sarsaAgent.hpp"
#include "mdplab/agents/sarsaLambdaAgent.hpp"
#include "mdplab/agents/schedules.hpp"

namespace mdplab::agents {

enum class LearnerKind { QLearning, Sarsa, ExpectedSarsa, DoubleQ, SarsaLambda, MonteCarlo, DynaQ };

// The learners' names, in the order help texts list them.
inline constexpr std::array<std::pair<std::string_view, LearnerKind>, 7> kLearnerNames{{
    {"q", LearnerKind::QLearning},
    {"sarsa", LearnerKind::Sarsa},
    {"expectedsarsa", LearnerKind::ExpectedSarsa},
    {"doubleq", LearnerKind::DoubleQ},
    {"sarsalambda", LearnerKind::SarsaLambda},
    {"montecarlo", LearnerKind::MonteCarlo},
    {"dynaq", LearnerKind::DynaQ},
}};

inline std::optional<LearnerKind> learnerKindOf(std::string_view name) {
  const auto found = std::find_if(kLearnerNames.begin(), kLearnerNames.end(),
                                  [&](const auto& entry) { return entry.first == name; });
  if (found == kLearnerNames.end()) return std::nullopt;
  return found->second;
}

// What some learners take beyond the rates; the others ignore it.
struct LearnerSettings {
  double lambda = 0.9;     // SARSA(lambda)'s trace decay
  int planningSteps = 10;  // Dyna-Q's planning updates per real step
  TraceKind traces = TraceKind::Replacing;
  MonteCarloStep monteCarloStep = MonteCarloStep::ConstantAlpha;
  std::size_t monteCarloWindow = kMonteCarloWindow;  // the visits an episode keeps (monteCarloAgent.hpp)
  DynaModel model = DynaModel::Deterministic;
  Schedules schedules{};  // constant: the learner as it is
};

namespace detail {
template <class Learner, class... Arguments>
std::unique_ptr<QLearningAgent<typename Learner::QKey::first_type>> learnerWith(const Schedules& schedules,
                                                                                  Arguments&&... arguments) {
  const bool constant =
      schedules.alpha == Schedules::Alpha::Constant && schedules.epsilon == Schedules::Epsilon::Constant;
  if (constant) return std::make_unique<Learner>(std::forward<Arguments>(arguments)...);
  return std::make_unique<Scheduled<Learner>>(schedules, std::forward<Arguments>(arguments)...);
}
}  // namespace detail

// A learner's rate (epsilon, alpha or the discount) as given; throws
// std::invalid_argument outside [0, 1] or NaN, where a learner would learn
// nonsense or choose from nothing. A learner made and one restored alike.
inline double checkedRate(const char* name, double value) {
  if (!(value >= 0.0 && value <= 1.0)) {
    std::ostringstream text;
    text << name << " must be between 0 and 1, not " << value;
    throw std::invalid_argument(text.str());
  }
  return value;
}

// A learner of the kind; throws std::invalid_argument for settings out of
// range (lambda outside [0, 1], negative planning steps, a Monte Carlo
// window of no visits).
template <class State>
std::unique_ptr<QLearningAgent<State>> makeLearner(LearnerKind kind, ReinforcementOptions<State> options,
                                                   const LearnerSettings& settings = {}) {
  const Schedules& schedules = settings.schedules;
  switch (kind) {
    case LearnerKind::QLearning: return detail::learnerWith<QLearningAgent<State>>(schedules, std::move(options));
    case LearnerKind::Sarsa: return detail::learnerWith<SarsaAgent<State>>(schedules, std::move(options));
    case LearnerKind::ExpectedSarsa:
      return detail::learnerWith<ExpectedSarsaAgent<State>>(schedules, std::move(options));
    case LearnerKind::DoubleQ: return detail::learnerWith<DoubleQLearningAgent<State>>(schedules, std::move(options));
    case LearnerKind::SarsaLambda:
      return detail::learnerWith<SarsaLambdaAgent<State>>(
          schedules, std::move(options), TraceOptions{.lambda = settings.lambda, .kind = settings.traces});
    case LearnerKind::MonteCarlo:
      return detail::learnerWith<MonteCarloAgent<State>>(schedules, std::move(options), settings.monteCarloStep, 0,
                                                          settings.monteCarloWindow);
    case LearnerKind::DynaQ:
      return detail::learnerWith<DynaQAgent<State>>(schedules, std::move(options), settings.planningSteps,
                                                     settings.model);
  }
  return nullptr;
}

}  // namespace mdplab::agents
