/*
 * Runs the learning loop on the worker's own thread and turns however it ends into a status:
 * Stopped after a normal return, and Failed after any exception, whose text is kept and printed on
 * the error stream.
 */
#include "mdplab/crawler/learningWorker.hpp"

#include <exception>

#include "mdplab/core/process.hpp"

namespace mdplab::crawler {

LearningWorker::LearningWorker(LearningLoop& loop, std::ostream& errors)
    : loop_(loop), errors_(errors), thread_([this](std::stop_token stop) { run(std::move(stop)); }) {}

std::string LearningWorker::failure() const { return status() == WorkerStatus::Failed ? failure_ : std::string(); }

void LearningWorker::run(std::stop_token stop) {
  try {
    loop_.run(std::move(stop));
    status_ = WorkerStatus::Stopped;
    return;
  } catch (const core::MethodNotImplemented& end) {
    // On the main thread this would end the program; here it ends learning.
    failure_ = end.message;
  } catch (const core::ProgramEnd& end) {
    failure_ = "the program was asked to end with status " + std::to_string(end.status);
  } catch (const std::exception& error) {
    failure_ = error.what();
  } catch (...) {
    failure_ = "unknown error";
  }
  errors_ << "crawler: learning stopped: " << failure_ << std::endl;
  // Set after failure_ and the report, so a reader that sees Failed also finds the message.
  status_ = WorkerStatus::Failed;
}

}  // namespace mdplab::crawler
