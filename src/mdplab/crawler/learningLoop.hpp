#pragma once
// The learning worker's body: sleeps the step delay (never less than 0.01 s),
// then takes the steps that the delay asks for, until asked to stop. It
// never touches the window; the window reads its shared numbers, which are
// atomics.
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <stop_token>

#include "mdplab/agents/learningAgents.hpp"
#include "mdplab/crawler/crawler.hpp"

namespace mdplab::crawler {


using Learner = agents::ReinforcementAgent<State>;

class LearningLoop {
 public:
  // The shortest sleep of one cycle: shorter delays take several steps per cycle.
  static constexpr double minimumSleep = 0.01;
  // The step delay at start, in seconds.
  static constexpr double startTickTime = 0.1;
  // The delay's bounds, powers of two from the start: each shows in five
  // decimals as a different number of the same width ("0.00001" to "6.40000").
  static constexpr double shortestTickTime = startTickTime / 8192;
  static constexpr double longestTickTime = startTickTime * 64;

  // Progress messages ("Reset!") go to out.
  LearningLoop(core::Environment<State>& environment, Learner& learner, std::ostream& out = std::cout);

  // One learning step: the agent acts in the current state and learns from
  // the transition.
  void step();
  // The worker's body. Returns when a stop is requested, which cuts a sleep
  // short and ends a cycle of many steps early; an error in a step leaves it.
  void run(std::stop_token stop);

  // Steps per cycle for a delay: 1 from 0.01 s up, the whole part of
  // 0.01 / delay below that.
  static long long stepsPerCycle(double sleep, double tickTime);

  // Sets the step delay, kept within its bounds, and wakes the worker from a
  // sleep it began under the old delay; returns the delay set.
  double setTickTime(double seconds);

  std::atomic<double> tickTime{startTickTime};
  std::atomic<long long> stepCount{0};
  // Whole cycles (a sleep and its steps) taken so far.
  std::atomic<long long> cycles{0};

 private:
  // Sleeps, cut short by a stop or a change of the delay; false when cut short.
  bool sleepFor(double seconds, const std::stop_token& stop);

  core::Environment<State>& environment_;
  Learner& learner_;
  std::ostream& out_;
  std::mutex wakeMutex_;
  std::condition_variable_any wake_;
  unsigned long delayChanges_ = 0;  // guarded by wakeMutex_
};

}  // namespace mdplab::crawler
