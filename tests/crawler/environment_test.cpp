/*
 * Checks the crawler environment on a robot without a canvas: its 9 arm by 13 hand buckets of
 * joint angles, the start state and pose, which actions each state offers, the state, reward and
 * history each move produces, what reset keeps, and the error for an action not offered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mdplab/crawler/crawler.hpp"

using namespace mdplab::crawler;

namespace {
constexpr double pi = std::numbers::pi;
constexpr double degree = pi / 180;

// robot is declared before environment because environment is built from a reference to it and
// members are built in declaration order.
struct Crawler {
  CrawlingRobot robot;
  CrawlingRobotEnvironment environment{robot};
};
}  // namespace

TEST(CrawlingRobotEnvironment, StartsInTheMiddleWithAllFourActionsInOrder) {
  Crawler c;
  // (4, 6) is the middle bucket of each joint; the robot starts with a history of two 20s and the
  // hand at -75 degrees.
  EXPECT_EQ(c.environment.getCurrentState(), (State{4, 6}));
  EXPECT_EQ(c.environment.getPossibleActions(State{4, 6}),
            (ActionList{"arm-down", "arm-up", "hand-down", "hand-up"}));
  EXPECT_EQ(c.robot.getPositions(), (std::vector<double>{20, 20}));
  EXPECT_EQ(c.robot.getAngles().first, 0.0);
  EXPECT_NEAR(c.robot.getAngles().second, -5 * pi / 12, 1e-15);
  EXPECT_FALSE(c.environment.isTerminal());
}

TEST(CrawlingRobotEnvironment, BucketsStepEvenlyAndEndExactlyOnTheLimits) {
  Crawler c;
  const auto& e = c.environment;
  EXPECT_EQ(e.armBuckets.front(), -pi / 6);
  EXPECT_EQ(e.armBuckets.back(), pi / 6);
  EXPECT_EQ(e.handBuckets.front(), CrawlingRobot::minHandAngle);
  EXPECT_EQ(e.handBuckets.back(), 0.0);
  // Arm buckets step 7.5 degrees from -30 to 30, hand buckets 12.5 degrees from -150 to 0; only
  // the ends are required to be exact.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(e.armBuckets[i], (-30 + 7.5 * i) * degree, 1e-12) << i;
  for (int j = 0; j < 13; ++j) EXPECT_NEAR(e.handBuckets[j], (-150 + 12.5 * j) * degree, 1e-12) << j;
  // The last buckets are exactly the limits, so moves onto them are allowed.
  c.robot.moveArm(e.armBuckets.back());
  c.robot.moveHand(e.handBuckets.back());
}

TEST(CrawlingRobotEnvironment, CornerAndEdgeStatesOfferOnlyTheMovesInsideTheRange) {
  Crawler c;
  struct Case {
    State state;
    ActionList actions;
  };
  // Corners offer two moves and edges three; each list keeps the order arm-down, arm-up,
  // hand-down, hand-up, minus the moves that would leave the range.
  const Case cases[] = {
      {{0, 0}, {"arm-up", "hand-up"}},
      {{8, 12}, {"arm-down", "hand-down"}},
      {{0, 12}, {"arm-up", "hand-down"}},
      {{8, 0}, {"arm-down", "hand-up"}},
      {{0, 6}, {"arm-up", "hand-down", "hand-up"}},
      {{4, 12}, {"arm-down", "arm-up", "hand-down"}},
  };
  for (const Case& k : cases) EXPECT_EQ(c.environment.getPossibleActions(k.state), k.actions) << k.state;
  // Every state offers two to four actions.
  for (int arm = 0; arm < 9; ++arm)
    for (int hand = 0; hand < 13; ++hand) {
      const auto n = c.environment.getPossibleActions(State{arm, hand}).size();
      EXPECT_TRUE(n >= 2 && n <= 4);
    }
}

TEST(CrawlingRobotEnvironment, MovesFromTheStartPayTheirDisplacement) {
  {
    Crawler c;
    const auto [next, reward] = c.environment.doAction("hand-down");
    EXPECT_EQ(next, (State{4, 5}));
    // Lowering the hand from the start leaves the tip in the air, so the body does not move and
    // the reward is exactly 0.
    EXPECT_EQ(reward.value(), 0.0);
    EXPECT_EQ(c.environment.getCurrentState(), next);
  }
  Crawler c;
  const auto [down, forward] = c.environment.doAction("arm-down");
  EXPECT_EQ(down, (State{3, 6}));
  EXPECT_NEAR(forward.value(), 0.28, 0.01);
  EXPECT_EQ(c.robot.getAngles().first, c.environment.armBuckets[3]);
  const auto [up, back] = c.environment.doAction("arm-up");
  EXPECT_EQ(up, (State{4, 6}));
  // Undoing the arm move undoes its displacement, and each of the two moves added one entry to the
  // history, making four.
  EXPECT_NEAR(back.value(), -forward.value(), 1e-12);
  EXPECT_EQ(c.robot.getPositions().size(), 4u);
}

TEST(CrawlingRobotEnvironment, HandUpFromTheStartMovesTheHandOneBucket) {
  Crawler c;
  const auto [next, reward] = c.environment.doAction("hand-up");
  EXPECT_EQ(next, (State{4, 7}));
  EXPECT_EQ(reward.value(), 0.0);
  EXPECT_EQ(c.robot.getAngles().second, c.environment.handBuckets[7]);
}

TEST(CrawlingRobotEnvironment, ResetKeepsTheBodyWhereItStands) {
  Crawler c;
  for (const char* action : {"arm-down", "hand-down", "hand-down", "arm-up"}) c.environment.doAction(action);
  const double x = c.robot.getRobotPosition().first;
  // Ensures the moves did shift the body, so the checks below that x survives reset are not
  // trivially true.
  ASSERT_NE(x, 20);
  c.environment.reset();
  EXPECT_EQ(c.environment.getCurrentState(), (State{4, 6}));
  EXPECT_EQ(c.robot.getAngles(), std::pair(c.environment.armBuckets[4], c.environment.handBuckets[6]));
  EXPECT_EQ(c.robot.getRobotPosition().first, x);
  // Reset starts the history over as 20 followed by the current x.
  EXPECT_EQ(c.robot.getPositions(), (std::vector<double>{20, x}));
}

TEST(CrawlingRobotEnvironment, ActionsNotOfferedFailAndChangeNothing) {
  Crawler c;
  // Four arm-down moves take the arm from bucket 4 to its lowest, 0.
  for (int i = 0; i < 4; ++i) c.environment.doAction("arm-down");
  ASSERT_EQ(c.environment.getCurrentState(), (State{0, 6}));
  const auto positions = c.robot.getPositions();
  struct Case {
    const char* action;
    const char* message;
  };
  const Case cases[] = {
      {"arm-down", "Crawler: the action \"arm-down\" is not possible in state (0, 6)"},
      {"jump", "Crawler: the action \"jump\" is not possible in state (0, 6)"},
      {"", "Crawler: the action \"\" is not possible in state (0, 6)"},
  };
  for (const Case& k : cases) {
    try {
      c.environment.doAction(k.action);
      // Reached only when doAction does not throw.
      ADD_FAILURE() << "no error for " << k.action;
    } catch (const CrawlerError& error) {
      EXPECT_STREQ(error.what(), k.message);
    }
  }
  EXPECT_EQ(c.environment.getCurrentState(), (State{0, 6}));
  EXPECT_EQ(c.robot.getPositions(), positions);
}

TEST(CrawlerState, HasATextFormOrderAndHash) {
  EXPECT_EQ((State{4, 6}).toString(), "(4, 6)");
  // States order by arm first, then hand.
  EXPECT_LT((State{3, 12}), (State{4, 0}));
  EXPECT_LT((State{4, 0}), (State{4, 1}));
  EXPECT_NE(std::hash<State>{}(State{1, 2}), std::hash<State>{}(State{2, 1}));
}
