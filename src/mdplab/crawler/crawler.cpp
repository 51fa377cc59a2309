/*
 * Implements the crawling robot's geometry, drawing and learning environment. The model places the
 * hand's tip in the level body's frame from the two joint angles, and shifts the body by how much
 * the tip's reach changes while the tip is below the ground line. moveArm and moveHand make that
 * shift under the pose mutex and append the new x to a 100-entry ring. draw takes one locked
 * snapshot and redraws from it. The environment maps bucket indices to angles, picks the actions
 * from sixteen prebuilt lists, and pays each action the change in x.
 */
#include "mdplab/crawler/crawler.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "mdplab/core/numbers.hpp"

namespace mdplab::crawler {

namespace {

// Without a canvas this is the size a default Tk canvas requests; the constructor calls it once
// for each dimension.
std::pair<double, double> sceneSize(Canvas* canvas) {
  return canvas ? canvas->requestedSize() : std::pair{defaultSceneWidth, defaultSceneHeight};
}

}  // namespace

// Formats twice: the first vsnprintf with no buffer measures the text, and the copied va_list then
// writes it, because one use spends a va_list. The +1 room lets the terminator land on the null
// std::string keeps past its end. A negative length gives an empty text.
std::string printfText(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, pattern, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, pattern, again);
  va_end(again);
  return text;
}

// For x = -10 and width 1002, fmod gives -10 and adding the width gives 992; x = 2010 gives 6.
double wrapAround(double x, double width) {
  double r = std::fmod(x, width);
  if (r < 0) r += width;
  return r < width ? r : 0.0;  // a tiny negative remainder may round up to the width
}

std::string velAvgText(double velAvg) { return "100-step Avg Velocity: " + core::twoDecimals(velAvg); }
std::string velocityText(double velocity) { return "Velocity: " + core::twoDecimals(velocity); }
// "%2.f" shows no decimals, as users know the label: kept as it is on purpose.
std::string positionText(double position) { return printfText("Position: %2.f", position); }
std::string stepText(long long stepCount) { return printfText("Step: %lld", stepCount); }

// Restarts the ring at slot 0 with two entries; snapshot reads the second-to-last entry, so fewer
// than two would break it.
void PositionHistory::reset(double first, double second) {
  start_ = 0;
  size_ = 2;
  values_[0] = first;
  values_[1] = second;
}

// Until the ring is full, writes after the last entry. When it is full, overwrites the oldest
// entry and advances start_: with start_ 0 and size 100, the new x goes to slot 0 and index 0 then
// reads slot 1.
void PositionHistory::push(double x) {
  if (size_ < capacity) {
    values_[(start_ + size_) % capacity] = x;
    ++size_;
  } else {
    values_[start_] = x;
    start_ = (start_ + 1) % capacity;
  }
}

// Oldest first, through operator[], which offsets by start_ modulo the capacity.
std::vector<double> PositionHistory::toVector() const {
  std::vector<double> result;
  result.reserve(size_);
  for (std::size_t i = 0; i < size_; ++i) result.push_back((*this)[i]);
  return result;
}

// Members initialise in declaration order, so groundY sees totHeight, robotPos_ sees groundY, and
// the cached cos and sin come from the default angles 0 and -π/6.
CrawlingRobot::CrawlingRobot(Canvas* canvas)
    : totWidth(sceneSize(canvas).first),
      totHeight(sceneSize(canvas).second),
      groundY(totHeight - groundHeight),
      canvas(canvas),
      armTrig_(getCosAndSin(armAngle_)),
      handTrig_(getCosAndSin(handAngle_)),
      robotPos_(20, groundY) {
  // Without a canvas no items are made, and draw refuses to run.
  if (!canvas) return;
  ground = canvas->createRectangle({0, groundY}, {totWidth, totHeight}, "blue");
  // Degenerate shapes at the origin; drawShapes gives them their real coordinates on each redraw.
  robotBody = canvas->createPolygon({{0, 0}, {0, 0}, {0, 0}, {0, 0}}, "green");
  robotArm = canvas->createLine({0, 0}, {0, 0}, "orange", 5);
  robotHand = canvas->createLine({0, 0}, {0, 0}, "red", 3);
}

CrawlingRobot::CosAndSin CrawlingRobot::getCosAndSin(double angle) { return {std::cos(angle), std::sin(angle)}; }

// Adds the arm and hand vectors to the front top corner (80, 40). With arm 0 and hand -π/2 this
// gives x = 60 + 80 = 140 and y = -40 + 40 = 0: the tip just touches the ground with reach 140.
Tip CrawlingRobot::tipOf(CosAndSin arm, CosAndSin hand) {
  Tip tip;
  tip.x = armLength * arm.cos + handLength * hand.cos + robotWidth;
  tip.y = armLength * arm.sin + handLength * hand.sin + robotHeight;
  tip.reach = std::sqrt(tip.x * tip.x + tip.y * tip.y);
  return tip;
}

// The tip grips while it is on the ground: the body moves by the change of
// the tip's reach, counted from where the tip touched down or lifted off.
double CrawlingRobot::displacementBetween(const Tip& old, const Tip& now) {
  // A y below 0 means the tip is under the ground line. If it was already there, the body moves by
  // the reach it lost. If it has just entered, the code interpolates where the segment crosses y =
  // 0 and counts from that point.
  if (now.y < 0) {
    if (old.y <= 0) return old.reach - now.reach;
    // For old (150, 10) and now (130, -10): touchDown = 150 - 10·(-20)/(-20) = 140.
    const double touchDown = old.x - old.y * (now.x - old.x) / (now.y - old.y);
    return touchDown - now.reach;
  }
  // If the tip stays at or above the ground, the body does not move.
  if (old.y >= 0) return 0.0;
  // When the tip leaves the ground, the crossing is interpolated the same way, and the move ends
  // there.
  const double liftOff = now.x - now.y * (old.x - now.x) / (old.y - now.y);
  return old.reach - liftOff;
}

// For a tip at (140, -10) the tilt is atan(10/140), about 0.071 rad.
double CrawlingRobot::tiltOf(const Tip& tip) { return tip.y < 0 ? std::atan(-tip.y / tip.x) : 0.0; }

// Works from the four angles alone and reads neither the pose nor the mutex.
double CrawlingRobot::displacement(double oldArmDegree, double oldHandDegree, double armDegree,
                                   double handDegree) const {
  const Tip old = tipOf(getCosAndSin(oldArmDegree), getCosAndSin(oldHandDegree));
  const Tip now = tipOf(getCosAndSin(armDegree), getCosAndSin(handDegree));
  return displacementBetween(old, now);
}

// The cos and sin are computed before locking. The angles and their cached values change together
// under the lock, so a reader never sees them disagree.
void CrawlingRobot::setAngles(double armAngle, double handAngle) {
  const CosAndSin arm = getCosAndSin(armAngle);
  const CosAndSin hand = getCosAndSin(handAngle);
  std::lock_guard lock(poseMutex_);
  armAngle_ = armAngle;
  handAngle_ = handAngle;
  armTrig_ = arm;
  handTrig_ = hand;
}

std::pair<double, double> CrawlingRobot::getAngles() const {
  std::lock_guard lock(poseMutex_);
  return {armAngle_, handAngle_};
}

std::pair<double, double> CrawlingRobot::getRobotPosition() const {
  std::lock_guard lock(poseMutex_);
  return robotPos_;
}

double CrawlingRobot::getRotationAngle() const {
  std::lock_guard lock(poseMutex_);
  return tiltOf(tipOf(armTrig_, handTrig_));
}

// Measured from the cached old pose to the new one. Only x changes, and y stays on the ground
// line.
void CrawlingRobot::moveTo(double armAngle, CosAndSin arm, double handAngle, CosAndSin hand) {
  const double d = displacementBetween(tipOf(armTrig_, handTrig_), tipOf(arm, hand));
  robotPos_.first = robotPos_.first + d;
  armAngle_ = armAngle;
  armTrig_ = arm;
  handAngle_ = handAngle;
  handTrig_ = hand;
  positions_.push(robotPos_.first);
}

void CrawlingRobot::moveArm(double newArmAngle) {
  // The limits are tested before locking and before any change, so a throw leaves the pose and the
  // history as they were.
  if (newArmAngle > maxArmAngle) throw CrawlerError("Crawling Robot: Arm Raised too high. Careful!");
  if (newArmAngle < minArmAngle) throw CrawlerError("Crawling Robot: Arm Raised too low. Careful!");
  const CosAndSin arm = getCosAndSin(newArmAngle);
  std::lock_guard lock(poseMutex_);
  moveTo(newArmAngle, arm, handAngle_, handTrig_);
}

void CrawlingRobot::moveHand(double newHandAngle) {
  if (newHandAngle > maxHandAngle) throw CrawlerError("Crawling Robot: Hand Raised too high. Careful!");
  if (newHandAngle < minHandAngle) throw CrawlerError("Crawling Robot: Hand Raised too low. Careful!");
  const CosAndSin hand = getCosAndSin(newHandAngle);
  std::lock_guard lock(poseMutex_);
  moveTo(armAngle_, armTrig_, newHandAngle, hand);
}

void CrawlingRobot::resetPositions(double first, double second) {
  std::lock_guard lock(poseMutex_);
  positions_.reset(first, second);
}

std::vector<double> CrawlingRobot::getPositions() const {
  std::lock_guard lock(poseMutex_);
  return positions_.toVector();
}

// Everything one redraw reads is copied under a single lock, so the shapes and read-outs come from
// one pose while the learning thread moves.
CrawlingRobot::Snapshot CrawlingRobot::snapshot() const {
  std::lock_guard lock(poseMutex_);
  return Snapshot{armAngle_,
                  handAngle_,
                  robotPos_.first,
                  robotPos_.second,
                  tiltOf(tipOf(armTrig_, handTrig_)),
                  positions_.front(),
                  positions_[positions_.size() - 2],
                  positions_.back(),
                  positions_.size()};
}

// Drawing runs on the copy, without holding the mutex.
void CrawlingRobot::draw(long long stepCount) {
  if (!canvas) throw std::logic_error("this robot was made without a canvas and cannot draw");
  const Snapshot pose = snapshot();
  drawShapes(pose);
  drawReadouts(pose, stepCount);
}

// Canvas y grows downward, so a step upward subtracts.
void CrawlingRobot::drawShapes(const Snapshot& pose) {
  // Only the drawn x wraps; the model's x and the position read-out keep the value without
  // wrapping.
  const double x1 = wrapAround(pose.x, totWidth);
  const double y1 = pose.y;
  // moveTo never changes y, so it must still equal the ground line set in the constructor.
  if (y1 != groundY) throw CrawlerError("Flying Robot!!");
  const double c = std::cos(pose.tilt);
  const double s = std::sin(pose.tilt);

  // The body is rotated by the tilt about its rear bottom corner; at tilt 0 the corners are (x1,
  // y1), (x1+80, y1), (x1+80, y1-40) and (x1, y1-40).
  const Point rearBottom{x1, y1};
  const Point frontBottom{x1 + robotWidth * c, y1 - robotWidth * s};
  const Point rearTop{x1 - robotHeight * s, y1 - robotHeight * c};
  const Point frontTop{rearTop.x + robotWidth * c, rearTop.y - robotWidth * s};
  canvas->setCoords(robotBody, {rearBottom, frontBottom, frontTop, rearTop});

  // Each joint's angle is added to the body's tilt, as tipOf measures both in the level body's
  // frame.
  const Point elbow{frontTop.x + armLength * std::cos(pose.tilt + pose.armAngle),
                    frontTop.y - armLength * std::sin(pose.tilt + pose.armAngle)};
  canvas->setCoords(robotArm, {frontTop, elbow});

  const Point tip{elbow.x + handLength * std::cos(pose.tilt + pose.handAngle),
                  elbow.y - handLength * std::sin(pose.tilt + pose.handAngle)};
  canvas->setCoords(robotHand, {elbow, tip});
}

// The texts change only when the step count has advanced; the average is
// smoothed once per such redraw, however many steps happened in between.
void CrawlingRobot::drawReadouts(const Snapshot& pose, long long stepCount) {
  // Redraws at an unchanged step leave both the texts and the smoothed average as they are.
  if (stepCount == lastStep) return;
  const double pos = pose.last;
  const double velocity = pos - pose.secondToLast;
  // This is the mean shift per entry over the window. With first 20, last 80 and 100 entries it is
  // 0.6, and velAvg moves a tenth of the way toward it.
  const double windowVelocity = (pos - pose.first) / static_cast<double>(pose.count);
  velAvg = 0.9 * velAvg + 0.1 * windowVelocity;

  // Old texts are deleted before new ones are made, so each read-out keeps one item; the first
  // redraw finds none to delete.
  for (auto* item : {&velavg_msg, &vel_msg, &pos_msg, &step_msg}) {
    if (*item) canvas->deleteItem(**item);
    item->reset();
  }
  constexpr double y = 190;
  velavg_msg = canvas->createText({650, y}, velAvgText(velAvg));
  vel_msg = canvas->createText({450, y}, velocityText(velocity));
  pos_msg = canvas->createText({250, y}, positionText(pos));
  step_msg = canvas->createText({50, y}, stepText(stepCount));
  lastStep = stepCount;
}

std::string State::toString() const { return "(" + std::to_string(arm) + ", " + std::to_string(hand) + ")"; }

std::ostream& operator<<(std::ostream& out, const State& state) { return out << state.toString(); }

namespace {
// Each bit says one joint can move one way; together the four bits index the sixteen lists.
enum ActionBit { canArmDown = 1, canArmUp = 2, canHandDown = 4, canHandUp = 8 };
}

// The buckets span both limits evenly. The arm steps by π/24 from -π/6 to π/6, and the hand by
// 5π/72 from -5π/6 to 0.
CrawlingRobotEnvironment::CrawlingRobotEnvironment(CrawlingRobot& crawlingRobot) : crawlingRobot(crawlingRobot) {
  const auto [minArm, maxArm] = crawlingRobot.getMinAndMaxArmAngles();
  const auto [minHand, maxHand] = crawlingRobot.getMinAndMaxHandAngles();
  const double armIncrement = (maxArm - minArm) / (nArmStates - 1);
  const double handIncrement = (maxHand - minHand) / (nHandStates - 1);
  for (int i = 0; i < nArmStates; ++i) armBuckets[static_cast<std::size_t>(i)] = minArm + i * armIncrement;
  for (int j = 0; j < nHandStates; ++j) handBuckets[static_cast<std::size_t>(j)] = minHand + j * handIncrement;

  // Built once, in the order arm-down, arm-up, hand-down, hand-up, so returned references last as
  // long as the environment; mask 5 holds arm-down and hand-down.
  for (unsigned mask = 0; mask < actionLists_.size(); ++mask) {
    ActionList& list = actionLists_[mask];
    if (mask & canArmDown) list.push_back(armDown);
    if (mask & canArmUp) list.push_back(armUp);
    if (mask & canHandDown) list.push_back(handDown);
    if (mask & canHandUp) list.push_back(handUp);
  }
  reset();
}

const ActionList& CrawlingRobotEnvironment::getPossibleActions(const State& s) const {
  // At (0, 12) the arm can only go up and the hand only down: mask 2|4 = 6.
  const unsigned mask = (s.arm > 0 ? canArmDown : 0) | (s.arm < nArmStates - 1 ? canArmUp : 0) |
                        (s.hand > 0 ? canHandDown : 0) | (s.hand < nHandStates - 1 ? canHandUp : 0);
  return actionLists_[mask];
}

std::pair<State, Number> CrawlingRobotEnvironment::doAction(const Action& action) {
  const double before = crawlingRobot.getRobotPosition().first;
  State next = state;
  // An unknown action leaves next equal to state, and the check below rejects it.
  if (action == armUp) next.arm += 1;
  else if (action == armDown) next.arm -= 1;
  else if (action == handUp) next.hand += 1;
  else if (action == handDown) next.hand -= 1;
  // Checked before the robot moves, so a rejected action changes neither the state nor the robot.
  if (next == state || next.arm < 0 || next.arm >= nArmStates || next.hand < 0 || next.hand >= nHandStates)
    throw CrawlerError("Crawler: the action \"" + action + "\" is not possible in state " + state.toString());

  // Exactly one index differs from the state, so only that joint moves.
  if (next.arm != state.arm)
    crawlingRobot.moveArm(armBuckets[static_cast<std::size_t>(next.arm)]);
  else
    crawlingRobot.moveHand(handBuckets[static_cast<std::size_t>(next.hand)]);
  const double after = crawlingRobot.getRobotPosition().first;
  // The state advances only after the move has returned, so a throw from the robot leaves it
  // unchanged.
  state = next;
  return {next, Number(after - before)};
}

void CrawlingRobotEnvironment::reset() {
  // The middle buckets (4, 6) are arm angle -π/6 + 4·π/24 = 0 and hand angle -5π/6 + 6·5π/72 =
  // -5π/12.
  state = State{nArmStates / 2, nHandStates / 2};
  crawlingRobot.setAngles(armBuckets[static_cast<std::size_t>(state.arm)],
                          handBuckets[static_cast<std::size_t>(state.hand)]);
  // setAngles does not move the body, so this x is where it stands; the first entry, 20, is the
  // start of the window average.
  crawlingRobot.resetPositions(20, crawlingRobot.getRobotPosition().first);
}

}  // namespace mdplab::crawler
