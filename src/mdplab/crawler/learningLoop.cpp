#include "mdplab/crawler/learningLoop.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "mdplab/agents/episodeLoop.hpp"

namespace mdplab::crawler {

LearningLoop::LearningLoop(core::Environment<State>& environment, Learner& learner, std::ostream& out)
    : environment_(environment), learner_(learner), out_(out) {}

void LearningLoop::step() {
  stepCount.fetch_add(1);
  State state = environment_.getCurrentState();
  if (environment_.getPossibleActions(state).empty()) {
    environment_.reset();
    state = environment_.getCurrentState();
    out_ << "Reset!" << std::endl;
  }
  // The agent's getAction, as the window's learners have always been asked.
  agents::takeStep(environment_, state, &learner_, [this](const State& s) { return learner_.getAction(s); }, [] {
    // Printed as users' transcripts know the message: kept as it is on purpose.
    throw CrawlerError("None action returned: Code Not Complete");
  });
}

long long LearningLoop::stepsPerCycle(double sleep, double tickTime) {
  // A delay halved towards 0 must not overflow the count (or divide by 0).
  constexpr double most = static_cast<double>(std::numeric_limits<int>::max());
  const double ratio = sleep / tickTime;
  return ratio >= most || ratio != ratio ? static_cast<long long>(most) : static_cast<long long>(ratio);
}

void LearningLoop::run(std::stop_token stop) {
  stepCount = 0;
  learner_.startEpisode();
  for (;;) {
    const double sleep = std::max(minimumSleep, tickTime.load());
    // A new delay starts a new sleep under it.
    if (!sleepFor(sleep, stop) && !stop.stop_requested()) continue;
    long long stepsToSkip = stepsPerCycle(sleep, tickTime.load()) - 1;
    if (stop.stop_requested()) return;
    // A request to stop also ends a long cycle of many steps early.
    for (; stepsToSkip > 0 && !stop.stop_requested(); --stepsToSkip) step();
    step();
    cycles.fetch_add(1);
  }
}

double LearningLoop::setTickTime(double seconds) {
  const double bounded = std::clamp(seconds, shortestTickTime, longestTickTime);
  {
    std::lock_guard lock(wakeMutex_);
    tickTime = bounded;
    ++delayChanges_;
  }
  wake_.notify_all();
  return bounded;
}

bool LearningLoop::sleepFor(double seconds, const std::stop_token& stop) {
  // Capped so that a delay doubled without bound still converts to a clock duration.
  const auto duration = std::chrono::duration<double>(std::min(seconds, 1e9));
  std::unique_lock lock(wakeMutex_);
  const unsigned long changes = delayChanges_;
  return !wake_.wait_for(lock, stop, duration, [&] { return delayChanges_ != changes; }) && !stop.stop_requested();
}

}  // namespace mdplab::crawler
