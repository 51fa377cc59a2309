#pragma once
// The crawling robot seen from the side (a body, an arm and a hand), the
// surface it draws on, and the discrete learning environment around it.
#include <array>
#include <compare>
#include <cstddef>
#include <mutex>
#include <numbers>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mdplab/core/environment.hpp"
#include "mdplab/core/types.hpp"

namespace mdplab::crawler {

using core::Action;
using core::ActionList;
using core::Number;

// Joint moves beyond a limit, a robot off the ground line, an action the
// environment does not offer.
class CrawlerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// What the robot needs of a drawing surface. The window implements it over a
// Tk canvas; the model itself never sees Tk, so it runs and is tested without
// a display.
class Canvas {
 public:
  using ItemId = long long;
  virtual ~Canvas() = default;

  // The canvas's requested width and height, border and highlight ring included.
  virtual std::pair<double, double> requestedSize() = 0;
  virtual ItemId createRectangle(Point from, Point to, std::string_view fill) = 0;
  virtual ItemId createPolygon(const std::vector<Point>& points, std::string_view fill) = 0;
  virtual ItemId createLine(Point from, Point to, std::string_view fill, int width) = 0;
  // Default font, colour and centred anchor.
  virtual ItemId createText(Point at, std::string_view text) = 0;
  virtual void setCoords(ItemId item, const std::vector<Point>& points) = 0;
  virtual void deleteItem(ItemId item) = 0;
};

// The size a 1000 by 200 Tk canvas requests (one pixel of highlight ring on
// each side); a robot without a canvas uses it.
inline constexpr double defaultSceneWidth = 1002;
inline constexpr double defaultSceneHeight = 202;

// One printf conversion into a text, for labels and read-outs.
[[gnu::format(printf, 1, 2)]] std::string printfText(const char* pattern, ...);

// x modulo the scene's width, always in [0, width), also for negative x: the
// robot leaves at one edge and comes back at the other.
double wrapAround(double x, double width);

// The four read-out texts under the robot.
std::string velAvgText(double velAvg);      // "100-step Avg Velocity: %.2f"
std::string velocityText(double velocity);  // "Velocity: %.2f"
std::string positionText(double position);  // "Position: %2.f", a half to the even neighbour
std::string stepText(long long stepCount);  // "Step: %d"

// The body's x after each joint move, oldest first: at most 100 entries,
// never fewer than 2. A ring buffer, so a move allocates nothing.
class PositionHistory {
 public:
  static constexpr std::size_t capacity = 100;

  PositionHistory(double first, double second) { reset(first, second); }

  void reset(double first, double second);
  void push(double x);
  std::size_t size() const { return size_; }
  double front() const { return values_[start_]; }
  double back() const { return (*this)[size_ - 1]; }
  double operator[](std::size_t i) const { return values_[(start_ + i) % capacity]; }
  std::vector<double> toVector() const;

 private:
  std::array<double, capacity> values_{};
  std::size_t start_ = 0;
  std::size_t size_ = 0;
};

// Where the hand's tip lies in the level body's frame (origin at the rear
// bottom corner, y upward), and its distance from that corner.
struct Tip {
  double x = 0;
  double y = 0;
  double reach = 0;
};

// The physical model. The pose and the position history sit behind one
// mutex: a learning thread moves the joints while the window's thread draws.
// The read-out fields (velAvg, lastStep, the text items) belong to the
// drawing thread alone.
class CrawlingRobot {
 public:
  // Without a canvas the robot computes but cannot draw.
  explicit CrawlingRobot(Canvas* canvas = nullptr);
  CrawlingRobot(const CrawlingRobot&) = delete;
  CrawlingRobot& operator=(const CrawlingRobot&) = delete;

  // Sets both angles; the body does not move, no limit is tested, the
  // history is left alone.
  void setAngles(double armAngle, double handAngle);
  std::pair<double, double> getAngles() const;
  // The body's rear bottom corner (x, y).
  std::pair<double, double> getRobotPosition() const;

  // Moves one joint, shifting the body by the move's displacement and
  // recording the new x; a move beyond a limit throws and changes nothing.
  void moveArm(double newArmAngle);
  void moveHand(double newHandAngle);

  std::pair<double, double> getMinAndMaxArmAngles() const { return {minArmAngle, maxArmAngle}; }
  std::pair<double, double> getMinAndMaxHandAngles() const { return {minHandAngle, maxHandAngle}; }

  // The body's tilt for the current angles: positive when the hand presses
  // into the ground and raises the body's front.
  double getRotationAngle() const;

  // How far the body's x shifts when the joints move from the old angles to
  // the new ones (all four in radians).
  double displacement(double oldArmDegree, double oldHandDegree, double armDegree, double handDegree) const;

  // Redraws the shapes and, when the step count has advanced, the read-outs.
  // Must run on the thread that owns the canvas.
  void draw(long long stepCount);

  // The history becomes exactly [first, second]; used by the environment's reset.
  void resetPositions(double first, double second);
  std::vector<double> getPositions() const;

  static constexpr double minArmAngle = -std::numbers::pi / 6;
  static constexpr double maxArmAngle = std::numbers::pi / 6;
  static constexpr double minHandAngle = -0.8333333333333334 * std::numbers::pi;
  static constexpr double maxHandAngle = 0.0;
  static constexpr double groundHeight = 40;
  static constexpr double robotWidth = 80;
  static constexpr double robotHeight = 40;
  static constexpr double armLength = 60;
  static constexpr double handLength = 40;

  const double totWidth;
  const double totHeight;
  const double groundY;

  // Smoothed average velocity shown on screen, and the step count of the
  // last read-out; drawing thread only.
  double velAvg = 0;
  long long lastStep = 0;

  Canvas* const canvas;
  Canvas::ItemId ground = 0;
  Canvas::ItemId robotBody = 0;
  Canvas::ItemId robotArm = 0;
  Canvas::ItemId robotHand = 0;
  std::optional<Canvas::ItemId> velavg_msg;
  std::optional<Canvas::ItemId> vel_msg;
  std::optional<Canvas::ItemId> pos_msg;
  std::optional<Canvas::ItemId> step_msg;

 private:
  struct CosAndSin {
    double cos = 1;
    double sin = 0;
  };
  static CosAndSin getCosAndSin(double angle);
  static Tip tipOf(CosAndSin arm, CosAndSin hand);
  static double displacementBetween(const Tip& old, const Tip& now);
  static double tiltOf(const Tip& tip);

  // Shifts the body to the new angles whose cosines and sines are given;
  // the caller holds the mutex.
  void moveTo(double armAngle, CosAndSin arm, double handAngle, CosAndSin hand);

  // What one redraw needs, read under the mutex.
  struct Snapshot {
    double armAngle, handAngle, x, y, tilt;
    double first, secondToLast, last;
    std::size_t count;
  };
  Snapshot snapshot() const;
  void drawShapes(const Snapshot& pose);
  void drawReadouts(const Snapshot& pose, long long stepCount);

  mutable std::mutex poseMutex_;
  double armAngle_ = 0.0;
  double handAngle_ = -std::numbers::pi / 6;
  CosAndSin armTrig_;
  CosAndSin handTrig_;
  std::pair<double, double> robotPos_;
  PositionHistory positions_{0, 0};
};

// A state of the environment: the arm's and the hand's bucket index.
struct State {
  int arm = 0;
  int hand = 0;

  friend constexpr bool operator==(const State&, const State&) = default;
  friend constexpr std::strong_ordering operator<=>(const State&, const State&) = default;
  // "(arm, hand)"
  std::string toString() const;
};

std::ostream& operator<<(std::ostream& out, const State& state);

inline const Action armUp = "arm-up";
inline const Action armDown = "arm-down";
inline const Action handUp = "hand-up";
inline const Action handDown = "hand-down";

// The robot's two joints cut into 9 arm and 13 hand buckets; an action moves
// one joint by one bucket and pays how far the body moved to the right.
class CrawlingRobotEnvironment final : public core::Environment<State> {
 public:
  explicit CrawlingRobotEnvironment(CrawlingRobot& crawlingRobot);

  State getCurrentState() const override { return state; }
  // "arm-down", "arm-up", "hand-down", "hand-up", each where the joint can move.
  const ActionList& getPossibleActions(const State& state) const override;
  // Throws CrawlerError for an action not offered in the current state.
  std::pair<State, Number> doAction(const Action& action) override;
  // Start pose (4, 6); the body stays where it stands, the history becomes [20, x].
  void reset() override;

  CrawlingRobot& crawlingRobot;
  static constexpr int nArmStates = 9;
  static constexpr int nHandStates = 13;
  std::array<double, nArmStates> armBuckets{};
  std::array<double, nHandStates> handBuckets{};
  State state;

 private:
  // The list for each combination of "arm can go down / up, hand can go down / up".
  std::array<ActionList, 16> actionLists_;
};

}  // namespace mdplab::crawler

template <>
struct std::hash<mdplab::crawler::State> {
  std::size_t operator()(const mdplab::crawler::State& s) const noexcept {
    return static_cast<std::size_t>(static_cast<unsigned>(s.arm)) * 0x9e3779b1u ^ static_cast<unsigned>(s.hand);
  }
};
