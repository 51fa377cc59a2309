#pragma once
// The real-time dynamic programming agent: one run of the planning layer's
// RTDP (solvers/rtdp.hpp) on the MDP compiled once, inside the
// constructor, then greedy action on the values, backing up each state it
// acts in first, as a trial does: on values not yet settled a greedy
// policy may keep bumping into a wall of a state whose value is still too
// high, and the backups lower it until the agent moves on, so its episodes
// end. `iterations` counts trials. Its table holds the states the
// trials visited, in the order of their first visit; any other state reads
// as the run left it: the bound it started at (0 where terminal). So the
// agent acts on the run's own values, optimistic where it knows nothing,
// and is never drawn into a corner by a neighbour that only looks bad for
// being unknown.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "mdplab/agents/valueIterationAgents.hpp"
#include "mdplab/core/clock.hpp"
#include "mdplab/core/counter.hpp"
#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/planning/compileMdp.hpp"
#include "mdplab/planning/solvers/rtdp.hpp"

namespace mdplab::agents {

// Trials of the agent when not told otherwise.
inline constexpr int kDefaultRtdpTrials = static_cast<int>(planning::kDefaultRtdpTrials);

template <class State>
class RtdpAgent : public ValueIterationAgent<State> {
 public:
  using typename ValueIterationAgent<State>::Mdp;

  // `trials` trials from the MDP's start state, drawing successors from
  // `generator` (the process-wide one unless given), plain or labelled as
  // settings say; settings.trials and settings.start are the agent's own.
  RtdpAgent(std::shared_ptr<const Mdp> mdp, double discount = 0.9, int trials = kDefaultRtdpTrials,
            planning::RtdpSettings settings = {}, core::MersenneTwister* generator = nullptr)
      : ValueIterationAgent<State>(std::move(mdp), discount, trials, {}, Deferred{}),
        settings(std::move(settings)),
        generator_(generator ? generator : &core::generator()) {
    RtdpAgent::runValueIteration();
  }

  // A fresh run from the bound: the trials start over, the table too.
  void runValueIteration() override {
    const double started = core::secondsNow();
    planning::CompiledModel<State> compiled = planning::compileMdp(*this->mdp);
    const auto start = std::find(compiled.states.begin(), compiled.states.end(), this->mdp->getStartState());
    planning::RtdpSettings run = settings;
    run.trials = std::max(this->iterations, 0);
    run.start = static_cast<std::size_t>(start - compiled.states.begin());
    run.stopAfter = this->options.stopAfter;
    planning::RtdpRun result = planning::rtdp(compiled.model, this->discount, run, *generator_);
    this->values = core::Counter<State>{};
    this->backups = result.report.backups;
    this->report_ = result.report;
    visited = result.visited.size();
    startValues = core::Counter<State>{};
    startValues.reserveLarge(compiled.states.size());
    for (std::size_t s = 0; s < compiled.states.size(); ++s) startValues[compiled.states[s]] = result.startValues[s];
    this->publish(std::move(compiled), result.values, &result.visited);
    this->report_.seconds = core::secondsNow() - started;
  }

  // The greedy action (the first of largest Q-value, in the MDP's order),
  // after backing the state up; nothing where no action is offered.
  MaybeAction getAction(const State& state) override {
    const MaybeAction action = this->computeActionFromValues(state);
    if (action) {
      this->values[state] = this->computeQValueFromValues(state, *action);
      ++this->backups;
    }
    return action;
  }

  // The state's value in the table, else where the run started it.
  double getValue(const State& state) override {
    if (const double* value = this->values.find(state)) return *value;
    return startValues.get(state);
  }

  planning::RtdpSettings settings;
  // Where the last run started each state's value.
  core::Counter<State> startValues;
  // The states the last run visited.
  std::size_t visited = 0;

 protected:
  using typename ValueIterationAgent<State>::Deferred;

 private:
  core::MersenneTwister* generator_;
};

}  // namespace mdplab::agents
