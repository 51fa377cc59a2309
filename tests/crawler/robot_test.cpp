/*
 * Checks CrawlingRobot alone and drawn on a recording canvas: its starting fields and shapes, the
 * pose the environment sets, how a joint move's displacement depends on whether the hand tip
 * reaches the ground, the joint limits, the 100-entry history, wrapping of the drawn x, readout
 * rounding, and when a redraw rewrites the texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mdplab/crawler/crawler.hpp"
#include "recordingCanvas.hpp"

using namespace mdplab::crawler;

namespace {
constexpr double pi = std::numbers::pi;
constexpr double degree = pi / 180;

// The robot drawn on a recording canvas, put into the environment's start pose.
struct DrawnRobot {
  // Members are built in declaration order, so the canvas exists before the robot that draws on it
  // and the robot before the environment holding it.
  RecordingCanvas canvas;
  CrawlingRobot robot{&canvas};
  CrawlingRobotEnvironment environment{robot};

  const RecordingCanvas::Item& item(Canvas::ItemId id) const { return canvas.items.at(id); }
  // Lookups use at and throw out_of_range for a missing shape; the tip is the hand line's second
  // point and the rear bottom corner the body polygon's first.
  Point handTip() const { return item(robot.robotHand).points.at(1); }
  Point rearBottom() const { return item(robot.robotBody).points.at(0); }
};

// Compares exactly, so a refused move must leave every value unchanged bit for bit.
void expectSamePose(const CrawlingRobot& robot, std::pair<double, double> angles, std::pair<double, double> position,
                    const std::vector<double>& positions) {
  EXPECT_EQ(robot.getAngles(), angles);
  EXPECT_EQ(robot.getRobotPosition(), position);
  EXPECT_EQ(robot.getPositions(), positions);
}
}  // namespace

TEST(CrawlingRobot, StartsWithTheDocumentedFieldsAndFourItemsInOrder) {
  RecordingCanvas canvas;
  canvas.width = 1002;
  canvas.height = 202;
  CrawlingRobot robot(&canvas);
  EXPECT_EQ(robot.getAngles(), std::pair(0.0, -pi / 6));
  EXPECT_EQ(robot.getMinAndMaxArmAngles(), std::pair(-pi / 6, pi / 6));
  EXPECT_EQ(robot.getMinAndMaxHandAngles(), std::pair(-0.8333333333333334 * pi, 0.0));
  EXPECT_EQ(robot.totWidth, 1002);
  // The ground line lies 40 above the canvas bottom at 202, and the ground rectangle runs from it
  // to the bottom edge.
  EXPECT_EQ(robot.groundY, 162);
  EXPECT_EQ(robot.getRobotPosition(), std::pair(20.0, 162.0));
  // Without an environment the history starts as two zeros; the environment's start pose makes it
  // two 20s.
  EXPECT_EQ(robot.getPositions(), (std::vector<double>{0, 0}));
  EXPECT_EQ(robot.velAvg, 0);
  EXPECT_EQ(robot.lastStep, 0);
  EXPECT_FALSE(robot.step_msg.has_value());

  // Ids come out in creation order (ground, body, arm, hand), so map order is stacking order and
  // later readouts sit above the robot.
  ASSERT_EQ(canvas.items.size(), 4u);
  auto it = canvas.items.begin();
  EXPECT_EQ(it->first, robot.ground);
  EXPECT_EQ(it->second.kind, "rectangle");
  EXPECT_EQ(it->second.points, (std::vector<Point>{{0, 162}, {1002, 202}}));
  EXPECT_EQ(it->second.fill, "blue");
  ++it;
  EXPECT_EQ(it->first, robot.robotBody);
  EXPECT_EQ(it->second.kind, "polygon");
  EXPECT_EQ(it->second.points, (std::vector<Point>(4, Point{0, 0})));
  EXPECT_EQ(it->second.fill, "green");
  ++it;
  EXPECT_EQ(it->first, robot.robotArm);
  EXPECT_EQ(it->second.fill, "orange");
  EXPECT_EQ(it->second.width, 5);
  ++it;
  EXPECT_EQ(it->first, robot.robotHand);
  EXPECT_EQ(it->second.fill, "red");
  EXPECT_EQ(it->second.width, 3);
}

TEST(CrawlingRobot, ResetPoseHasTheTipJustAboveTheGroundAndNoTilt) {
  DrawnRobot d;
  EXPECT_EQ(d.robot.getAngles().first, 0.0);
  EXPECT_NEAR(d.robot.getAngles().second, -75 * degree, 1e-12);
  EXPECT_EQ(d.robot.getRotationAngle(), 0.0);
  d.robot.draw(0);
  const Point tip = d.handTip();
  EXPECT_NEAR(tip.x - d.rearBottom().x, 150.35, 0.01);   // 60 + 40 cos 75° + 80
  EXPECT_NEAR(d.robot.groundY - tip.y, 1.363, 0.001);    // 40 - 40 sin 75°, above the ground line
}

TEST(CrawlingRobot, HandDownFromTheResetPoseStaysInTheAir) {
  DrawnRobot d;
  const auto& e = d.environment;
  // At arm 0, lowering the hand from bucket 6 to 5 leaves the tip off the ground, so the body does
  // not move.
  EXPECT_EQ(d.robot.displacement(0, e.handBuckets[6], 0, e.handBuckets[5]), 0.0);
}

TEST(CrawlingRobot, ArmDownTouchesDownAndArmUpLiftsOffByTheSameAmount) {
  DrawnRobot d;
  const auto& e = d.environment;
  const double h = e.handBuckets[6];
  const double down = d.robot.displacement(0, h, e.armBuckets[3], h);
  EXPECT_NEAR(down, 0.28, 0.01);
  const double up = d.robot.displacement(e.armBuckets[3], h, 0, h);
  // Reversing a move gives the exact opposite displacement.
  EXPECT_NEAR(up, -down, 1e-12);

  d.robot.moveArm(e.armBuckets[3]);
  EXPECT_GT(d.robot.getRotationAngle(), 0.0);
  EXPECT_LT(d.robot.getRotationAngle(), 0.05);
  d.robot.moveArm(0);
  EXPECT_NEAR(d.robot.getRobotPosition().first, 20.0, 1e-12);
}

TEST(CrawlingRobot, HandDownOnTheGroundGripsAndTiltsTheBody) {
  DrawnRobot d;
  const auto& e = d.environment;
  // setAngles puts the joints in place without adding to the history.
  d.robot.setAngles(e.armBuckets[3], e.handBuckets[5]);  // -7.5°, -87.5°
  const double d1 = d.robot.displacement(e.armBuckets[3], e.handBuckets[5], e.armBuckets[3], e.handBuckets[4]);
  EXPECT_NEAR(d1, 8.7, 0.05);
  d.robot.moveHand(e.handBuckets[4]);
  // moveHand adds to x exactly the displacement computed for the same joint change.
  EXPECT_NEAR(d.robot.getRobotPosition().first, 20 + d1, 1e-12);
  EXPECT_GT(d.robot.getRotationAngle(), 0.05);
  EXPECT_LT(d.robot.getRotationAngle(), 0.06);
}

// The tilt turns the body about its rear corner until the tip rests on the
// ground line exactly.
TEST(CrawlingRobot, DrawnTiltPutsTheTipOnTheGroundLine) {
  DrawnRobot d;
  const auto& e = d.environment;
  d.robot.setAngles(e.armBuckets[3], e.handBuckets[4]);
  d.robot.draw(0);
  EXPECT_NEAR(d.handTip().y, d.robot.groundY, 1e-9);
}

TEST(CrawlingRobot, DisplacementOfAnOldTipExactlyOnTheGroundDependsOnTheNewTip) {
  CrawlingRobot robot;
  // Arm 0 and hand -90° put the tip exactly on the ground line (height 0).
  struct Case {
    const char* name;
    double oldArm, oldHand, newArm, newHand;
    bool grips;
  };
  // x and y are the tip's offsets from the rear bottom corner of an untilted body; y is the height
  // above the ground line, 0 for arm 0 and hand -90 degrees and negative below it. A gripping tip
  // moves the body by the drop in this reach.
  auto reach = [](double a, double h) {
    const double x = 60 * std::cos(a) + 40 * std::cos(h) + 80;
    const double y = 60 * std::sin(a) + 40 * std::sin(h) + 40;
    return std::sqrt(x * x + y * y);
  };
  const Case cases[] = {
      {"both in the air", 0, -pi / 4, 0, -pi / 3, false},
      {"from exactly on the ground into the air", 0, -pi / 2, 0, -pi / 3, false},
      {"from exactly on the ground to below it", 0, -pi / 2, -pi / 6, -pi / 2, true},
      {"both below the ground", -pi / 6, -pi / 2, -pi / 6, -2 * pi / 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two cases starting exactly on the ground show that the new tip decides: into the air
    // gives 0, below the ground gives the reach difference.
    const double expected = c.grips ? reach(c.oldArm, c.oldHand) - reach(c.newArm, c.newHand) : 0.0;
    EXPECT_NEAR(robot.displacement(c.oldArm, c.oldHand, c.newArm, c.newHand), expected, 1e-9);
    if (c.grips) {
      EXPECT_NE(expected, 0.0);
    }
  }
}

TEST(CrawlingRobot, JointMovesOntoALimitAreAcceptedAndBeyondFailWithoutChange) {
  struct Case {
    const char* message;
    void (CrawlingRobot::*move)(double);
    double limit;
    double beyond;
  };
  // nextafter gives the neighbouring double just past each limit, the smallest step that must
  // fail; past the hand's upper limit of 0, 1e-300 is used.
  const Case cases[] = {
      {"Crawling Robot: Arm Raised too high. Careful!", &CrawlingRobot::moveArm, pi / 6, std::nextafter(pi / 6, 1.0)},
      {"Crawling Robot: Arm Raised too low. Careful!", &CrawlingRobot::moveArm, -pi / 6, std::nextafter(-pi / 6, -1.0)},
      {"Crawling Robot: Hand Raised too high. Careful!", &CrawlingRobot::moveHand, 0.0, 1e-300},
      {"Crawling Robot: Hand Raised too low. Careful!", &CrawlingRobot::moveHand, CrawlingRobot::minHandAngle,
       std::nextafter(CrawlingRobot::minHandAngle, -4.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CrawlingRobot robot;
    (robot.*c.move)(c.limit);
    const auto angles = robot.getAngles();
    const auto position = robot.getRobotPosition();
    const auto positions = robot.getPositions();
    // The accepted move onto the limit added one entry to the two the history starts with.
    ASSERT_EQ(positions.size(), 3u);
    try {
      (robot.*c.move)(c.beyond);
      ADD_FAILURE() << "no error";
    } catch (const CrawlerError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    expectSamePose(robot, angles, position, positions);
  }
}

TEST(CrawlingRobot, HistoryKeepsTheLast100PositionsAndSetAnglesAddsNone) {
  DrawnRobot d;
  std::vector<double> seen{20, 20};
  const auto& e = d.environment;
  // Crawl forward and back many times: every move changes the history.
  for (int i = 0; i < 150; ++i) {
    // Alternating hand buckets 5 and 4 with arm buckets 3 and 4 makes the tip grip and lift, so
    // 300 moves plus the two starting entries overflow the cap of 100.
    d.robot.moveHand(e.handBuckets[i % 2 == 0 ? 5 : 4]);
    seen.push_back(d.robot.getRobotPosition().first);
    d.robot.moveArm(e.armBuckets[i % 2 == 0 ? 3 : 4]);
    seen.push_back(d.robot.getRobotPosition().first);
    ASSERT_LE(d.robot.getPositions().size(), 100u);
  }
  d.robot.setAngles(0, -1);
  const std::vector<double> last100(seen.end() - 100, seen.end());
  // Only the newest 100 positions remain, and setAngles added none.
  EXPECT_EQ(d.robot.getPositions(), last100);
}

TEST(CrawlingRobot, WrapAroundKeepsTheDrawnXInsideTheScene) {
  const double w = 1002;
  struct Case {
    double x, expected;
  };
  // Results lie in [0, w): w and -w map to 0, and -1e-20 maps to 0 even though -1e-20 + 1002
  // rounds to 1002 in double.
  const Case cases[] = {{w + 1, 1}, {-10, w - 10}, {0, 0}, {w, 0}, {-w, 0}, {3 * w + 0.5, 0.5}, {-1e-20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(wrapAround(c.x, w), c.expected);
  }
}

TEST(CrawlingRobot, ReadoutFormatsRoundHalvesToEven) {
  EXPECT_EQ(positionText(20), "Position: 20");
  EXPECT_EQ(positionText(99.6), "Position: 100");
  // Ties round to even, 2.5 to 2 and 3.5 to 4, and the number is padded to at least two
  // characters.
  EXPECT_EQ(positionText(2.5), "Position:  2");
  EXPECT_EQ(positionText(3.5), "Position:  4");
  EXPECT_EQ(positionText(1234.4), "Position: 1234");
  // -0.125 is exact in binary, so it is a true tie and rounds to the even -0.12.
  EXPECT_EQ(velocityText(-0.125), "Velocity: -0.12");
  EXPECT_EQ(velAvgText(0.005), "100-step Avg Velocity: 0.01");  // 0.005 is a little above a half
  // Step counts beyond the 32-bit range print in full.
  EXPECT_EQ(stepText(12345678901), "Step: 12345678901");
}

TEST(CrawlingRobot, FirstRedrawAfterAStepWritesTheReadoutsWithoutDeleting) {
  DrawnRobot d;
  d.robot.draw(0);
  // Step 0 draws the shapes but writes no readouts.
  EXPECT_TRUE(d.canvas.texts().empty());
  EXPECT_EQ(d.robot.velAvg, 0);

  d.environment.doAction("arm-down");
  d.robot.draw(1);
  EXPECT_EQ(d.canvas.deletions, 0);
  const double x = d.robot.getRobotPosition().first;  // about 20.28; history [20, 20, x]
  // The expected average is a tenth of the total gain x - 20 spread over the three history
  // entries.
  EXPECT_DOUBLE_EQ(d.robot.velAvg, 0.1 * (x - 20) / 3);
  // The order is average, velocity, position, step; a position near 20.28 shows as Velocity 0.28
  // but Position 20 after rounding.
  EXPECT_EQ(d.canvas.texts(), (std::vector<std::string>{"100-step Avg Velocity: 0.01", "Velocity: 0.28",
                                                        "Position: 20", "Step: 1"}));
  const std::vector<double> xs = {650, 450, 250, 50};
  std::size_t i = 0;
  for (const auto& [id, item] : d.canvas.items) {
    if (item.kind != "text") continue;
    // Readouts sit right to left at x 650, 450, 250 and 50 along y 190, in creation order.
    EXPECT_EQ(item.points.front(), (Point{xs[i++], 190}));
    EXPECT_GT(id, d.robot.robotHand);  // above the ground and the robot
  }
  EXPECT_EQ(d.robot.lastStep, 1);
}

TEST(CrawlingRobot, RedrawWithTheSameStepCountMovesShapesButKeepsTexts) {
  DrawnRobot d;
  d.environment.doAction("arm-down");
  d.robot.draw(1);
  const auto textsBefore = d.canvas.texts();
  const double velAvg = d.robot.velAvg;
  const Point bodyBefore = d.rearBottom();

  d.environment.doAction("hand-down");  // the tip grips: the body moves forward
  d.robot.draw(1);
  EXPECT_GT(d.rearBottom().x, bodyBefore.x);
  // A redraw with an unchanged step count moves the shapes only: texts, velAvg and the deletion
  // count stay put.
  EXPECT_EQ(d.canvas.texts(), textsBefore);
  EXPECT_EQ(d.robot.velAvg, velAvg);
  EXPECT_EQ(d.canvas.deletions, 0);

  d.robot.draw(2);
  // A new step count deletes the four old readouts and writes four new ones.
  EXPECT_EQ(d.canvas.deletions, 4);
  EXPECT_EQ(d.canvas.texts().size(), 4u);
  EXPECT_EQ(d.canvas.texts().back(), "Step: 2");
  EXPECT_NE(d.robot.velAvg, velAvg);
}

TEST(CrawlingRobot, BodyIsDrawnAtTheWrappedXWhileThePositionReadoutIsNot) {
  DrawnRobot d;
  // The best gait moves about 41.6 pixels per 12 moves; crawl past the right edge.
  const char* gait[] = {"hand-up", "hand-up", "hand-up", "hand-up", "hand-up", "arm-down",
                        "hand-down", "hand-down", "hand-down", "hand-down", "hand-down", "arm-up"};
  for (int i = 0; i < 4; ++i) d.environment.doAction("hand-down");  // to (4, 2), where the gait starts
  long long steps = 0;
  // Whole gait cycles repeat until x passes totWidth + 50, so the drawn x must have wrapped once.
  while (d.robot.getRobotPosition().first <= d.robot.totWidth + 50)
    for (const char* action : gait) d.environment.doAction(action), ++steps;
  d.robot.draw(steps);
  const double x = d.robot.getRobotPosition().first;
  // The body is drawn one scene width back, while the position readout, the third text, shows the
  // unwrapped x.
  EXPECT_DOUBLE_EQ(d.rearBottom().x, x - d.robot.totWidth);
  EXPECT_EQ(d.canvas.texts()[2], positionText(x));
  EXPECT_GT(x, 1000);

  // Backwards, the gait reversed, to a negative x.
  while (d.robot.getRobotPosition().first >= -50)
    for (int i = 11; i >= 0; --i) {
      std::string reverse = gait[i];
      // Each gait move is reversed by swapping its up and down suffix, and the moves run in
      // reverse order, so the body crawls backward.
      reverse = reverse.ends_with("up") ? reverse.substr(0, reverse.size() - 2) + "down"
                                        : reverse.substr(0, reverse.size() - 4) + "up";
      d.environment.doAction(reverse);
    }
  d.robot.draw(++steps);
  const double back = d.robot.getRobotPosition().first;
  ASSERT_LT(back, 0);
  // A negative x is drawn one scene width forward.
  EXPECT_DOUBLE_EQ(d.rearBottom().x, back + d.robot.totWidth);
}

TEST(CrawlingRobot, DrawingWithoutACanvasIsAnError) {
  CrawlingRobot robot;
  // draw needs a canvas; a robot built without one throws logic_error.
  EXPECT_THROW(robot.draw(1), std::logic_error);
}
