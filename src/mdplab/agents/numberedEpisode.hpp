#pragma once
// An episode of a numbered environment, one whose states and actions are
// numbers: its step count, its step limit and its end, terminated at a
// terminal state or truncated at the limit, decided here for a single
// environment and for each copy of a batch alike. A batch restarts an ended
// copy at its next step (next-step autoreset).
#include <concepts>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "mdplab/core/stepLimit.hpp"

namespace mdplab::agents {

// Where one step of a numbered environment led.
struct NumberedOutcome {
  int state;
  double reward;
  bool terminal;
};

// A numbered environment: its sizes, the actions each state offers (the
// rows of its action masks), a start, which it returns, and a step from its
// current state by an action's number.
template <class Env>
concept NumberedEnvironment = requires(Env& env, const Env& view, int state, int action) {
  { view.stateCount() } -> std::convertible_to<int>;
  { view.actionCount() } -> std::convertible_to<int>;
  { view.offers(state, action) } -> std::convertible_to<bool>;
  { env.reset() } -> std::convertible_to<int>;
  { env.step(action) } -> std::convertible_to<NumberedOutcome>;
};

// True when `action` numbers one of `actionCount` actions.
inline bool isActionNumber(long long action, int actionCount) { return action >= 0 && action < actionCount; }

// "action 7 is outside [0, 5)", thrown by a step given such an action; with
// `copy`, the batch's copy it was meant for.
[[noreturn, gnu::cold]] inline void throwActionOutside(long long action, int actionCount) {
  throw std::invalid_argument("action " + std::to_string(action) + " is outside [0, " + std::to_string(actionCount) +
                              ")");
}
[[noreturn, gnu::cold]] inline void throwActionOutside(long long action, int actionCount, std::size_t copy) {
  throw std::invalid_argument("action " + std::to_string(action) + " of environment " + std::to_string(copy) +
                              " is outside [0, " + std::to_string(actionCount) + ")");
}

// The action itself when it numbers one of the actions, else throwActionOutside.
inline int checkedAction(int action, int actionCount) {
  if (!isActionNumber(action, actionCount)) throwActionOutside(action, actionCount);
  return action;
}

// What a step of an episode gave.
struct EpisodeStep {
  int state;
  double reward;
  bool terminated;  // reached a terminal state
  bool truncated;   // reached the step limit short of one
};

class NumberedEpisode {
 public:
  explicit NumberedEpisode(core::StepLimit limit = {}) : limit(limit) {}

  long long steps = 0;  // taken since the start
  core::StepLimit limit;
  bool ended = true;  // terminated or truncated, or never started

  // An episode put back as saved: its step count, limit (0: none) and end;
  // std::invalid_argument for a count or limit no episode reaches (a count
  // past the limit would never truncate).
  static NumberedEpisode restored(long long steps, long long maxSteps, bool ended) {
    if (maxSteps < 0) throw std::invalid_argument("a saved step limit must be 0 (none) or more, not " + std::to_string(maxSteps));
    if (steps < 0 || (maxSteps > 0 && steps > maxSteps))
      throw std::invalid_argument("a saved step count must be from 0 to the limit (" + std::to_string(maxSteps) +
                                  "), not " + std::to_string(steps));
    NumberedEpisode episode(core::StepLimit{maxSteps});
    episode.steps = steps;
    episode.ended = ended;
    return episode;
  }

  // The environment back to its start: its first state.
  template <NumberedEnvironment Env>
  int start(Env& environment) {
    steps = 0;
    ended = false;
    return environment.reset();
  }

  // One step of the environment; std::logic_error once the episode has ended.
  template <NumberedEnvironment Env>
  EpisodeStep step(Env& environment, int action) {
    if (ended) throw std::logic_error("the episode has ended (or never started): call reset() first");
    return counted(environment.step(action));
  }

  // The same, but an ended episode starts again instead: its first state,
  // paying 0, neither terminated nor truncated; the action is not looked at.
  template <NumberedEnvironment Env>
  EpisodeStep stepOrRestart(Env& environment, int action) {
    if (ended) return {start(environment), 0.0, false, false};
    return counted(environment.step(action));
  }

 private:
  EpisodeStep counted(const NumberedOutcome& outcome) {
    const bool truncated = limit.countStep(steps, outcome.terminal);
    ended = outcome.terminal || truncated;
    return {outcome.state, outcome.reward, outcome.terminal, truncated};
  }
};

}  // namespace mdplab::agents
