/*
 * Builds and drives the crawler window on Tk: four rows of minus, label and plus controls, a
 * canvas drawn through TkCanvas, and a status line. The constructor lays out the widgets and
 * computes the rates before startLearning hands them to a new learner and starts a worker on a
 * LearningLoop; switchLearner tears these down and rebuilds them. update_gui and watchForInterrupt
 * reschedule themselves with Tk timers. start pumps events until endRequested_ is set, and exit
 * cancels both timers, stops the worker and destroys the window.
 */
#include "mdplab/crawler_ui/graphicsCrawlerDisplay.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "mdplab/agents/learnerFactory.hpp"
#include "mdplab/core/programEnd.hpp"

namespace mdplab::crawler_ui {

using core::ActionList;
using crawler::CrawlerError;
using crawler::Point;
using crawler::WorkerStatus;
using crawler::printfText;

namespace {

// The four labels.
constexpr const char* speedText = "Step Delay: %.5f";
constexpr const char* epsilonText = "Epsilon: %.3f";
constexpr const char* gammaText = "Discount: %.3f";
constexpr const char* alphaText = "Learning Rate: %.3f";

// The robot's drawing surface on a Tk canvas.
class TkCanvas final : public Canvas {
 public:
  TkCanvas(tk::Interpreter& tk, std::string path) : tk_(tk), path_(std::move(path)) {}

  std::pair<double, double> requestedSize() override {
    return {static_cast<double>(tk_.callInt({"winfo", "reqwidth", path_})),
            static_cast<double>(tk_.callInt({"winfo", "reqheight", path_}))};
  }
  ItemId createRectangle(Point from, Point to, std::string_view fill) override {
    return tk_.callInt({path_, "create", "rectangle", from.x, from.y, to.x, to.y, "-fill", fill});
  }
  ItemId createPolygon(const std::vector<Point>& points, std::string_view fill) override {
    return tk_.callInt({path_, "create", "polygon", coordinates(points), "-fill", fill});
  }
  ItemId createLine(Point from, Point to, std::string_view fill, int width) override {
    return tk_.callInt({path_, "create", "line", from.x, from.y, to.x, to.y, "-fill", fill, "-width", width});
  }
  // Centred where it fits; a text that would reach past the left edge (a
  // step count of seven digits and more) starts at the edge instead.
  ItemId createText(Point at, std::string_view text) override {
    // Tk centres the text on at; the first value of its bounding box is the left edge, and a
    // negative edge is moved right onto the canvas. Example: a text 60 wide centred at x 20 has a
    // left edge of -10 and moves 10 right.
    const ItemId item = tk_.callInt({path_, "create", "text", at.x, at.y, "-text", text});
    const double left = tk_.callDouble({"lindex", tk_.call({path_, "bbox", item}), 0});
    if (left < 0) tk_.call({path_, "move", item, -left, 0});
    return item;
  }
  void setCoords(ItemId item, const std::vector<Point>& points) override {
    tk_.call({path_, "coords", item, coordinates(points)});
  }
  void deleteItem(ItemId item) override { tk_.call({path_, "delete", item}); }

 private:
  // Flattens the points into one Tk list, x1 y1 x2 y2 and so on.
  static tk::Word coordinates(const std::vector<Point>& points) {
    tk::Words list;
    for (const Point& p : points) {
      list.emplace_back(p.x);
      list.emplace_back(p.y);
    }
    return tk::Word(std::move(list));
  }

  tk::Interpreter& tk_;
  std::string path_;
};

}  // namespace

// Example: x 0 gives 0.5 and x 2 gives 1 / (1 + 0.25) = 0.8, which are the starting epsilon and
// the starting discount and learning rate; each button press moves x by 0.5.
double sigmoid(double x) { return 1.0 / (1.0 + std::pow(2.0, -x)); }

void setupRoot(tk::Interpreter& root) {
  root.call({"wm", "title", ".", "Crawler GUI"});
  root.call({"wm", "resizable", ".", 0, 0});
}

std::unique_ptr<Learner> qLearner(agents::ActionFn<State> actions) {
  return std::make_unique<agents::QLearningAgent<State>>(
      agents::ReinforcementOptions<State>{.actionFn = std::move(actions)});
}

LearnerFactory learnerNamed(std::string_view name) {
  const auto kind = agents::learnerKindOf(name);
  if (!kind) throw std::invalid_argument("unknown agent '" + std::string(name) + "'");
  // The q kind yields qLearner itself; every other kind goes through agents::makeLearner with
  // default options.
  if (*kind == agents::LearnerKind::QLearning) return qLearner;
  return [kind = *kind](agents::ActionFn<State> actions) -> std::unique_ptr<Learner> {
    return agents::makeLearner(kind, agents::ReinforcementOptions<State>{.actionFn = std::move(actions)});
  };
}

Application::Application(tk::Interpreter& win, std::string_view kind, const LearnerFactory& makeLearner,
                         std::string_view learnerName)
    : win_(win), learnerName_(learnerName) {
  // Checked before any widget exists: buttons of a failed construction would
  // call into an object that is gone.
  if (kind != robotType) throw CrawlerError("Unknown RobotType");
  // The order matters: initGUI creates the canvas widget that TkCanvas names and computes
  // epsilon_, gamma_ and alpha_, which startLearning then hands to the learner.
  initGUI();
  canvasSurface_ = std::make_unique<TkCanvas>(win_, canvas);
  robot_ = std::make_unique<CrawlingRobot>(canvasSurface_.get());
  robotEnvironment_ = std::make_unique<CrawlingRobotEnvironment>(*robot_);
  startLearning(makeLearner);
}

void Application::startLearning(const LearnerFactory& makeLearner) {
  // The action function keeps a raw pointer to the environment, which is never rebuilt on a switch
  // and is declared before learner_, so it outlives every learner.
  learner_ = makeLearner([environment = robotEnvironment_.get()](const State& state) -> const ActionList& {
    return environment->getPossibleActions(state);
  });
  learner_->setEpsilon(epsilon_);
  learner_->setLearningRate(alpha_);
  learner_->setDiscount(gamma_);

  // The worker runs as soon as it is made, so it comes last, after the learner has its rates.
  loop_ = std::make_unique<LearningLoop>(*robotEnvironment_, *learner_);
  worker_ = std::make_unique<LearningWorker>(*loop_);
}

void Application::switchLearner() {
  const auto& names = agents::kLearnerNames;
  // The next name follows the current one in kLearnerNames; a current name that is last or unknown
  // wraps around to the first.
  const auto current = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == learnerName_; });
  const std::string next(current == names.end() || current + 1 == names.end() ? names.front().first
                                                                               : (current + 1)->first);
  const double tickTime = loop_->tickTime.load();
  // Asked to stop and joined first: nothing steps the old learner any more.
  worker_.reset();
  loop_.reset();
  learner_.reset();
  learnerName_ = next;
  startLearning(learnerNamed(learnerName_));
  loop_->setTickTime(tickTime);
  // A stopped worker's line goes with it: the new one learns.
  stoppedShown_ = false;
  showStatusLine("Learner: " + learnerName_);
}

void Application::initGUI() {
  setupSpeedButtonAndLabel();
  setupEpsilonButtonAndLabel();
  setUpGammaButtonAndLabel();
  setupAlphaButtonAndLabel();
  bindLearnerKey();
  win_.call({"canvas", canvas, "-height", 200, "-width", 1000});
  win_.call({"grid", canvas, "-row", 2, "-columnspan", 10});
}

void Application::setupRow(int row, int column, const char* minus, const char* label, const char* plus,
                           const std::string& text, bool padded, void (Application::*action)(double), double less,
                           double more) {
  // Each button's Tk command calls the member action with its fixed argument; padded rows add 10
  // pixels of horizontal padding.
  auto button = [&](const char* path, const char* caption, double argument, int at) {
    const std::string command =
        win_.createCallback([this, action, argument](const tk::Args&) { (this->*action)(argument); });
    win_.call({"button", path, "-text", caption, "-command", command});
    tk::Words grid{"grid", path, "-row", row, "-column", at};
    if (padded) grid.insert(grid.end(), {"-padx", 10});
    win_.call(grid);
  };
  button(minus, "-", less, column);
  // As wide as its first text, which every later one matches: the buttons
  // beside it never move.
  win_.call({"label", label, "-text", text, "-width", static_cast<int>(text.size())});
  win_.call({"grid", label, "-row", row, "-column", column + 1});
  button(plus, "+", more, column + 2);
}

void Application::setupSpeedButtonAndLabel() {
  // The minus button halves the delay and the plus button doubles it. The first label text, "Step
  // Delay: 0.10000", is 19 characters long and fixes the label's width.
  setupRow(0, 0, speed_minus, speed_label, speed_plus, printfText(speedText, LearningLoop::startTickTime), false,
           &Application::incrementSpeed, 0.5, 2);
}

void Application::setupEpsilonButtonAndLabel() {
  epsilon_ = sigmoid(ep_);
  setupRow(0, 3, epsilon_minus, epsilon_label, epsilon_plus, printfText(epsilonText, epsilon_), false,
           &Application::incrementEpsilon, dec, inc);
}

void Application::setUpGammaButtonAndLabel() {
  gamma_ = sigmoid(ga_);
  setupRow(1, 0, gamma_minus, gamma_label, gamma_plus, printfText(gammaText, gamma_), true,
           &Application::incrementGamma, dec, inc);
}

void Application::setupAlphaButtonAndLabel() {
  alpha_ = sigmoid(al_);
  setupRow(1, 3, alpha_minus, alpha_label, alpha_plus, printfText(alphaText, alpha_), true,
           &Application::incrementAlpha, dec, inc);
}

void Application::bindLearnerKey() {
  const std::string command = win_.createCallback([this](const tk::Args&) { switchLearner(); });
  win_.call({"bind", ".", std::string("<KeyPress-") + learner_key + ">", command});
}

void Application::incrementSpeed(double factor) {
  // setTickTime clamps, so the label shows the delay actually set: doubling 6.4 asks for 12.8, and
  // the delay stays at the longest, 6.4.
  const double tickTime = loop_->setTickTime(loop_->tickTime * factor);
  win_.call({speed_label, "configure", "-text", printfText(speedText, tickTime)});
}

void Application::incrementEpsilon(double amount) {
  moveRate(ep_, epsilon_, amount, &Learner::setEpsilon, epsilon_label, epsilonText);
}

void Application::incrementGamma(double amount) {
  moveRate(ga_, gamma_, amount, &Learner::setDiscount, gamma_label, gammaText);
}

void Application::incrementAlpha(double amount) {
  moveRate(al_, alpha_, amount, &Learner::setLearningRate, alpha_label, alphaText);
}

void Application::moveRate(double& counter, double& rate, double amount, void (Learner::*setRate)(double),
                           const char* label, const char* pattern) {
  // The counter is unbounded, but the sigmoid keeps the rate between 0 and 1. Example: a discount
  // counter of 2.5 gives about 0.850.
  counter += amount;
  rate = sigmoid(counter);
  (learner_.get()->*setRate)(rate);
  win_.call({label, "configure", "-text", printfText(pattern, rate)});
}

void Application::update_gui() {
  // After exit no redraw runs, and none is scheduled again.
  if (closed_) return;
  robot_->draw(loop_->stepCount);
  showWorkerStatus();
  redrawTimer_ = win_.after(10, [this] { update_gui(); });
}

// While the worker learns, the window looks as it always has; once it has
// stopped, a line below the canvas says so, and why when it failed.
void Application::showWorkerStatus() {
  const WorkerStatus status = worker_->status();
  // Shown once per worker; switchLearner clears the flag for the new worker.
  if (stoppedShown_ || status == WorkerStatus::Running) return;
  stoppedShown_ = true;
  showStatusLine(status == WorkerStatus::Failed ? "Learning stopped: " + worker_->failure() : "Learning stopped");
}

void Application::showStatusLine(const std::string& text) {
  if (statusShown_) {
    win_.call({status_label, "configure", "-text", text});
    return;
  }
  statusShown_ = true;
  win_.call({"label", status_label, "-text", text, "-wraplength", 1000, "-justify", "left"});
  win_.call({"grid", status_label, "-row", 3, "-columnspan", 10});
}

// The close button only records the request: the event loop in start()
// shuts the program down once Tk has returned.
void Application::bindCloseButton() {
  win_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW",
             win_.createCallback([this](const tk::Args&) { endRequested_ = true; })});
}

// The event loop sleeps inside Tk; a timer looks for Ctrl-C ten times a second.
void Application::watchForInterrupt() {
  // Once interrupted_ answers true, no further check is scheduled. Otherwise the 100 ms timer also
  // wakes the blocking event wait, so start rechecks its flags.
  if (interrupted_ && interrupted_()) {
    endRequested_ = true;
    return;
  }
  interruptTimer_ = win_.after(100, [this] { watchForInterrupt(); });
}

void Application::start(std::function<bool()> interrupted) {
  interrupted_ = std::move(interrupted);
  watchForInterrupt();
  // Also ends when the root window was destroyed by other means; each doOneEvent waits for one
  // event and handles it.
  while (!endRequested_ && !closed_ && win_.exists(".")) {
    try {
      win_.doOneEvent(true);
    } catch (const std::exception& error) {
      std::cerr << "crawler: " << error.what() << std::endl;
    }
  }
  exit();
  core::endUncaughtProgramEndsWithTheirStatus();
  throw core::ProgramEnd{0};
}

void Application::exit() {
  if (closed_) return;
  closed_ = true;
  // The timers are cancelled first, so no callback runs against a destroyed window.
  win_.cancel(redrawTimer_);
  win_.cancel(interruptTimer_);
  worker_->requestStop();
  // Polls at most five times, 100 ms apart. A worker still running after that is joined only when
  // the Application, and with it the worker, is destroyed.
  for (int i = 0; i < 5 && worker_->status() == WorkerStatus::Running; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  try {
    win_.call({"destroy", "."});
  } catch (const tk::Error&) {
    // The window may already be gone.
  }
}

std::unique_ptr<Application> openWindow(tk::Interpreter& root, const LearnerFactory& makeLearner,
                                        std::string_view learnerName) {
  // Tk would show the window at the first idle moment; it stays withdrawn
  // until everything that answers the user is in place.
  root.call({"wm", "withdraw", "."});
  setupRoot(root);
  auto app = std::make_unique<Application>(root, robotType, makeLearner, learnerName);
  // This first call starts the self-rescheduling redraw chain.
  app->update_gui();
  app->bindCloseButton();
  root.call({"wm", "deiconify", "."});
  return app;
}

void run(std::function<bool()> interrupted, const LearnerFactory& makeLearner, std::string_view learnerName) {
  tk::Interpreter root;
  const std::unique_ptr<Application> app = openWindow(root, makeLearner, learnerName);
  // During the unwinding from ProgramEnd, app is destroyed before root, so its worker is joined
  // while the interpreter still exists.
  app->start(std::move(interrupted));
}

}  // namespace mdplab::crawler_ui
