#pragma once
// An agent that fails on the crawler's worker: it acts, but its learning
// rule is left unimplemented, so the first step reports it (raiseNotDefined).
#include <memory>

#include "mdplab/crawler/learningLoop.hpp"

class NoLearningRule final : public mdplab::crawler::Learner {
 public:
  using mdplab::crawler::Learner::Learner;
  mdplab::core::MaybeAction getAction(const mdplab::crawler::State& state) override { return getLegalActions(state).front(); }
};

inline std::unique_ptr<mdplab::crawler::Learner> noLearningRule(mdplab::agents::ActionFn<mdplab::crawler::State> actions) {
  return std::make_unique<NoLearningRule>(mdplab::agents::ReinforcementOptions<mdplab::crawler::State>{.actionFn = std::move(actions)});
}
