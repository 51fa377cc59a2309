/*
 * Formats each episode as a CSV row and sends it to a replaced file or to standard output.
 * EpisodeTracker snapshots a learner's training flag and rates in before(). It completes the row
 * in after(), writes it to the log and tells when training stopped between the two calls.
 */
#include "programs/tilescape/episodeLog.hpp"

#include <iostream>

#include "mdplab/core/numbers.hpp"
#include "mdplab/gridworld/episodeRunner.hpp"

namespace mdplab::programs::tilescape {

namespace {

std::string flag(bool value) { return value ? "1" : "0"; }
// An absent rate, as for an agent that is no learner, leaves its CSV field empty.
std::string rate(const std::optional<double>& value) { return value ? core::formatDouble(*value) : ""; }

// A stream buffer that takes every character and keeps none.
class DropAll final : public std::streambuf {
 protected:
  // Returning not_eof(c) rather than eof keeps std::cout from failing while its output is dropped.
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

DropAll dropAll;

}  // namespace

std::string episodeLogLine(const EpisodeLogRow& row) {
  return std::to_string(row.episode) + "," + core::formatDouble(row.discountedReturn) + "," +
         core::formatDouble(row.record.undiscountedReturn) + "," + std::to_string(row.record.steps) + "," +
         flag(row.training) + "," + rate(row.epsilon) + "," + rate(row.alpha) + "," + flag(row.record.truncated);
}

EpisodeLogFile::EpisodeLogFile(const std::string& path, bool alone) {
  if (path != "-") {
    file_.emplace(path, "the log");
    out_ = &file_->stream();
    return;
  }
  // Flushing first puts what std::cout had buffered ahead of the log's rows in the shared buffer.
  std::cout.flush();
  standardOutput_ = std::make_unique<std::ostream>(std::cout.rdbuf());
  out_ = standardOutput_.get();
  // The log's own stream still writes to the real buffer kept in dropped_, while std::cout writes
  // to dropAll.
  if (alone) dropped_ = std::cout.rdbuf(&dropAll);
}

EpisodeLogFile::~EpisodeLogFile() {
  out_->flush();
  if (dropped_) std::cout.rdbuf(dropped_);
}

void EpisodeLogFile::writeHeader() { writeLine(kEpisodeLogHeader); }

void EpisodeLogFile::write(const EpisodeLogRow& row) { writeLine(episodeLogLine(row)); }

// A log on standard output is checked with the rest of standard output; a
// file's failed write ends the run here rather than losing its rows unsaid.
void EpisodeLogFile::writeLine(const std::string& line) {
  *out_ << line << '\n' << std::flush;
  if (file_ && !*out_) file_->throwWriteError();
}

void EpisodeLogFile::finish() {
  if (file_) file_->commit();
}

std::ostream& EpisodeLogFile::notes() { return dropped_ ? std::cerr : std::cout; }

EpisodeTracker::EpisodeTracker(agents::Agent<State>* agent, EpisodeLogFile* log, bool announceTraining)
    : learner_(dynamic_cast<agents::ReinforcementAgent<State>*>(agent)),
      log_(log),
      announceTraining_(announceTraining) {}

void EpisodeTracker::before() {
  // Resetting first leaves training false and both rates empty for an agent that is no learner.
  row_ = {};
  if (!learner_) return;
  row_.training = learner_->isInTraining();
  row_.epsilon = learner_->epsilon.load();
  row_.alpha = learner_->alpha.load();
}

void EpisodeTracker::after(int episode, double discountedReturn, const EpisodeRecord& record) {
  row_.episode = episode;
  row_.discountedReturn = discountedReturn;
  row_.record = record;
  if (log_) log_->write(row_);
  // This needs training on before the episode and off after it, so the line prints once. learner_
  // is non-null here because only a learner sets row_.training.
  if (announceTraining_ && row_.training && !learner_->isInTraining())
    std::cout << "TRAINING ENDED AFTER EPISODE " << episode << "\n\n";
}

}  // namespace mdplab::programs::tilescape
