#pragma once
// A file written anew without risking the old one: the text goes to a
// temporary file in the same folder, and commit() renames it into place, so
// a run that fails halfway leaves the file it would have replaced as it was.
// A path that names no regular file (/dev/null, a FIFO, a terminal) has no
// contents to lose and is written directly. While a ReplacedFile lives,
// keepInterruptedFiles() puts what was written so far in place: the Ctrl-C
// handlers of the programs call it. A signal that ends the process otherwise
// (SIGTERM, SIGHUP, SIGPIPE, where left at their default) removes the
// temporary file first.
#include <fstream>
#include <ostream>
#include <string>

namespace mdplab::process {

class ReplacedFile {
 public:
  // Opens the temporary file for `path`; throws std::runtime_error
  // "cannot write <what> <path>: <reason>" when it cannot be made (also for
  // a path that is a folder).
  ReplacedFile(std::string path, std::string what);
  // Removes the temporary file unless commit() or Ctrl-C put it in place.
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  std::ostream& stream() { return file_; }
  // Flushes the text and renames the temporary file over the path; throws
  // as the constructor does when the text cannot be written or moved.
  void commit();
  // Throws the constructor's error with the reason in errno.
  [[noreturn]] void throwWriteError() const;

 private:
  std::string shown_;      // the path as given, for messages
  std::string path_;       // the file replaced: where a symbolic link leads
  std::string what_;
  std::string temporary_;  // empty once committed, or for a path written directly
  int slot_ = -1;          // its entry in the table keepInterruptedFiles() reads
  std::ofstream file_;
};

// Renames the temporary file of every live ReplacedFile into place.
// Async-signal-safe: for a signal handler.
void keepInterruptedFiles() noexcept;

// A Ctrl-C handler for process::InterruptGuard: keeps the files, then lets
// Ctrl-C end the process as it would have without the handler.
extern "C" void keepFilesAndInterrupt(int signal);

}  // namespace mdplab::process
