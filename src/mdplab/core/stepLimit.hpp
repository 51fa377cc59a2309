#pragma once
// An episode's step limit: the step that brings an episode to the limit
// short of the terminal state ends it, truncated.
namespace mdplab::core {

struct StepLimit {
  long long maxSteps = 0;  // 0 or less: no limit

  // True when an episode that has taken `steps` steps stops there.
  bool reachedAt(long long steps) const { return maxSteps > 0 && steps == maxSteps; }

  // Counts the step just taken; true when it truncates the episode: it
  // reached the limit and not the terminal state.
  bool countStep(long long& steps, bool terminal) const { return reachedAt(++steps) && !terminal; }
};

}  // namespace mdplab::core
