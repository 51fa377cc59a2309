// The crawler program as a user runs it: its window, the close button, Ctrl-C,
// and no display at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "widgets.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The crawler program as a child process, its standard error in a file.
class Crawler {
 public:
  explicit Crawler(bool withDisplay = true) : errorFile_(testing::TempDir() + "crawler_stderr_" + std::to_string(getpid())) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      if (!withDisplay && std::strncmp(*e, "DISPLAY=", 8) == 0) continue;
      environment.emplace_back(*e);
      // ThreadSanitizer sleeps a second before a process ends; the timings
      // here are the program's own.
      if (std::strncmp(*e, "TSAN_OPTIONS=", 13) == 0) environment.back() += ":atexit_sleep_ms=0";
    }
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Ctrl-C as a terminal delivers it, whatever this process does with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &interrupt);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    char program[] = CRAWLER_BIN;
    char* argv[] = {program, nullptr};
    if (posix_spawn(&pid_, CRAWLER_BIN, &actions, &attributes, argv, envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Crawler() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::remove(errorFile_.c_str());
  }

  pid_t pid() const { return pid_; }

  // The exit status once the process has ended within the time limit.
  std::optional<int> waitForExit(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!status_ && Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status_;
  }

  std::string errors() const {
    std::ifstream in(errorFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string errorFile_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The crawler's top-level window, once it and its 13 widgets are on the screen.
Window waitForWindow(XServer& x) {
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < end) {
    if (const auto w = x.findWindow("Crawler GUI", std::chrono::milliseconds(0)); w && widgetsOf(*w).size() == 13)
      return *w;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

}  // namespace

TEST(CrawlerProgram, WithoutADisplayItSaysSoAndEndsWithStatusOne) {
  Crawler crawler(false);
  ASSERT_GT(crawler.pid(), 0);
  EXPECT_EQ(crawler.waitForExit(std::chrono::seconds(20)), 1);
  EXPECT_EQ(crawler.errors(), "crawler: cannot open a window (no display name and no $DISPLAY environment variable)\n");
}

// The delay's "+" three times: the worker sleeps 0.8 s per step. The close
// button still ends the process within about half a second, with status 0.
TEST(CrawlerProgram, TheCloseButtonEndsItWithStatusZeroDuringALongDelay) {
  XServer x;
  waitForNoWindowTitled("Crawler GUI");
  Crawler crawler;
  ASSERT_GT(crawler.pid(), 0);
  const Window window = waitForWindow(x);
  ASSERT_NE(window, 0u) << crawler.errors();
  // The top row, left to right: "-", "Step Delay", "+", "-", "Epsilon", "+".
  std::vector<WidgetBox> widgets = widgetsOf(window);
  std::sort(widgets.begin(), widgets.end(), [](const auto& a, const auto& b) {
    return std::pair(a.centreY(), a.x) < std::pair(b.centreY(), b.x);
  });
  const WidgetBox speedPlus = widgets.at(2);
  for (int i = 0; i < 3; ++i) clickAt(speedPlus.centreX(), speedPlus.centreY());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const auto pressed = Clock::now();
  x.pressCloseButton(window);
  EXPECT_EQ(crawler.waitForExit(std::chrono::seconds(5)), 0) << crawler.errors();
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - pressed).count(), 0.6);
  EXPECT_EQ(crawler.errors(), "");
}

TEST(CrawlerProgram, CtrlCShutsItDownWithStatusZero) {
  XServer x;
  waitForNoWindowTitled("Crawler GUI");
  Crawler crawler;
  ASSERT_GT(crawler.pid(), 0);
  ASSERT_NE(waitForWindow(x), 0u) << crawler.errors();
  kill(crawler.pid(), SIGINT);
  EXPECT_EQ(crawler.waitForExit(std::chrono::seconds(5)), 0) << crawler.errors();
  EXPECT_EQ(crawler.errors(), "");
}
