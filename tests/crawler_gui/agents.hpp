#pragma once
// An agent that fails on the crawler's worker: it acts, but its learning
// rule is left unimplemented, so the first step reports it (raiseNotDefined).
#include <memory>

#include "mdplab/crawler/learningLoop.hpp"

class NoLearningRule final : public crawler::Learner {
 public:
  using crawler::Learner::Learner;
  framework::MaybeAction getAction(const crawler::State& state) override { return getLegalActions(state).front(); }
};

inline std::unique_ptr<crawler::Learner> noLearningRule(framework::ActionFn<crawler::State> actions) {
  return std::make_unique<NoLearningRule>(framework::ReinforcementOptions<crawler::State>{.actionFn = std::move(actions)});
}
