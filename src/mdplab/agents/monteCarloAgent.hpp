#pragma once
// Every-visit on-policy Monte Carlo control: the episode's steps are kept,
// and when it stops, each pair visited moves towards the discounted return
// that followed that visit, latest first; epsilon-greedy exploration as
// Q-learning's. Learns only in training episodes.
#include <utility>
#include <vector>

#include "mdplab/agents/tabularLearner.hpp"
#include "mdplab/core/counter.hpp"

namespace mdplab::agents {

enum class MonteCarloStep {
  ConstantAlpha,  // q moves by alpha towards the return
  SampleAverage,  // q is the mean of the returns seen after the pair
};

template <class State>
class MonteCarloAgent : public TabularLearner<State> {
 public:
  using QKey = std::pair<State, Action>;

  explicit MonteCarloAgent(ReinforcementOptions<State> options = {}, MonteCarloStep step = MonteCarloStep::ConstantAlpha,
                           int index = 0)
      : TabularLearner<State>(std::move(options), index), step_(step) {}

  void startEpisode() override {
    visits_.clear();
    TabularLearner<State>::startEpisode();
  }

  // Remembers the step; nothing is learnt before the episode stops.
  void update(const State& state, const Action& action, const State& /*nextState*/, double reward) override {
    (void)this->getLegalActions(state);
    visits_.push_back({QKey(state, action), reward});
  }

  void stopEpisode() override {
    if (this->isInTraining()) learnFromEpisode();
    visits_.clear();
    TabularLearner<State>::stopEpisode();
  }

  // How many returns each pair has averaged (sample averages only).
  const Counter<QKey>& returnCounts() const { return counts_; }

  // A step of the episode under way: the pair taken and the reward it gave.
  struct Visit {
    QKey pair;
    double reward;
  };
  const std::vector<Visit>& episodeSoFar() const { return visits_; }
  // Restores saved steps and counts.
  void setEpisode(std::vector<Visit> visits, Counter<QKey> counts) {
    visits_ = std::move(visits);
    counts_ = std::move(counts);
  }

  // The steps as (key, reward) groups, then the counts.
  void saveExtras(LearnerWriter<State>& archive) const override {
    archive.keyedNumbers(visits_, [](const Visit& visit) { return std::pair(visit.pair, visit.reward); });
    archive.counter(counts_);
  }
  void restoreExtras(LearnerReader<State>& archive) override {
    std::vector<Visit> visits;
    archive.keyedNumbers([&visits](QKey pair, double reward) { visits.push_back({std::move(pair), reward}); });
    Counter<QKey> counts = archive.counter();
    setEpisode(std::move(visits), std::move(counts));
  }

 private:
  void learnFromEpisode() {
    const double alpha = this->alpha;
    const double discount = this->discount;
    double g = 0.0;
    for (auto visit = visits_.rbegin(); visit != visits_.rend(); ++visit) {
      g = visit->reward + discount * g;
      this->changeEntry(visit->pair.first, visit->pair.second, [&](double& q) {
        if (step_ == MonteCarloStep::SampleAverage)
          q += (g - q) / (counts_[visit->pair] += 1.0);
        else
          q = (1 - alpha) * q + alpha * g;
      });
    }
  }

  MonteCarloStep step_;
  std::vector<Visit> visits_;
  Counter<QKey> counts_;
};

}  // namespace mdplab::agents
