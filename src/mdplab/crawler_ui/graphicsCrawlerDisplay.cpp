#include "mdplab/crawler_ui/graphicsCrawlerDisplay.hpp"

#include <chrono>
#include <cmath>
#include <csignal>
#include <signal.h>
#include <iostream>

namespace crawler {

namespace {

// Set by Ctrl-C; the event loop notices it and shuts the program down.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) { interrupted = 1; }

// Ctrl-C shuts the program down like the close button, unless the caller
// ignores it; the caller's handling comes back once the program is done.
class InterruptHandling {
 public:
  InterruptHandling() {
    sigaction(SIGINT, nullptr, &previous_);
    if (previous_.sa_handler == SIG_IGN) return;
    struct sigaction handler {};
    handler.sa_handler = onInterrupt;
    sigemptyset(&handler.sa_mask);
    installed_ = sigaction(SIGINT, &handler, nullptr) == 0;
  }
  ~InterruptHandling() {
    if (installed_) sigaction(SIGINT, &previous_, nullptr);
  }
  InterruptHandling(const InterruptHandling&) = delete;
  InterruptHandling& operator=(const InterruptHandling&) = delete;

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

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
  ItemId createText(Point at, std::string_view text) override {
    return tk_.callInt({path_, "create", "text", at.x, at.y, "-text", text});
  }
  void setCoords(ItemId item, const std::vector<Point>& points) override {
    tk_.call({path_, "coords", item, coordinates(points)});
  }
  void deleteItem(ItemId item) override { tk_.call({path_, "delete", item}); }

 private:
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

double sigmoid(double x) { return 1.0 / (1.0 + std::pow(2.0, -x)); }

void setupRoot(tk::Interpreter& root) {
  root.call({"wm", "title", ".", "Crawler GUI"});
  root.call({"wm", "resizable", ".", 0, 0});
}

Application::Application(tk::Interpreter& win, std::string_view kind) : win(win) {
  // Checked before any widget exists: buttons of a failed construction would
  // call into an object that is gone.
  if (kind != robotType) throw CrawlerError("Unknown RobotType");
  initGUI();
  canvasSurface = std::make_unique<TkCanvas>(win, canvas);
  robot = std::make_unique<CrawlingRobot>(canvasSurface.get());
  robotEnvironment = std::make_unique<CrawlingRobotEnvironment>(*robot);

  learner = std::make_unique<framework::QLearningAgent<State>>(framework::ReinforcementOptions<State>{
      .actionFn = [environment = robotEnvironment.get()](const State& state) -> const ActionList& {
        return environment->getPossibleActions(state);
      }});
  learner->setEpsilon(epsilon);
  learner->setLearningRate(alpha);
  learner->setDiscount(gamma);

  loop = std::make_unique<LearningLoop>(*robotEnvironment, *learner);
  thread = std::thread([this] { loop->run(); });
}

Application::~Application() {
  if (!loop) return;
  loop->requestStop();
  if (thread.joinable()) thread.join();
}

void Application::initGUI() {
  setupSpeedButtonAndLabel();
  setupEpsilonButtonAndLabel();
  setUpGammaButtonAndLabel();
  setupAlphaButtonAndLabel();
  win.call({"canvas", canvas, "-height", 200, "-width", 1000});
  win.call({"grid", canvas, "-row", 2, "-columnspan", 10});
}

void Application::setupRow(int row, int column, const std::string& minus, const std::string& label,
                           const std::string& plus, const std::string& text, bool padded,
                           void (Application::*action)(double), double less, double more) {
  auto button = [&](const std::string& path, const char* caption, double argument, int at) {
    const std::string command = win.createCallback([this, action, argument](const tk::Args&) { (this->*action)(argument); });
    win.call({"button", path, "-text", caption, "-command", command});
    tk::Words grid{"grid", path, "-row", row, "-column", at};
    if (padded) grid.insert(grid.end(), {"-padx", 10});
    win.call(grid);
  };
  button(minus, "-", less, column);
  win.call({"label", label, "-text", text});
  win.call({"grid", label, "-row", row, "-column", column + 1});
  button(plus, "+", more, column + 2);
}

void Application::setupSpeedButtonAndLabel() {
  setupRow(0, 0, speed_minus, speed_label, speed_plus, printfText(speedText, LearningLoop::startTickTime),
           false, &Application::incrementSpeed, 0.5, 2);
}

void Application::setupEpsilonButtonAndLabel() {
  epsilon = sigmoid(ep);
  setupRow(0, 3, epsilon_minus, epsilon_label, epsilon_plus, printfText(epsilonText, epsilon), false,
           &Application::incrementEpsilon, dec, inc);
}

void Application::setUpGammaButtonAndLabel() {
  gamma = sigmoid(ga);
  setupRow(1, 0, gamma_minus, gamma_label, gamma_plus, printfText(gammaText, gamma), true,
           &Application::incrementGamma, dec, inc);
}

void Application::setupAlphaButtonAndLabel() {
  alpha = sigmoid(al);
  setupRow(1, 3, alpha_minus, alpha_label, alpha_plus, printfText(alphaText, alpha), true,
           &Application::incrementAlpha, dec, inc);
}

void Application::incrementSpeed(double factor) {
  const double tickTime = loop->tickTime * factor;
  loop->tickTime = tickTime;
  win.call({speed_label, "configure", "-text", printfText(speedText, tickTime)});
}

void Application::incrementEpsilon(double amount) {
  moveRate(ep, epsilon, amount, &Learner::setEpsilon, epsilon_label, epsilonText);
}

void Application::incrementGamma(double amount) {
  moveRate(ga, gamma, amount, &Learner::setDiscount, gamma_label, gammaText);
}

void Application::incrementAlpha(double amount) {
  moveRate(al, alpha, amount, &Learner::setLearningRate, alpha_label, alphaText);
}

void Application::moveRate(double& counter, double& rate, double amount, void (Learner::*setRate)(double),
                           const std::string& label, const char* pattern) {
  counter += amount;
  rate = sigmoid(counter);
  (learner.get()->*setRate)(rate);
  win.call({label, "configure", "-text", printfText(pattern, rate)});
}

void Application::update_gui() {
  if (closed_) return;
  robot->draw(loop->stepCount);
  redrawTimer_ = win.after(10, [this] { update_gui(); });
}

void Application::bindCloseButton() {
  win.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", win.createCallback([this](const tk::Args&) { exit(); })});
}

// The event loop sleeps inside Tk; a timer looks for Ctrl-C ten times a second.
void Application::watchForInterrupt() {
  if (interrupted) {
    exit();
    return;
  }
  interruptTimer_ = win.after(100, [this] { watchForInterrupt(); });
}

void Application::start() {
  watchForInterrupt();
  while (!closed_ && win.exists(".")) {
    try {
      win.doOneEvent(true);
    } catch (const std::exception& error) {
      std::cerr << "crawler: " << error.what() << std::endl;
    }
  }
  exit();
}

void Application::exit() {
  if (closed_) return;
  closed_ = true;
  win.cancel(redrawTimer_);
  win.cancel(interruptTimer_);
  loop->requestStop();
  for (int i = 0; i < 5 && !loop->stopped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  try {
    win.call({"destroy", "."});
  } catch (const tk::Error&) {
    // The window may already be gone.
  }
}

std::unique_ptr<Application> openWindow(tk::Interpreter& root) {
  // Tk would show the window at the first idle moment; it stays withdrawn
  // until everything that answers the user is in place.
  root.call({"wm", "withdraw", "."});
  setupRoot(root);
  auto app = std::make_unique<Application>(root);
  app->update_gui();
  app->bindCloseButton();
  root.call({"wm", "deiconify", "."});
  return app;
}

int run() {
  // First of all, so that a Ctrl-C at any moment of the run shuts down with status 0.
  const InterruptHandling interrupt;
  tk::Interpreter root;
  const std::unique_ptr<Application> app = openWindow(root);
  app->start();
  return 0;
}

}  // namespace crawler
