#include "mdplab/process/replacedFile.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace mdplab::process {

namespace {

// The renames a signal handler may have to make, in fixed memory: a handler
// may not allocate or take locks.
struct PendingRename {
  std::atomic<bool> live{false};
  char from[PATH_MAX];
  char to[PATH_MAX];
};
std::array<PendingRename, 4> pending;

int remember(const std::string& from, const std::string& to) {
  if (from.size() >= PATH_MAX || to.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    PendingRename& entry = pending[i];
    if (entry.live.load()) continue;
    std::memcpy(entry.from, from.c_str(), from.size() + 1);
    std::memcpy(entry.to, to.c_str(), to.size() + 1);
    entry.live.store(true);
    return static_cast<int>(i);
  }
  return -1;
}

void forget(int slot) {
  if (slot >= 0) pending[static_cast<std::size_t>(slot)].live.store(false);
}

// A signal that ends the process (kill, a closed terminal, a closed pipe)
// ends a failed run: its temporary files go, the files they would have
// replaced stay, and the signal then ends the process as it would have.
extern "C" void removeTemporariesAndEnd(int signal) {
  const int saved = errno;
  for (PendingRename& entry : pending)
    if (entry.live.load()) unlink(entry.from);
  ::signal(signal, SIG_DFL);
  raise(signal);
  errno = saved;
}

// Installs removeTemporariesAndEnd for those signals, once, where the
// program left them at their default.
void removeTemporariesOnEndingSignals() {
  static const bool installed = [] {
    for (const int signal : {SIGTERM, SIGHUP, SIGPIPE}) {
      struct sigaction current {};
      if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction own {};
      own.sa_handler = removeTemporariesAndEnd;
      sigemptyset(&own.sa_mask);
      sigaction(signal, &own, nullptr);
    }
    return true;
  }();
  (void)installed;
}

// The permissions a new file gets from the process's umask (read by setting it back).
mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

ReplacedFile::ReplacedFile(std::string path, std::string what)
    : shown_(path), path_(std::move(path)), what_(std::move(what)) {
  struct stat existing {};
  const bool exists = stat(path_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    errno = EISDIR;
    throwWriteError();
  }
  if (exists && !S_ISREG(existing.st_mode)) {  // a device or a FIFO: nothing to keep
    file_.open(path_, std::ios::binary | std::ios::trunc);
    if (!file_) throwWriteError();
    return;
  }
  // Beside the file itself, where a symbolic link leads, so that the rename
  // replaces that file and stays within one file system.
  std::error_code ignored;
  const std::filesystem::path target = exists ? std::filesystem::canonical(path_, ignored) : std::filesystem::path(path_);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  removeTemporariesOnEndingSignals();
  const int fd = mkstemp(name.data());
  if (fd < 0) throwWriteError();
  fchmod(fd, exists ? existing.st_mode & 07777 : newFileMode());
  close(fd);
  temporary_ = name;
  path_ = target.empty() ? path_ : target.string();
  slot_ = remember(temporary_, path_);
  file_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!file_) throwWriteError();
}

ReplacedFile::~ReplacedFile() {
  forget(slot_);
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

void ReplacedFile::commit() {
  file_.flush();
  if (!file_) throwWriteError();
  file_.close();
  if (!file_) throwWriteError();
  if (temporary_.empty()) return;
  forget(slot_);
  slot_ = -1;
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) throwWriteError();
  temporary_.clear();
}

void ReplacedFile::throwWriteError() const {
  throw std::runtime_error("cannot write " + what_ + " " + shown_ + ": " + std::strerror(errno ? errno : EIO));
}

void keepInterruptedFiles() noexcept {
  for (PendingRename& entry : pending)
    if (entry.live.load()) rename(entry.from, entry.to);
}

extern "C" void keepFilesAndInterrupt(int signal) {
  const int saved = errno;
  keepInterruptedFiles();
  // Still blocked inside this handler: the signal ends the process as soon as the handler returns.
  ::signal(signal, SIG_DFL);
  raise(signal);
  errno = saved;
}

}  // namespace mdplab::process
