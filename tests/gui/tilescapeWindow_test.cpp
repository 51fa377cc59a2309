// The tilescape program in its window, steered by real key presses (XTEST
// through xdotool) and closed as a window manager would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../cli/runProgram.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/gridworld_ui/graphicsUtils.hpp"
#include "ownXServer.hpp"
#include "x11.hpp"

namespace {

constexpr const char* title = "Tilescape Display";

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A window this test process opened itself (an earlier test's) would have
// the same title: close it first.
bool closeOwnWindow() {
  if (mdplab::gridworld_ui::graphicsUtils::windowOpen()) mdplab::gridworld_ui::graphicsUtils::end_graphics();
  return true;
}

// A tilescape run in a window: started, found and given the keyboard focus.
class WindowRun {
 public:
  explicit WindowRun(const std::vector<std::string>& arguments) : program_(TILESCAPE_BIN, arguments) {
    window_ = x_.findWindow(title);
    if (window_) xdotool("windowfocus --sync " + std::to_string(*window_));
  }
  // Keys are held on the X server for everyone: always let them go.
  ~WindowRun() { xdotool("keyup Up keyup Right keyup q"); }

  bool open() const { return window_.has_value(); }
  XServer& x() { return x_; }
  Window window() const { return *window_; }
  ProgramResult wait() { return program_.wait(); }

  // Waits until the window's pixel has that colour.
  bool waitForPixel(int px, int py, const std::string& color, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (windowPixel(*window_, px, py) != color)
      if (std::chrono::steady_clock::now() > deadline) return false;
    return true;
  }

 private:
  bool ownWindowClosed_ = closeOwnWindow();
  XServer x_;
  RunningProgram program_;
  std::optional<Window> window_;
};

// Manual mode on BookGrid without noise at cell size 100: hold Up until the
// dot reaches the top row (moves against the border leave it there), then
// hold Right until the +1 exit is left and the program ends.
TEST(TilescapeInAWindow, ArrowKeysSteerTheAgentToAnExit) {
  WindowRun run({"-m", "-n", "0", "-w", "100"});
  ASSERT_TRUE(run.open());
  ASSERT_TRUE(xdotool("keydown Up"));
  // The centre of cell (0, 2): (0 * 100 + 75, (3 - 2 - 1) * 100 + 75).
  ASSERT_TRUE(run.waitForPixel(75, 75, "#0000ff"));
  ASSERT_TRUE(xdotool("keyup Up keydown Right"));
  const ProgramResult r = run.wait();
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("## Disabling Agents in Manual Mode (-m) ##\n\nRUNNING 1 EPISODES\n\nBEGINNING EPISODE: 1\n\n"
                        "Started in state: (0, 0)\nTook action: north\nEnded in state: (0, 1)\nGot reward: 0.0\n\n"
                        "Started in state: (0, 1)\nTook action: north\nEnded in state: (0, 2)\nGot reward: 0.0\n\n",
                        0),
            0u)
      << r.out;
  for (const char* step :
       {"Started in state: (0, 2)\nTook action: east\nEnded in state: (1, 2)\n",
        "Started in state: (1, 2)\nTook action: east\nEnded in state: (2, 2)\n",
        "Started in state: (2, 2)\nTook action: east\nEnded in state: (3, 2)\n",
        "Started in state: (3, 2)\nTook action: exit\nEnded in state: TERMINAL_STATE\nGot reward: 1\n"})
    EXPECT_EQ(count(r.out, step), 1u) << step;
  // Every move but the exit paid 0; the exit's 1 is discounted once per move before it.
  const std::size_t moves = count(r.out, "Took action: ");
  double discount = 1.0;
  for (std::size_t i = 1; i < moves; ++i) discount *= 0.9;
  const std::string result = mdplab::core::formatDouble(discount);
  EXPECT_NE(r.out.find("EPISODE 1 COMPLETE: RETURN WAS " + result +
                       "\n\n\nAVERAGE RETURNS FROM START STATE: " + result + "\n\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 3), "\n\n\n");
}

TEST(TilescapeInAWindow, QEndsTheProgramWithZero) {
  WindowRun run({"-m"});
  ASSERT_TRUE(run.open());
  ASSERT_TRUE(xdotool("keydown q"));
  const ProgramResult r = run.wait();
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("BEGINNING EPISODE: 1\n"), std::string::npos);
  EXPECT_EQ(r.out.find("COMPLETE"), std::string::npos);
}

TEST(TilescapeInAWindow, TheCloseButtonEndsTheProgramWithZero) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-m"}, {"-a", "value", "-k", "3"}}) {
    WindowRun run(arguments);
    ASSERT_TRUE(run.open());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well inside the first pause
    run.x().pressCloseButton(run.window());
    const ProgramResult r = run.wait();
    EXPECT_EQ(r.exitStatus, 0) << arguments[0];
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("AVERAGE"), std::string::npos);
    EXPECT_FALSE(run.x().findWindow(title, std::chrono::milliseconds(0)));
  }
}

}  // namespace

namespace {

// A program started with DISPLAY naming that server (only the child's
// environment changes: it is set around the fork and put back).
std::unique_ptr<RunningProgram> startOn(const std::string& display, const std::vector<std::string>& arguments) {
  const DisplayScope scope(display);
  return std::make_unique<RunningProgram>(TILESCAPE_BIN, arguments);
}

}  // namespace

TEST(TilescapeInAWindow, AKilledXServerEndsTheProgramWithOneAndSaysSo) {
  OwnXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  auto program = startOn(server.display(), {"-a", "q", "-k", "100000", "-s", "100000"});
  ASSERT_TRUE(program->readUntil("EPISODE 3 COMPLETE")) << "the episodes never ran in the window";
  server.kill();
  const ProgramResult r = program->wait();
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_THAT(r.err, testing::StartsWith("tilescape: lost the window: ")) << r.err;
  EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("DeleteInterpProc")));
}
