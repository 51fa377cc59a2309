#pragma once
// Learning-rate and exploration schedules for any learner: alpha constant
// or decaying with the visits of the pair being updated, epsilon constant or
// decaying with the episodes done. The constant schedules leave the learner
// exactly as it is.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "mdplab/agents/learningAgents.hpp"
#include "mdplab/core/counter.hpp"

namespace mdplab::agents {

struct Schedules {
  enum class Alpha {
    Constant,
    VisitCount,  // alpha / n^alphaPower at the pair's n-th update
  };
  enum class Epsilon {
    Constant,
    Exponential,  // epsilon * epsilonRate^k after k episodes
    Linear,       // epsilon - epsilonRate * k after k episodes
  };
  Alpha alpha = Alpha::Constant;
  // 1 makes alpha 1 a sample average; between 0.5 and 1 the updates still
  // sum to infinity and their squares to less, as convergence asks.
  double alphaPower = 1.0;
  Epsilon epsilon = Epsilon::Constant;
  double epsilonRate = 1.0;
  double epsilonFloor = 0.0;  // a decaying epsilon stays at or above it
};

// The learning rate of a pair's visits-th update (visits >= 1).
inline double scheduledAlpha(const Schedules& schedules, double alpha, double visits) {
  if (schedules.alpha == Schedules::Alpha::Constant) return alpha;
  return alpha / std::pow(visits, schedules.alphaPower);
}

// The exploration rate after `episodes` episodes.
inline double scheduledEpsilon(const Schedules& schedules, double epsilon, long long episodes) {
  const double k = static_cast<double>(episodes);
  switch (schedules.epsilon) {
    case Schedules::Epsilon::Constant: return epsilon;
    case Schedules::Epsilon::Exponential:
      return std::max(schedules.epsilonFloor, epsilon * std::pow(schedules.epsilonRate, k));
    case Schedules::Epsilon::Linear: return std::max(schedules.epsilonFloor, epsilon - schedules.epsilonRate * k);
  }
  return epsilon;
}

// The learner Base (a ReinforcementAgent) following the schedules: each
// update runs with the pair's scheduled alpha, and each training episode
// that stops sets epsilon for the next one. Built as Base, with the
// schedules first.
template <class Base>
class Scheduled : public Base {
 public:
  using State = std::remove_cvref_t<decltype(std::declval<typename Base::QKey>().first)>;

  template <class... BaseArguments>
  explicit Scheduled(Schedules schedules, BaseArguments&&... arguments)
      : Base(std::forward<BaseArguments>(arguments)...), schedules_(schedules), startEpsilon_(this->epsilon) {
    if (!(schedules.alphaPower > 0)) throw std::invalid_argument("the learning rate's decay power must be above 0");
    if (!(schedules.epsilonRate >= 0)) throw std::invalid_argument("the exploration's decay rate must be 0 or more");
  }

  void update(const State& state, const Action& action, const State& nextState, double reward) override {
    if (schedules_.alpha == Schedules::Alpha::Constant) return Base::update(state, action, nextState, reward);
    const double alpha = this->alpha;
    const double visits = visits_[typename Base::QKey(state, action)] += 1.0;
    this->alpha = scheduledAlpha(schedules_, alpha, visits);
    try {
      Base::update(state, action, nextState, reward);
    } catch (...) {
      this->alpha = alpha;
      throw;
    }
    this->alpha = alpha;
  }

  void stopEpisode() override {
    Base::stopEpisode();
    if (schedules_.epsilon != Schedules::Epsilon::Constant && this->isInTraining())
      this->epsilon = scheduledEpsilon(schedules_, startEpsilon_, this->episodesSoFar);
  }

  const Schedules& schedules() const { return schedules_; }
  // The updates each pair has had (decaying alpha only).
  const core::Counter<typename Base::QKey>& visits() const { return visits_; }

 private:
  Schedules schedules_;
  double startEpsilon_;
  core::Counter<typename Base::QKey> visits_;
};

}  // namespace mdplab::agents
