#pragma once
// Dyna-Q: Q-learning on each real step, then `planningSteps` Q-learning
// updates on pairs drawn uniformly from those seen so far, their outcome
// taken from a learnt model: the last outcome seen (deterministic) or one
// drawn uniformly among all outcomes seen (sampled). Every draw comes from
// the agent's generator. With 0 planning steps it is Q-learning exactly.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/core/hashing.hpp"

namespace mdplab::agents {

enum class DynaModel { Deterministic, Sampled };

template <class State>
class DynaQAgent : public QLearningAgent<State> {
 public:
  using QKey = std::pair<State, Action>;

  explicit DynaQAgent(ReinforcementOptions<State> options = {}, int planningSteps = 10,
                      DynaModel model = DynaModel::Deterministic, int index = 0)
      : QLearningAgent<State>(std::move(options), index), planningSteps_(planningSteps), model_(model) {
    if (planningSteps < 0)
      throw std::invalid_argument("planning steps must be 0 or more, not " + std::to_string(planningSteps));
  }

  // Run before each planning update (it may throw to stop them), so that a
  // long planning phase can be interrupted; empty: nothing runs.
  void betweenPlanningSteps(std::function<void()> check) override { betweenPlanningSteps_ = std::move(check); }

  void update(const State& state, const Action& action, const State& nextState, double reward) override {
    QLearningAgent<State>::update(state, action, nextState, reward);
    if (planningSteps_ == 0) return;
    remember(QKey(state, action), {nextState, reward});
    for (int i = 0; i < planningSteps_; ++i) {
      if (betweenPlanningSteps_) betweenPlanningSteps_();
      core::MersenneTwister& g = this->generator();
      const Entry& seen = entries_[core::randomIndexFrom(g, entries_.size())];
      const Outcome& outcome = model_ == DynaModel::Sampled
                                   ? seen.outcomes[core::randomIndexFrom(g, seen.outcomes.size())]
                                   : seen.outcomes.back();
      QLearningAgent<State>::update(seen.pair.first, seen.pair.second, outcome.nextState, outcome.reward);
      ++planningUpdates_;
    }
  }

  int planningSteps() const { return planningSteps_; }
  // The planning updates made so far.
  long long planningUpdates() const { return planningUpdates_; }
  // The pairs the model knows.
  std::size_t modelSize() const { return entries_.size(); }

  struct Outcome {
    State nextState;
    double reward;
  };
  struct Entry {
    QKey pair;
    std::vector<Outcome> outcomes;  // deterministic: only the last one
  };
  // The model, pairs in the order first seen.
  const std::vector<Entry>& model() const { return entries_; }
  // Restores a saved model and count of planning updates.
  void setModel(std::vector<Entry> entries, long long planningUpdates) {
    entries_ = std::move(entries);
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].pair, i);
    planningUpdates_ = planningUpdates;
  }

  // The model as (key, [(next state, reward), ...]) groups, then the
  // planning updates made.
  void saveExtras(LearnerWriter<State>& archive) const override {
    archive.openList();
    for (const Entry& entry : entries_) {
      archive.openGroup();
      archive.key(entry.pair);
      archive.openList();
      for (const Outcome& outcome : entry.outcomes) {
        archive.openGroup();
        archive.state(outcome.nextState);
        archive.number(outcome.reward);
        archive.close();
      }
      archive.close();
      archive.close();
    }
    archive.close();
    archive.count(planningUpdates_);
  }
  void restoreExtras(LearnerReader<State>& archive) override {
    std::vector<Entry> entries;
    const std::size_t size = archive.openList();
    for (std::size_t i = 0; i < size; ++i) {
      archive.openGroup();
      Entry entry{archive.key(), {}};
      const std::size_t outcomes = archive.openList();
      for (std::size_t k = 0; k < outcomes; ++k) {
        archive.openGroup();
        State nextState = archive.state();
        entry.outcomes.push_back({std::move(nextState), archive.number()});
        archive.close();
      }
      if (entry.outcomes.empty()) throw std::invalid_argument("a saved Dyna-Q model entry has no outcomes");
      archive.close();
      archive.close();
      entries.push_back(std::move(entry));
    }
    archive.close();
    const long long planningUpdates = archive.count();
    setModel(std::move(entries), planningUpdates);
  }

 private:
  void remember(const QKey& pair, Outcome outcome) {
    const auto [place, added] = index_.try_emplace(pair, entries_.size());
    if (added) entries_.push_back({pair, {}});
    std::vector<Outcome>& outcomes = entries_[place->second].outcomes;
    if (model_ == DynaModel::Deterministic) outcomes.clear();
    outcomes.push_back(std::move(outcome));
  }

  const int planningSteps_;
  const DynaModel model_;
  std::vector<Entry> entries_;  // in the order first seen
  std::unordered_map<QKey, std::size_t, core::Hash> index_;
  long long planningUpdates_ = 0;
  std::function<void()> betweenPlanningSteps_;
};

}  // namespace mdplab::agents
