#pragma once
// Every-visit on-policy Monte Carlo control: the episode's steps are kept,
// and when it stops, each pair visited moves towards the discounted return
// that followed that visit, latest first; epsilon-greedy exploration as
// Q-learning's. Learns only in training episodes.
//
// An episode keeps at most a window of W visits and a block of W / 16
// more (kMonteCarloWindow visits by default): once that many are kept, the
// oldest block learns from the returns of the steps kept after it, which
// are cut short after at least W + 1 rewards, and is dropped. A return cut
// there is off by at most discount^W * |largest reward| / (1 - discount)
// (0.9^10000 ~ 1e-458, 0.999^10000 ~ 4.5e-5); episodes shorter than the
// window learn from their whole returns. An endless episode (the
// crawler's) so learns as it goes, W steps behind, in bounded memory.
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "mdplab/agents/tabularLearner.hpp"
#include "mdplab/core/counter.hpp"

namespace mdplab::agents {

enum class MonteCarloStep {
  ConstantAlpha,  // q moves by alpha towards the return
  SampleAverage,  // q is the mean of the returns seen after the pair
};

// The visits an episode keeps beyond its oldest block by default (see above).
inline constexpr std::size_t kMonteCarloWindow = 10000;

template <class State>
class MonteCarloAgent : public TabularLearner<State> {
 public:
  using QKey = std::pair<State, Action>;

  // Throws std::invalid_argument for a window of no visits.
  explicit MonteCarloAgent(ReinforcementOptions<State> options = {}, MonteCarloStep step = MonteCarloStep::ConstantAlpha,
                           int index = 0, std::size_t window = kMonteCarloWindow)
      : TabularLearner<State>(std::move(options), index), step_(step), window_(window) {
    if (window_ == 0) throw std::invalid_argument("a Monte Carlo window holds at least 1 visit");
  }

  std::size_t window() const { return window_; }

  void startEpisode() override {
    visits_.clear();
    TabularLearner<State>::startEpisode();
  }

  // Remembers the step; the oldest block learns once the window and the
  // block are full.
  void update(const State& state, const Action& action, const State& /*nextState*/, double reward) override {
    (void)this->getLegalActions(state);
    visits_.push_back({QKey(state, action), reward});
    if (visits_.size() >= window_ + block()) settleOldest(visits_.size() - window_);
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
  std::size_t block() const { return std::max<std::size_t>(1, window_ / 16); }

  // The oldest `count` visits learn from the returns of the visits kept
  // (in training) and are dropped.
  void settleOldest(std::size_t count) {
    if (this->isInTraining()) {
      const double discount = this->discount;
      double g = 0.0;
      for (std::size_t i = visits_.size(); i-- > count;) g = visits_[i].reward + discount * g;
      for (std::size_t i = count; i-- > 0;) {
        g = visits_[i].reward + discount * g;
        learnFrom(visits_[i].pair, g);
      }
    }
    visits_.erase(visits_.begin(), visits_.begin() + static_cast<std::ptrdiff_t>(count));
  }

  void learnFromEpisode() {
    const double discount = this->discount;
    double g = 0.0;
    for (auto visit = visits_.rbegin(); visit != visits_.rend(); ++visit) {
      g = visit->reward + discount * g;
      learnFrom(visit->pair, g);
    }
  }

  // The pair's Q-value moves towards the return g that followed a visit.
  void learnFrom(const QKey& pair, double g) {
    const double alpha = this->alpha;
    this->changeEntry(pair.first, pair.second, [&](double& q) {
      if (step_ == MonteCarloStep::SampleAverage)
        q += (g - q) / (counts_[pair] += 1.0);
      else
        q = (1 - alpha) * q + alpha * g;
    });
  }

  MonteCarloStep step_;
  std::size_t window_;
  std::vector<Visit> visits_;
  Counter<QKey> counts_;
};

}  // namespace mdplab::agents
