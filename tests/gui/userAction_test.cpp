// Manual control read from real key presses (XTEST through xdotool).
#include "mdplab/gridworld_ui/userAction.hpp"

#include <gtest/gtest.h>

#include <string>

#include "mdplab/core/programEnd.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld_ui/graphicsTilescapeDisplay.hpp"
#include "x11.hpp"

using namespace mdplab::gridworld;
using namespace mdplab::gridworld_ui;
using mdplab::core::ProgramEnd;
namespace g = mdplab::gridworld_ui::graphicsUtils;

namespace {

class ArrowKeys : public testing::Test {
 protected:
  // SetUp starts the display, waits up to the default 20 seconds for a window with the display's
  // title, and focuses it with --sync so the presses that follow reach it; the test stops if the
  // window is missing or cannot be focused.
  void SetUp() override {
    display_.start();
    XServer server;
    const auto window = server.findWindow("Tilescape Display");
    ASSERT_TRUE(window);
    ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(*window)));
  }
  // Keys are held on the X server for everyone: always let them go.
  void TearDown() override { xdotool("keyup Up keyup Down keyup Left keyup Right keyup q keyup space"); }

  // Asks getUserAction for a move in the given state, passing it the BookGrid's legal actions for
  // whichever state it asks about.
  Action choose(const State& state) {
    return getUserAction(state, [this](const State& s) -> const ActionList& { return mdp_->getPossibleActions(s); });
  }

  std::shared_ptr<Tilescape> mdp_ = getBookGrid();
  GraphicsTilescapeDisplay display_{mdp_, 100, 1000};
};

TEST_F(ArrowKeys, EachArrowIsAMove) {
  // Each arrow is held alone and then released, with a short pause so the next arrow is not seen
  // together with it.
  for (const auto& [key, move] : {std::pair{"Up", "north"}, {"Down", "south"}, {"Left", "west"}, {"Right", "east"}}) {
    ASSERT_TRUE(xdotool(std::string("keydown ") + key));
    EXPECT_EQ(choose(State::cell(0, 0)), move);
    ASSERT_TRUE(xdotool(std::string("keyup ") + key));
    g::sleep(0.05);
  }
}

// With two arrows held at once, the expected move is Left's over Down's, and then Right's over
// Up's.
TEST_F(ArrowKeys, TheLaterTestWins) {
  ASSERT_TRUE(xdotool("keydown Left keydown Down"));
  EXPECT_EQ(choose(State::cell(0, 0)), "west");
  ASSERT_TRUE(xdotool("keyup Left keyup Down keydown Right keydown Up"));
  g::sleep(0.05);
  EXPECT_EQ(choose(State::cell(0, 0)), "east");
}

// Cell (3, 2) offers exit, so holding Up gives "exit" rather than "north".
TEST_F(ArrowKeys, OnAnExitEveryArrowMeansExit) {
  ASSERT_TRUE(xdotool("keydown Up"));
  EXPECT_EQ(choose(State::cell(3, 2)), "exit");
}

TEST_F(ArrowKeys, OtherKeysAreIgnoredUntilAnArrowComes) {
  ASSERT_TRUE(xdotool("keydown space"));
  bool pressed = false;
  // Down is pressed 200 ms later by a timer on the root window, so choose must keep waiting while
  // only space is held; pressed records whether that press succeeded.
  g::rootWindow().after(200, [&pressed] { pressed = xdotool("keydown Down"); });
  EXPECT_EQ(choose(State::cell(0, 0)), "south");
  EXPECT_TRUE(pressed);
}

// With q held beside Left, choose must throw ProgramEnd with status 0 instead of returning "west".
TEST_F(ArrowKeys, QuitKeyEndsTheProgramWithZero) {
  ASSERT_TRUE(xdotool("keydown Left keydown q"));
  try {
    choose(State::cell(0, 0));
    ADD_FAILURE() << "a move was chosen";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
}

}  // namespace
