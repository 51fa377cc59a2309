#pragma once
// The experimenter's record of a run: one CSV row per episode, and the
// transcript line that says when Q-learning's training ended.
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

#include "mdplab/gridworld/episodeRunner.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/process/replacedFile.hpp"

namespace mdplab::programs::tilescape {

using gridworld::EpisodeRecord;
using gridworld::State;

// One episode as the log shows it. `discountedReturn` is what the episode
// runner returned, the number the RUNNING/AVERAGE lines average.
struct EpisodeLogRow {
  int episode = 0;
  double discountedReturn = 0.0;
  EpisodeRecord record;
  bool training = false;           // the agent was learning in this episode
  std::optional<double> epsilon{}; // a learner's exploration rate during the episode
  std::optional<double> alpha{};   // a learner's learning rate during the episode
};

inline constexpr const char* kEpisodeLogHeader =
    "episode,return,undiscounted_return,steps,training,epsilon,alpha,truncated";

// The row as CSV: numbers as the transcript writes them (the shortest text
// that reads back as the same double), flags as 1 or 0, absent rates empty.
std::string episodeLogLine(const EpisodeLogRow& row);

// Where a run's log goes, open from before the run's first line: a file, or
// standard output for "-". A file is written under a temporary name beside
// it and takes its place at finish() (or at Ctrl-C, with what was written so
// far); a run that ends otherwise leaves the old file as it was. A log alone
// on standard output (with -q) drops everything else the run writes there
// while this lives; notes() is then standard error.
class EpisodeLogFile {
 public:
  EpisodeLogFile(const std::string& path, bool alone);
  ~EpisodeLogFile();
  EpisodeLogFile(const EpisodeLogFile&) = delete;
  EpisodeLogFile& operator=(const EpisodeLogFile&) = delete;

  // Writes the header, then each row, flushed so that an interrupted run
  // keeps its rows. Throws std::runtime_error naming the file and the reason
  // when a file cannot be opened or written.
  void writeHeader();
  void write(const EpisodeLogRow& row);
  // Where the run's own notes (the seed) go.
  std::ostream& notes();
  // The run has ended well: the file takes its place.
  void finish();

 private:
  void writeLine(const std::string& line);

  std::optional<process::ReplacedFile> file_;
  std::unique_ptr<std::ostream> standardOutput_;
  std::ostream* out_ = nullptr;
  std::streambuf* dropped_ = nullptr;  // standard output's own buffer while it is dropped
};

// Follows one run's episodes for the log and the training line. Built with
// the agent of the run (a learner's rates are read from it) and the log, if
// any; announceTraining prints "TRAINING ENDED AFTER EPISODE N" on standard
// output when the learner's training ends.
class EpisodeTracker {
 public:
  EpisodeTracker(agents::Agent<State>* agent, EpisodeLogFile* log, bool announceTraining);
  // Reads the agent's state before the episode runs.
  void before();
  void after(int episode, double discountedReturn, const EpisodeRecord& record);

 private:
  agents::ReinforcementAgent<State>* learner_;
  EpisodeLogFile* log_;
  bool announceTraining_;
  EpisodeLogRow row_;
};

}  // namespace mdplab::programs::tilescape
