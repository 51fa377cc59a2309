// The "Crawler GUI" window with its worker, in this process, under Xvfb:
// what Tk shows, real clicks on its buttons and its close button.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "agents.hpp"
#include "mdplab/agents/learnerFactory.hpp"
#include "mdplab/crawler_ui/graphicsCrawlerDisplay.hpp"
#include "notDefined.hpp"
#include "widgets.hpp"

using namespace mdplab::crawler;
using namespace mdplab::crawler_ui;
using Clock = std::chrono::steady_clock;

namespace {

struct CrawlerWindow {
  mdplab::tk::Interpreter tk;
  std::unique_ptr<Application> app;
  XServer x;

  // The window as the program opens it (with the program's agent, or
  // another), on the screen.
  explicit CrawlerWindow(const LearnerFactory& makeLearner = qLearner) {
    app = openWindow(tk, makeLearner);
    tk.update();
  }

  std::string text(const std::string& path) { return tk.call({path, "cget", "-text"}); }

  // Runs the event loop until the condition holds (at most 10 s).
  template <class Predicate>
  bool waitFor(Predicate done) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (Clock::now() > end) return false;
      tk.runFor(5);
    }
    return true;
  }

  // The top-level window as the X server and a window manager see it.
  Window frame() { return topLevelOf(x, std::stoul(tk.call({"winfo", "id", "."}), nullptr, 0)); }

  // A real click on the widget's middle; this window is raised first if
  // another one covers the widget there.
  void click(const std::string& path) {
    tk.update();
    const auto widget = boxOf(x, std::stoul(tk.call({"winfo", "id", path}), nullptr, 0));
    ASSERT_TRUE(widget) << path;
    clickOn(x, frame(), *widget);
  }
  // A real key press with this window focused.
  void press(const std::string& key) {
    tk.update();
    const std::string arguments = "windowfocus --sync " + std::to_string(frame()) + " key " + key;
    ASSERT_EQ(std::system(("timeout 10 xdotool " + arguments + " >/dev/null 2>&1").c_str()), 0) << arguments;
  }
  // Clicks and waits until the label shows the new text.
  void clickUntil(const std::string& button, const std::string& label, const std::string& expected) {
    click(button);
    EXPECT_TRUE(waitFor([&] { return text(label) == expected; })) << text(label) << " instead of " << expected;
  }

  // The canvas items of a type, in stacking order.
  std::vector<std::string> itemsOfType(const std::string& type) {
    std::vector<std::string> found;
    for (const auto& id : tk.callList({app->canvas, "find", "all"}))
      if (tk.call({app->canvas, "type", id}) == type) found.push_back(id);
    return found;
  }

  // The program's event loop (start) until it ends the program; the status
  // it ends with.
  std::optional<int> startToTheEnd() {
    try {
      app->start();
    } catch (const mdplab::core::ProgramEnd& end) {
      return end.status;
    }
    return std::nullopt;
  }

  void stopWorker() {
    app->worker().requestStop();
    ASSERT_TRUE(waitFor([&] { return app->worker().status() == WorkerStatus::Stopped; }));
  }
};

}  // namespace

TEST(CrawlerWindow, TitleLayoutAndStartingLabels) {
  CrawlerWindow w;
  EXPECT_EQ(w.tk.call({"wm", "title", "."}), "Crawler GUI");
  EXPECT_EQ(w.tk.call({"wm", "resizable", "."}), "0 0");
  const Application& a = *w.app;
  struct Cell {
    std::string path;
    int row, column;
    std::string text;
    int padx;
  };
  const Cell cells[] = {
      {a.speed_minus, 0, 0, "-", 0},   {a.speed_label, 0, 1, "Step Delay: 0.10000", 0},
      {a.speed_plus, 0, 2, "+", 0},    {a.epsilon_minus, 0, 3, "-", 0},
      {a.epsilon_label, 0, 4, "Epsilon: 0.500", 0}, {a.epsilon_plus, 0, 5, "+", 0},
      {a.gamma_minus, 1, 0, "-", 10},  {a.gamma_label, 1, 1, "Discount: 0.800", 0},
      {a.gamma_plus, 1, 2, "+", 10},   {a.alpha_minus, 1, 3, "-", 10},
      {a.alpha_label, 1, 4, "Learning Rate: 0.800", 0}, {a.alpha_plus, 1, 5, "+", 10},
  };
  for (const Cell& cell : cells) {
    SCOPED_TRACE(cell.path);
    EXPECT_EQ(w.tk.call({"winfo", "class", cell.path}), cell.text.size() == 1 ? "Button" : "Label");
    EXPECT_EQ(w.text(cell.path), cell.text);
    EXPECT_EQ(w.tk.call({"dict", "get", w.tk.call({"grid", "info", cell.path}), "-row"}), std::to_string(cell.row));
    EXPECT_EQ(w.tk.call({"dict", "get", w.tk.call({"grid", "info", cell.path}), "-column"}),
              std::to_string(cell.column));
    EXPECT_EQ(w.tk.call({"dict", "get", w.tk.call({"grid", "info", cell.path}), "-padx"}), std::to_string(cell.padx));
  }
  // Nothing else above or beside the canvas: two rows of six, then the canvas.
  EXPECT_EQ(w.tk.callList({"grid", "slaves", "."}).size(), std::size(cells) + 1);
  EXPECT_EQ(w.tk.call({"grid", "size", "."}), "10 3");  // the canvas spans 10 columns
  const std::string canvasGrid = w.tk.call({"grid", "info", a.canvas});
  EXPECT_EQ(w.tk.call({"dict", "get", canvasGrid, "-row"}), "2");
  EXPECT_EQ(w.tk.call({"dict", "get", canvasGrid, "-columnspan"}), "10");
  EXPECT_EQ(w.tk.call({a.canvas, "cget", "-width"}), "1000");
  EXPECT_EQ(w.tk.call({a.canvas, "cget", "-height"}), "200");

  EXPECT_EQ(a.learner().epsilon, 0.5);
  EXPECT_EQ(a.learner().discount, 0.8);
  EXPECT_EQ(a.learner().alpha, 0.8);
  EXPECT_EQ(a.loop().tickTime, 0.1);
}

TEST(CrawlerWindow, TheRobotIsDrawnOnTheCanvasAndTheReadoutsFollowTheFirstStep) {
  CrawlerWindow w;
  const Application& a = *w.app;
  // The scene is the canvas's requested size.
  EXPECT_EQ(a.robot().totWidth, w.tk.callInt({"winfo", "reqwidth", a.canvas}));
  EXPECT_EQ(a.robot().groundY, w.tk.callInt({"winfo", "reqheight", a.canvas}) - 40);
  // Before the first step: the ground and the robot only.
  const std::vector<std::string> all = w.tk.callList({a.canvas, "find", "all"});
  if (a.loop().stepCount == 0) {
    EXPECT_EQ(all.size(), 4u);
    EXPECT_TRUE(w.itemsOfType("text").empty());
  }
  ASSERT_GE(all.size(), 4u);
  const char* types[] = {"rectangle", "polygon", "line", "line"};
  const char* fills[] = {"blue", "green", "orange", "red"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(w.tk.call({a.canvas, "type", all[i]}), types[i]);
    EXPECT_EQ(w.tk.call({a.canvas, "itemcget", all[i], "-fill"}), fills[i]);
  }
  EXPECT_EQ(w.tk.call({a.canvas, "itemcget", all[2], "-width"}), "5.0");
  EXPECT_EQ(w.tk.call({a.canvas, "itemcget", all[3], "-width"}), "3.0");

  // Steps happen, and the next redraw writes the four read-outs.
  ASSERT_TRUE(w.waitFor([&] { return w.itemsOfType("text").size() == 4; }));
  EXPECT_GE(a.loop().stepCount, 1);
  w.stopWorker();
  w.tk.runFor(50);  // redraws of the final pose
  const std::vector<std::string> texts = w.itemsOfType("text");
  ASSERT_EQ(texts.size(), 4u);
  const char* starts[] = {"100-step Avg Velocity: ", "Velocity: ", "Position: ", "Step: "};
  const double xs[] = {650, 450, 250, 50};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(w.tk.call({a.canvas, "itemcget", texts[i], "-text"}).starts_with(starts[i]));
    EXPECT_EQ(w.tk.callList({a.canvas, "coords", texts[i]}),
              (std::vector<std::string>{std::to_string(static_cast<int>(xs[i])) + ".0", "190.0"}));
  }
  EXPECT_EQ(w.tk.call({a.canvas, "itemcget", texts[3], "-text"}), stepText(a.loop().stepCount));
  EXPECT_EQ(w.tk.call({a.canvas, "itemcget", texts[2], "-text"}), positionText(a.robot().getRobotPosition().first));

  // The body's rear bottom corner is drawn where the model puts it.
  const auto body = w.tk.callList({a.canvas, "coords", all[1]});
  ASSERT_EQ(body.size(), 8u);
  EXPECT_NEAR(std::stod(body[0]), wrapAround(a.robot().getRobotPosition().first, a.robot().totWidth), 1e-6);
  EXPECT_NEAR(std::stod(body[1]), a.robot().groundY, 1e-6);
}

TEST(CrawlerWindow, TheWindowLearnsWithTheLearnerNamedAndItsRates) {
  EXPECT_THROW(learnerNamed("clever"), std::invalid_argument);
  for (const char* name : {"q", "sarsa", "doubleq", "dynaq"}) {
    SCOPED_TRACE(name);
    CrawlerWindow w(learnerNamed(name));
    const Application& a = *w.app;
    const bool isSarsa = dynamic_cast<const mdplab::agents::SarsaAgent<State>*>(&a.learner()) != nullptr;
    const bool isDyna = dynamic_cast<const mdplab::agents::DynaQAgent<State>*>(&a.learner()) != nullptr;
    EXPECT_EQ(isSarsa, std::string(name) == "sarsa");
    EXPECT_EQ(isDyna, std::string(name) == "dynaq");
    EXPECT_DOUBLE_EQ(a.learner().epsilon, sigmoid(a.ep()));  // the window's rates, whichever learner
    EXPECT_DOUBLE_EQ(a.learner().alpha, sigmoid(a.al()));
    ASSERT_TRUE(w.waitFor([&] { return a.loop().stepCount >= 5; }));
    w.stopWorker();
  }
}

// Each press of the learner key stops the worker between two steps and
// starts the next learner, which learns on with the window's rates and delay;
// after the last learner comes the first again. The line below the canvas
// names it; the rows of controls stay the same.
TEST(CrawlerWindow, TheLearnerKeySwitchesTheLearnerAndLearningGoesOn) {
  CrawlerWindow w;
  Application& a = *w.app;
  EXPECT_EQ(a.learnerName(), "q");
  EXPECT_EQ(w.tk.call({"winfo", "exists", a.status_label}), "0");
  w.clickUntil(a.speed_minus, a.speed_label, "Step Delay: 0.05000");
  w.clickUntil(a.gamma_plus, a.gamma_label, "Discount: 0.850");
  ASSERT_TRUE(w.waitFor([&] { return a.loop().stepCount >= 3; }));

  std::vector<std::string> order;
  for (const auto& [name, kind] : mdplab::agents::kLearnerNames) order.emplace_back(name);
  order.push_back(order.front());
  for (std::size_t i = 1; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    w.press(a.learner_key);
    EXPECT_TRUE(w.waitFor([&] { return w.tk.call({"winfo", "exists", a.status_label}) == "1" &&
                                       w.text(a.status_label) == "Learner: " + order[i]; }));
    EXPECT_EQ(a.learnerName(), order[i]);
    const bool isDyna = dynamic_cast<const mdplab::agents::DynaQAgent<State>*>(&a.learner()) != nullptr;
    EXPECT_EQ(isDyna, order[i] == "dynaq");
    EXPECT_DOUBLE_EQ(a.learner().epsilon, sigmoid(a.ep()));
    EXPECT_DOUBLE_EQ(a.learner().alpha, sigmoid(a.al()));
    EXPECT_DOUBLE_EQ(a.learner().discount, sigmoid(a.ga()));
    EXPECT_EQ(a.loop().tickTime, 0.05);
    // The new worker steps the new learner.
    ASSERT_TRUE(w.waitFor([&] { return a.loop().stepCount >= 3; }));
    EXPECT_EQ(a.worker().status(), WorkerStatus::Running);
  }
  EXPECT_EQ(w.tk.call({"grid", "size", "."}), "10 4");  // the line below the canvas, the rows above as they were
  EXPECT_EQ(w.tk.call({"dict", "get", w.tk.call({"grid", "info", a.status_label}), "-row"}), "3");
  w.stopWorker();
}

TEST(CrawlerWindow, RateButtonsMoveTheCountersAndTheAgentsRates) {
  CrawlerWindow w;
  Application& a = *w.app;
  w.clickUntil(a.gamma_plus, a.gamma_label, "Discount: 0.850");
  EXPECT_EQ(a.ga(), 2.5);
  EXPECT_EQ(a.learner().discount, 1 / (1 + std::pow(2.0, -2.5)));

  w.clickUntil(a.epsilon_plus, a.epsilon_label, "Epsilon: 0.586");
  w.clickUntil(a.epsilon_minus, a.epsilon_label, "Epsilon: 0.500");
  EXPECT_EQ(a.learner().epsilon, 0.5);

  w.clickUntil(a.alpha_minus, a.alpha_label, "Learning Rate: 0.739");
  EXPECT_EQ(a.learner().alpha, sigmoid(1.5));

  w.clickUntil(a.speed_plus, a.speed_label, "Step Delay: 0.20000");
  EXPECT_EQ(a.loop().tickTime, 0.2);
}

TEST(CrawlerWindow, FiveHalvingsOfTheDelayGiveThreeStepsPerCycle) {
  CrawlerWindow w;
  Application& a = *w.app;
  const char* labels[] = {"Step Delay: 0.05000", "Step Delay: 0.02500", "Step Delay: 0.01250",
                          "Step Delay: 0.00625", "Step Delay: 0.00313"};
  for (const char* label : labels) w.clickUntil(a.speed_minus, a.speed_label, label);
  EXPECT_EQ(a.loop().tickTime, 0.1 / 32);
  w.tk.runFor(50);
  const long long cycles = a.loop().cycles, steps = a.loop().stepCount;
  ASSERT_TRUE(w.waitFor([&] { return a.loop().cycles >= cycles + 20; }));
  w.stopWorker();
  const long long moreCycles = a.loop().cycles - cycles, moreSteps = a.loop().stepCount - steps;
  EXPECT_NEAR(static_cast<double>(moreSteps), 3.0 * static_cast<double>(moreCycles), 3.0);
}

// Many clicks on either side: the delay stops at its bounds, its label keeps
// its width and no button moves from under the pointer.
TEST(CrawlerWindow, ManyDelayClicksMoveNoButton) {
  CrawlerWindow w;
  Application& a = *w.app;
  w.tk.update();
  const auto place = [&] {
    std::vector<long long> xs;
    for (const char* path : {a.speed_plus, a.epsilon_minus, a.epsilon_plus, a.speed_label})
      xs.push_back(w.tk.callInt({"winfo", "x", path}));
    xs.push_back(w.tk.callInt({"winfo", "width", a.speed_label}));
    return xs;
  };
  const auto before = place();
  for (int i = 0; i < 40; ++i) w.tk.call({a.speed_plus, "invoke"});
  w.tk.update();
  EXPECT_EQ(w.text(a.speed_label), "Step Delay: 6.40000");
  EXPECT_EQ(place(), before);
  for (int i = 0; i < 1400; ++i) w.tk.call({a.speed_minus, "invoke"});
  w.tk.update();
  EXPECT_EQ(w.text(a.speed_label), "Step Delay: 0.00001");
  EXPECT_GT(a.loop().tickTime, 0.0);
  EXPECT_EQ(place(), before);
}

TEST(CrawlerWindow, TheCloseButtonEndsPromptlyEvenDuringALongDelay) {
  CrawlerWindow w;
  Application& a = *w.app;
  w.clickUntil(a.speed_plus, a.speed_label, "Step Delay: 0.20000");
  w.clickUntil(a.speed_plus, a.speed_label, "Step Delay: 0.40000");
  w.clickUntil(a.speed_plus, a.speed_label, "Step Delay: 0.80000");
  // The first step at the new delay starts a sleep of 0.8 s.
  const long long steps = a.loop().stepCount;
  ASSERT_TRUE(w.waitFor([&] { return a.loop().stepCount > steps; }));
  w.tk.runFor(100);

  // Should the close message be lost, the event loop still ends, and the time taken says so.
  bool lost = false;
  const mdplab::tk::TimerId watchdog = w.tk.after(5000, [&] {
    lost = true;
    a.exit();
  });
  const auto pressed = Clock::now();
  w.x.pressCloseButton(w.frame());
  // The event loop, until the close button has shut the program down.
  const std::optional<int> status = w.startToTheEnd();
  const double seconds = std::chrono::duration<double>(Clock::now() - pressed).count();
  w.tk.cancel(watchdog);
  EXPECT_FALSE(lost) << "the close button did not end the event loop";
  EXPECT_EQ(status, 0);
  EXPECT_LT(seconds, 0.5);
  EXPECT_TRUE(a.closed());
  EXPECT_FALSE(w.tk.exists("."));
  EXPECT_EQ(a.worker().status(), WorkerStatus::Stopped);
  w.app.reset();  // joins the worker
}

// An operation that the agent leaves unimplemented, reached on the worker,
// stops learning only: the process goes on, the window says why learning
// stopped and still closes with status 0.
TEST(CrawlerWindow, AnOperationNotImplementedStopsLearningAndTheWindowSaysSo) {
  testing::internal::CaptureStdout();
  CrawlerWindow w(noLearningRule);
  Application& a = *w.app;
  const bool ended = w.waitFor([&] { return a.worker().status() != WorkerStatus::Running; });
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ended);
  EXPECT_EQ(a.worker().status(), WorkerStatus::Failed);
  const std::string failure = a.worker().failure();
  EXPECT_THAT(failure, testing::MatchesRegex(notImplementedPattern("update", "learningAgents.hpp")));
  EXPECT_EQ(printed, failure + "\n");

  ASSERT_TRUE(w.waitFor([&] { return w.tk.exists(Application::status_label); }));
  w.tk.update();
  EXPECT_EQ(w.text(Application::status_label), "Learning stopped: " + failure);
  EXPECT_EQ(w.tk.call({"winfo", "ismapped", Application::status_label}), "1");
  const std::string grid = w.tk.call({"grid", "info", Application::status_label});
  EXPECT_EQ(w.tk.call({"dict", "get", grid, "-row"}), "3");
  EXPECT_EQ(a.loop().stepCount, 1);

  w.x.pressCloseButton(w.frame());
  EXPECT_EQ(w.startToTheEnd(), 0);
  EXPECT_FALSE(w.tk.exists("."));
}

TEST(CrawlerWindow, OnlyTheCrawlerIsARobotKind) {
  mdplab::tk::Interpreter tk;
  setupRoot(tk);
  try {
    Application app(tk, "pendulum");
    ADD_FAILURE() << "no error";
  } catch (const CrawlerError& error) {
    EXPECT_STREQ(error.what(), "Unknown RobotType");
  }
  EXPECT_TRUE(tk.callList({"winfo", "children", "."}).empty());  // no buttons left behind
}

TEST(Sigmoid, CountersGiveTheDocumentedRates) {
  EXPECT_EQ(sigmoid(0), 0.5);
  EXPECT_EQ(sigmoid(2), 0.8);
  EXPECT_NEAR(sigmoid(2.5), 0.85, 0.001);
  EXPECT_NEAR(sigmoid(-2), 0.2, 1e-15);
}

TEST(CrawlerWindow, LongStepCountsStayInsideTheCanvas) {
  CrawlerWindow w;
  const Application& a = *w.app;
  ASSERT_TRUE(w.waitFor([&] { return w.itemsOfType("text").size() == 4; }));
  w.stopWorker();
  // The count of a long run, as the stopped worker would have left it.
  auto& steps = const_cast<LearningLoop&>(a.loop()).stepCount;
  for (const long long count : {999999LL, 1234567LL, 98765432109LL}) {
    SCOPED_TRACE(count);
    steps = count;
    ASSERT_TRUE(w.waitFor([&] {
      for (const auto& id : w.itemsOfType("text"))
        if (w.tk.call({a.canvas, "itemcget", id, "-text"}) == stepText(count)) return true;
      return false;
    }));
    for (const auto& id : w.itemsOfType("text")) {
      const auto box = w.tk.callList({a.canvas, "bbox", id});
      ASSERT_EQ(box.size(), 4u);
      EXPECT_GE(std::stod(box[0]), 0) << w.tk.call({a.canvas, "itemcget", id, "-text"});
    }
  }
}
