#pragma once
// The learning worker's body: sleeps the step delay (never less than 0.01 s),
// then takes the steps that the delay asks for, until asked to stop. It
// never touches the window; the window reads its shared numbers and flags,
// which are atomics.
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>

#include "mdplab/crawler/crawler.hpp"
#include "mdplab/framework/learningAgents.hpp"

namespace crawler {

using Learner = framework::ReinforcementAgent<State>;

class LearningLoop {
 public:
  // The shortest sleep of one cycle: shorter delays take several steps per cycle.
  static constexpr double minimumSleep = 0.01;
  // The step delay at start, in seconds.
  static constexpr double startTickTime = 0.1;

  // Progress messages ("Reset!") go to out, the error that ends the worker to errors.
  LearningLoop(framework::Environment<State>& environment, Learner& learner, std::ostream& out = std::cout,
               std::ostream& errors = std::cerr);

  // One learning step: the agent acts in the current state and learns from
  // the transition.
  void step();
  // The worker's body. Returns when asked to stop (setting stopped) or after
  // an error in a step (reported on errors; stopped stays false).
  void run();
  // Asks the worker to stop and cuts its current sleep short.
  void requestStop();

  // Steps per cycle for a delay: 1 from 0.01 s up, the whole part of
  // 0.01 / delay below that.
  static long long stepsPerCycle(double sleep, double tickTime);

  std::atomic<double> tickTime{startTickTime};
  std::atomic<bool> running{true};
  std::atomic<bool> stopped{false};
  std::atomic<long long> stepCount{0};
  // Whole cycles (a sleep and its steps) taken so far.
  std::atomic<long long> cycles{0};
  // Extra steps of the current cycle; the worker's alone.
  long long stepsToSkip = 0;

 private:
  void sleepFor(double seconds);

  framework::Environment<State>& environment_;
  Learner& learner_;
  std::ostream& out_;
  std::ostream& errors_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;
};

}  // namespace crawler
