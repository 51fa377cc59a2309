// The crawler program as a user runs it: its window, the close button, Ctrl-C,
// and no display at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../gui/ownXServer.hpp"
#include "widgets.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The crawler program as a child process, its standard error in a file. It
// never outlives the test: the destructor kills it, and it dies with the
// test process if that crashes or is killed (else it would keep its window
// up and ctest's output pipe open).
class Crawler {
 public:
  explicit Crawler(bool withDisplay = true) : errorFile_(testing::TempDir() + "crawler_stderr_" + std::to_string(getpid())) {
    // ThreadSanitizer sleeps a second before a process ends; the timings
    // here are the program's own.
    std::vector<std::string> environment{"TSAN_OPTIONS=atexit_sleep_ms=0"};
    for (char** e = environ; *e; ++e) {
      if (!withDisplay && std::strncmp(*e, "DISPLAY=", 8) == 0) continue;
      if (std::strncmp(*e, "TSAN_OPTIONS=", 13) == 0) environment.front() = std::string(*e) + ":atexit_sleep_ms=0";
      else environment.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    char program[] = CRAWLER_BIN;
    char* argv[] = {program, nullptr};
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
      const int errors = open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (errors < 0 || dup2(errors, 2) < 0) _exit(127);
      close(errors);
      // Ctrl-C as a terminal delivers it, whatever this process does with it.
      struct sigaction byDefault {};
      byDefault.sa_handler = SIG_DFL;
      sigaction(SIGINT, &byDefault, nullptr);
      sigset_t interrupt;
      sigemptyset(&interrupt);
      sigaddset(&interrupt, SIGINT);
      sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
      execve(CRAWLER_BIN, argv, envp.data());
      _exit(127);
    }
  }
  ~Crawler() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::remove(errorFile_.c_str());
  }
  Crawler(const Crawler&) = delete;
  Crawler& operator=(const Crawler&) = delete;

  pid_t pid() const { return pid_; }

  // The exit status once the process has ended within the time limit.
  std::optional<int> waitForExit(std::chrono::milliseconds limit) {
    waitUntil([&] { return ended(); }, limit);
    return status_;
  }
  bool ended() {
    int status = 0;
    if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_)
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_.has_value();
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

// The child's own "Crawler GUI" window as soon as it is on the screen (with
// at least that many of its 14 widgets), or 0 when it did not come within
// 20 s or the child ended first. Another program's window of the same title
// is never taken for it.
Window waitForWindow(XServer& x, Crawler& crawler, std::size_t widgets = 0) {
  std::optional<Window> window;
  waitUntil(
      [&] {
        window = shownWindowOf(x, crawler.pid(), "Crawler GUI");
        return crawler.ended() || (window && widgetsOf(x, *window).size() >= widgets);
      },
      std::chrono::seconds(20));
  return window && !crawler.ended() ? *window : 0;
}

// The window's widgets, top row first, each row left to right.
std::vector<WidgetBox> widgetsInReadingOrder(XServer& x, Window window) {
  std::vector<WidgetBox> widgets = widgetsOf(x, window);
  std::sort(widgets.begin(), widgets.end(), [](const auto& a, const auto& b) {
    return std::pair(a.centreY(), a.x) < std::pair(b.centreY(), b.x);
  });
  return widgets;
}

// Waits (at most 10 s) until the widget shows something else than `shown`,
// and makes that the new `shown`.
bool waitForChange(XServer& x, Window window, const WidgetBox& widget, std::vector<char>& shown) {
  return waitUntil([&] {
    std::vector<char> now = pixelsOf(x, window, widget);
    if (now.empty() || now == shown) return false;
    shown = std::move(now);
    return true;
  });
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

TEST(CrawlerProgram, WithoutADisplayItSaysSoAndEndsWithStatusOne) {
  Crawler crawler(false);
  ASSERT_GT(crawler.pid(), 0);
  EXPECT_EQ(crawler.waitForExit(std::chrono::seconds(20)), 1);
  EXPECT_EQ(crawler.errors(), "crawler: cannot open a window (no display name and no $DISPLAY environment variable)\n");
}

// The X server dies under the learning robot: the program says so and ends
// with status 1, never by a signal or an abort.
TEST(CrawlerProgram, AKilledXServerEndsItWithStatusOneAndSaysSo) {
  OwnXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  std::optional<XServer> x;
  std::optional<Crawler> crawler;
  {
    const DisplayScope scope(server.display());
    x.emplace();
    crawler.emplace();
  }
  ASSERT_NE(waitForWindow(*x, *crawler, 14), 0u) << crawler->errors();
  x.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the robot moving
  server.kill();
  EXPECT_EQ(crawler->waitForExit(std::chrono::seconds(20)), 1);
  const std::string errors = crawler->errors();
  EXPECT_EQ(errors.rfind("crawler: lost the window: ", 0), 0u) << errors;
}

// The delay's "+" three times: the worker sleeps 0.8 s per step. The close
// button still ends the process within about half a second, with status 0.
TEST(CrawlerProgram, TheCloseButtonEndsItWithStatusZeroDuringALongDelay) {
  XServer x;
  Crawler crawler;
  ASSERT_GT(crawler.pid(), 0);
  const Window window = waitForWindow(x, crawler, 13);
  ASSERT_NE(window, 0u) << crawler.errors();
  // "-", "Step Delay", "+", "-", "Epsilon", "+"; "-", "Discount", ...; the canvas.
  const std::vector<WidgetBox> widgets = widgetsInReadingOrder(x, window);
  ASSERT_EQ(widgets.size(), 13u);
  const WidgetBox& delayLabel = widgets[1];
  const WidgetBox& delayPlus = widgets[2];
  const WidgetBox& canvas = widgets[12];
  // Each click shows a new delay: 0.2, 0.4, 0.8.
  std::vector<char> label = pixelsOf(x, window, delayLabel);
  ASSERT_FALSE(label.empty());
  for (int i = 1; i <= 3; ++i) {
    clickOn(x, window, delayPlus);
    ASSERT_TRUE(waitForChange(x, window, delayLabel, label)) << "click " << i << " did not change the delay";
  }
  // The robot moves only with a step. The step behind the first change may
  // have come just before the last click; the one behind the second came
  // after the 0.4 s sleep that followed it, so the worker now sleeps 0.8 s.
  std::vector<char> scene = pixelsOf(x, window, canvas);
  ASSERT_FALSE(scene.empty());
  for (int i = 1; i <= 2; ++i)
    ASSERT_TRUE(waitForChange(x, window, canvas, scene)) << "no step " << i << " after the clicks";

  const auto pressed = Clock::now();
  x.pressCloseButton(window);
  EXPECT_EQ(crawler.waitForExit(std::chrono::seconds(5)), 0) << crawler.errors();
  EXPECT_LT(secondsSince(pressed), 0.6);
  EXPECT_EQ(crawler.errors(), "");
}

// The window shows only once the close button and Ctrl-C are handled: a
// request the moment it appears is never lost.
TEST(CrawlerProgram, TheCloseButtonAsSoonAsTheWindowShowsEndsItWithStatusZero) {
  XServer x;
  Crawler crawler;
  ASSERT_GT(crawler.pid(), 0);
  const Window window = waitForWindow(x, crawler);
  ASSERT_NE(window, 0u) << crawler.errors();
  x.pressCloseButton(window);
  EXPECT_EQ(crawler.waitForExit(std::chrono::seconds(5)), 0) << crawler.errors();
  EXPECT_EQ(crawler.errors(), "");
}

TEST(CrawlerProgram, CtrlCAsSoonAsTheWindowShowsEndsItWithStatusZero) {
  XServer x;
  Crawler crawler;
  ASSERT_GT(crawler.pid(), 0);
  ASSERT_NE(waitForWindow(x, crawler), 0u) << crawler.errors();
  kill(crawler.pid(), SIGINT);
  EXPECT_EQ(crawler.waitForExit(std::chrono::seconds(5)), 0) << crawler.errors();
  EXPECT_EQ(crawler.errors(), "");
}
