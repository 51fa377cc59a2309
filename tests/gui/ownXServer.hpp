#pragma once
// An X server of a test's own, which the test may kill while a program
// draws on it, and a scope that points DISPLAY at it while a child starts.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

// Xvfb on a free display number it picks itself and reports through a pipe.
class OwnXServer {
 public:
  OwnXServer() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipeFds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(pipeFds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    close(pipeFds[1]);
    std::string number;
    char c = 0;
    pollfd ready{pipeFds[0], POLLIN, 0};
    while (poll(&ready, 1, 30000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~OwnXServer() { kill(); }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  const std::string& display() const { return display_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// DISPLAY names `display` while this lives (for the programs started
// meanwhile), and what it named before afterwards.
class DisplayScope {
 public:
  explicit DisplayScope(const std::string& display) {
    const char* previous = std::getenv("DISPLAY");
    if (previous) saved_ = previous;
    setenv("DISPLAY", display.c_str(), 1);
  }
  ~DisplayScope() {
    if (saved_) setenv("DISPLAY", saved_->c_str(), 1);
    else unsetenv("DISPLAY");
  }
  DisplayScope(const DisplayScope&) = delete;
  DisplayScope& operator=(const DisplayScope&) = delete;

 private:
  std::optional<std::string> saved_;
};
