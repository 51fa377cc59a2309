#pragma once
// The crawler program around the robot: the "Crawler GUI" window with its
// four settings and the robot's canvas, a learning worker thread, and the
// 10 ms redraw on the window's event loop. Only the window's thread touches
// Tk; the worker only steps the learner.
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "mdplab/crawler/crawler.hpp"
#include "mdplab/crawler/learningLoop.hpp"
#include "mdplab/framework/qlearningAgents.hpp"
#include "mdplab/tk/tk.hpp"

namespace crawler {

// The kind of robot the program builds.
inline constexpr std::string_view robotType = "crawler";

// 1 / (1 + 2^-x): a rate that a counter moves towards 0 or 1 in ever smaller steps.
double sigmoid(double x);

// Gives the main window its title, "Crawler GUI", and makes it not resizable.
void setupRoot(tk::Interpreter& root);

class Application {
 public:
  // Builds the window contents, the robot, its environment and the agent,
  // and starts the worker. Fails with "Unknown RobotType" for a kind other
  // than "crawler".
  explicit Application(tk::Interpreter& win, std::string_view kind = robotType);
  // Asks the worker to stop and waits for it to end.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The button actions.
  void incrementSpeed(double factor);
  void incrementEpsilon(double amount);
  void incrementGamma(double amount);
  void incrementAlpha(double amount);

  // Draws the robot with the current step count and schedules the next
  // redraw 10 ms after this one ends.
  void update_gui();
  // Makes the close button call exit.
  void bindCloseButton();
  // Runs the event loop until the program shuts down; errors in button
  // actions and redraws are reported on standard error and the loop goes on.
  void start();
  // Asks the worker to stop, waits for it at most 0.5 s and destroys the window.
  void exit();
  bool closed() const { return closed_; }

  // Control counters and the rates computed from them.
  double ep = 0, ga = 2, al = 2;
  double dec = -0.5, inc = 0.5;
  double epsilon, gamma, alpha;

  tk::Interpreter& win;
  // Widget paths.
  std::string speed_minus = ".speed_minus", speed_label = ".speed_label", speed_plus = ".speed_plus";
  std::string epsilon_minus = ".epsilon_minus", epsilon_label = ".epsilon_label", epsilon_plus = ".epsilon_plus";
  std::string gamma_minus = ".gamma_minus", gamma_label = ".gamma_label", gamma_plus = ".gamma_plus";
  std::string alpha_minus = ".alpha_minus", alpha_label = ".alpha_label", alpha_plus = ".alpha_plus";
  std::string canvas = ".canvas";

  std::unique_ptr<Canvas> canvasSurface;
  std::unique_ptr<CrawlingRobot> robot;
  std::unique_ptr<CrawlingRobotEnvironment> robotEnvironment;
  std::unique_ptr<framework::QLearningAgent<State>> learner;
  // The worker's body and the numbers and flags it shares with the window
  // (step delay, stop request, stopped, step count).
  std::unique_ptr<LearningLoop> loop;
  std::thread thread;

 private:
  void initGUI();
  void setupSpeedButtonAndLabel();
  void setupEpsilonButtonAndLabel();
  void setUpGammaButtonAndLabel();
  void setupAlphaButtonAndLabel();
  // A "-" button, a label and a "+" button in one row, from the given column.
  void setupRow(int row, int column, const std::string& minus, const std::string& label, const std::string& plus,
                const std::string& text, bool padded, void (Application::*action)(double), double less, double more);
  // A rate button: moves the counter, recomputes the rate, hands it to the agent and shows it.
  void moveRate(double& counter, double& rate, double amount, void (Learner::*setRate)(double),
                const std::string& label, const char* pattern);
  void watchForInterrupt();

  bool closed_ = false;
  tk::TimerId redrawTimer_ = 0;
  tk::TimerId interruptTimer_ = 0;
};

// The window as the program opens it: titled, filled, redrawing and with
// its close button bound, and only then shown, so that a close request as
// soon as it is on the screen is never lost. The event loop shows it.
std::unique_ptr<Application> openWindow(tk::Interpreter& root);

// The program: Ctrl-C handling, the window (openWindow) and the event loop.
// Returns the exit status, 0 once the window has been closed and the worker
// has ended.
int run();

}  // namespace crawler
