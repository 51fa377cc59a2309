#pragma once
// The crawler program around the robot: the "Crawler GUI" window with its
// four settings and the robot's canvas, a learning worker thread, and the
// 10 ms redraw on the window's event loop. Only the window's thread touches
// Tk; the worker only steps the learner. A worker that fails stops learning
// and the window says so; the process goes on until the window closes.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/crawler/crawler.hpp"
#include "mdplab/crawler/learningLoop.hpp"
#include "mdplab/crawler/learningWorker.hpp"
#include "mdplab/tk/tk.hpp"

namespace mdplab::crawler_ui {

using crawler::Canvas;
using crawler::CrawlingRobot;
using crawler::CrawlingRobotEnvironment;
using crawler::Learner;
using crawler::LearningLoop;
using crawler::LearningWorker;
using crawler::State;

// The kind of robot the program builds.
inline constexpr std::string_view robotType = "crawler";

// 1 / (1 + 2^-x): a rate that a counter moves towards 0 or 1 in ever smaller steps.
double sigmoid(double x);

// Gives the main window its title, "Crawler GUI", and makes it not resizable.
void setupRoot(tk::Interpreter& root);

// Makes the agent, given the environment's action function.
using LearnerFactory = std::function<std::unique_ptr<Learner>(agents::ActionFn<State>)>;
// The program's agent: a QLearningAgent with its default options.
std::unique_ptr<Learner> qLearner(agents::ActionFn<State> actions);
// The tabular learner of that name (agents::kLearnerNames) with its default
// options, for the window to learn with instead; qLearner for "q".
// Throws std::invalid_argument for an unknown name.
LearnerFactory learnerNamed(std::string_view name);

class Application {
 public:
  // Widget paths.
  static constexpr const char* speed_minus = ".speed_minus";
  static constexpr const char* speed_label = ".speed_label";
  static constexpr const char* speed_plus = ".speed_plus";
  static constexpr const char* epsilon_minus = ".epsilon_minus";
  static constexpr const char* epsilon_label = ".epsilon_label";
  static constexpr const char* epsilon_plus = ".epsilon_plus";
  static constexpr const char* gamma_minus = ".gamma_minus";
  static constexpr const char* gamma_label = ".gamma_label";
  static constexpr const char* gamma_plus = ".gamma_plus";
  static constexpr const char* alpha_minus = ".alpha_minus";
  static constexpr const char* alpha_label = ".alpha_label";
  static constexpr const char* alpha_plus = ".alpha_plus";
  static constexpr const char* canvas = ".canvas";
  // The key that switches to the next learner of agents::kLearnerNames
  // (after the last, the first). The rows of controls stay as they are.
  static constexpr const char* learner_key = "l";
  // Below the canvas, shown only once something happened: "Learner: <name>"
  // after a switch, how learning stopped once it has.
  static constexpr const char* status_label = ".status_label";

  // Builds the window contents, the robot, its environment and the agent
  // (from makeLearner, shown as learnerName; then its rates are set), and
  // starts the worker. Fails with "Unknown RobotType" for a kind other than
  // "crawler".
  explicit Application(tk::Interpreter& win, std::string_view kind = robotType,
                       const LearnerFactory& makeLearner = qLearner, std::string_view learnerName = "q");
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Draws the robot with the current step count, shows the worker's status
  // once it has stopped, and schedules the next redraw 10 ms after this one
  // ends.
  void update_gui();
  // Makes the close button end the program.
  void bindCloseButton();
  // Runs the event loop until the close button asks the program to end, or
  // `interrupted` (asked ten times a second, if given) answers true, then
  // shuts down (exit) and ends the program with status 0: throws
  // ProgramEnd{0}. Errors in button actions and redraws are reported on
  // standard error and the loop goes on.
  [[noreturn]] void start(std::function<bool()> interrupted = {});
  // Asks the worker to stop, waits for it at most 0.5 s and destroys the window.
  void exit();
  bool closed() const { return closed_; }

  // What the window shows and drives, for a look from outside.
  double ep() const { return ep_; }
  double ga() const { return ga_; }
  double al() const { return al_; }
  const Learner& learner() const { return *learner_; }
  const std::string& learnerName() const { return learnerName_; }
  const CrawlingRobot& robot() const { return *robot_; }
  const LearningLoop& loop() const { return *loop_; }
  LearningWorker& worker() { return *worker_; }

 private:
  void initGUI();
  void setupSpeedButtonAndLabel();
  void setupEpsilonButtonAndLabel();
  void setUpGammaButtonAndLabel();
  void setupAlphaButtonAndLabel();
  void bindLearnerKey();
  // Makes the agent with the window's rates, and starts a worker on it.
  void startLearning(const LearnerFactory& makeLearner);
  // The learner key's action: the worker is stopped and joined (between
  // two steps), then the next learner starts from an empty Q-table, with
  // the window's rates and step delay; the robot stays where it is.
  void switchLearner();
  // A "-" button, a label and a "+" button in one row, from the given column.
  void setupRow(int row, int column, const char* minus, const char* label, const char* plus, const std::string& text,
                bool padded, void (Application::*action)(double), double less, double more);
  // The button actions.
  void incrementSpeed(double factor);
  void incrementEpsilon(double amount);
  void incrementGamma(double amount);
  void incrementAlpha(double amount);
  // A rate button: moves the counter, recomputes the rate, hands it to the agent and shows it.
  void moveRate(double& counter, double& rate, double amount, void (Learner::*setRate)(double), const char* label,
                const char* pattern);
  void showWorkerStatus();
  // The line below the canvas, made on first use.
  void showStatusLine(const std::string& text);
  void watchForInterrupt();

  // The control counters moved by the buttons, and the rates computed from them.
  static constexpr double dec = -0.5, inc = 0.5;
  double ep_ = 0, ga_ = 2, al_ = 2;
  double epsilon_ = 0, gamma_ = 0, alpha_ = 0;

  tk::Interpreter& win_;
  std::unique_ptr<Canvas> canvasSurface_;
  std::unique_ptr<CrawlingRobot> robot_;
  std::unique_ptr<CrawlingRobotEnvironment> robotEnvironment_;
  std::unique_ptr<Learner> learner_;
  std::string learnerName_;
  // The worker's body and the numbers it shares with the window.
  std::unique_ptr<LearningLoop> loop_;
  // Last: stopped and joined before anything it uses goes.
  std::unique_ptr<LearningWorker> worker_;

  std::function<bool()> interrupted_;
  bool endRequested_ = false;  // by the close button or an interrupt
  bool closed_ = false;
  bool statusShown_ = false;   // the line below the canvas exists
  bool stoppedShown_ = false;  // it tells that the current worker stopped
  tk::TimerId redrawTimer_ = 0;
  tk::TimerId interruptTimer_ = 0;
};

// The window as the program opens it: titled, filled, redrawing and with
// its close button bound, and only then shown, so that a close request as
// soon as it is on the screen is never lost. The event loop shows it.
std::unique_ptr<Application> openWindow(tk::Interpreter& root, const LearnerFactory& makeLearner = qLearner,
                                        std::string_view learnerName = "q");

// The window (openWindow) and the event loop. Ends by throwing ProgramEnd{0}
// once the window has been closed (or `interrupted` answered true: the
// program's Ctrl-C) and the worker has ended.
[[noreturn]] void run(std::function<bool()> interrupted = {}, const LearnerFactory& makeLearner = qLearner,
                      std::string_view learnerName = "q");

}  // namespace mdplab::crawler_ui
