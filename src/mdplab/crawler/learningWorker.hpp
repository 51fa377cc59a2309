#pragma once
// The crawler's learning worker: a thread of its own that runs the learning
// loop until it is asked to stop or a step fails. A failure (an error, or an
// operation that the agent leaves unimplemented) ends the worker only, never
// the process: it is reported on the error stream and kept for the window.
#include <atomic>
#include <iostream>
#include <string>
#include <thread>

#include "mdplab/crawler/learningLoop.hpp"

namespace mdplab::crawler {


enum class WorkerStatus { Running, Stopped, Failed };

class LearningWorker {
 public:
  // Starts the thread on the loop, which must outlive the worker. On
  // destruction the worker is asked to stop and waited for.
  explicit LearningWorker(LearningLoop& loop, std::ostream& errors = std::cerr);

  // Asks the loop to stop; it does so at once, even in the middle of a sleep.
  void requestStop() { thread_.request_stop(); }
  WorkerStatus status() const { return status_.load(); }
  // What ended the worker when it failed (an error's message, or the line
  // that reported an operation as not implemented); empty otherwise.
  std::string failure() const;

 private:
  void run(std::stop_token stop);

  LearningLoop& loop_;
  std::ostream& errors_;
  std::string failure_;  // written by the worker before status_ turns Failed
  std::atomic<WorkerStatus> status_{WorkerStatus::Running};
  std::jthread thread_;  // last: started once everything it uses exists
};

}  // namespace mdplab::crawler
