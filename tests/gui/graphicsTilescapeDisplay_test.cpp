// The graphical display under Xvfb: every view is read back item by item
// from the canvas, and a few pixels from a screenshot.
#include "mdplab/gridworld_ui/graphicsTilescapeDisplay.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

#include "canvas.hpp"
#include "mdplab/gridworld/display.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/randomAgent.hpp"
#include "x11.hpp"

using namespace mdplab::gridworld;
using namespace mdplab::gridworld_ui;
using mdplab::core::ProgramEnd;
namespace g = mdplab::gridworld_ui::graphicsUtils;
namespace d = mdplab::gridworld_ui::graphicsTilescapeDisplay;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// An agent answering from tables; what is not in them is 0 or no action.
class TableAgent final : public ValueAgent {
 public:
  // The test's lookup tables. Any state or pair missing from them yields 0 or no action.
  std::map<State, double> values;
  std::map<State, MaybeAction> policy;
  std::map<std::pair<State, Action>, double> qValues;
  // Only getValue checks this flag, so only value views fail when it is set.
  bool fail = false;

  double getValue(const State& state) override {
    if (fail) throw std::runtime_error("agent failure");
    const auto found = values.find(state);
    return found == values.end() ? 0.0 : found->second;
  }
  MaybeAction getPolicy(const State& state) override {
    const auto found = policy.find(state);
    return found == policy.end() ? std::nullopt : found->second;
  }
  double getQValue(const State& state, const Action& action) override {
    const auto found = qValues.find({state, action});
    return found == qValues.end() ? 0.0 : found->second;
  }
  MaybeAction getAction(const State&) override { return std::nullopt; }
};

// Rows are listed top first, so the last row is y = 0. In {{" ", 10}, {"S", "#"}}, the exit is
// State::cell(1, 1) and the wall is State::cell(1, 0).
std::shared_ptr<const Tilescape> grid(const std::vector<std::vector<Cell>>& rows) {
  return std::make_shared<const Tilescape>(rows);
}

long long winfo(const char* what) { return g::rootWindow().callInt({"winfo", what, "."}); }

// The colour of one pixel of the display's window, once Tk has drawn.
std::string screenshotPixel(int x, int y) {
  // update flushes pending Tk drawing to the X server before the screenshot is read. A missing
  // window returns the text "no window", which makes the comparison fail readably.
  g::rootWindow().update();
  XServer server;
  const auto window = server.findWindow("Tilescape Display");
  return window ? windowPixel(*window, x, y) : "no window";
}

TEST(TilescapeWindow, SizeAndTitle) {
  struct Case {
    std::shared_ptr<Tilescape> layout;
    double size;
    long long width, height;
  };
  // The cases follow a pattern: width is (columns + 0.5) × size and height is (rows + 1) × size.
  // For the Book grid at 120, that gives 4.5 × 120 = 540 by 4 × 120 = 480.
  for (const Case& c : {Case{getBookGrid(), 150, 675, 600}, Case{getBridgeGrid(), 150, 1125, 600},
                        Case{getBookGrid(), 120, 540, 480}, Case{getDiscountGrid(), 150, 825, 900}}) {
    GraphicsTilescapeDisplay display(c.layout, c.size);
    display.start();
    EXPECT_EQ(g::rootWindow().call({"wm", "title", "."}), "Tilescape Display");
    EXPECT_EQ(winfo("width"), c.width);
    EXPECT_EQ(winfo("height"), c.height);
  }
}

TEST(TilescapeWindow, ToScreen) {
  // The Book grid has 3 rows and G = 150. A cell centre is 0.75 G + x·G across and 0.75 G + (2 −
  // y)·G down, so (0, 0) gives 112.5 and 412.5.
  const d::Geometry geometry(getBookGrid()->grid(), 150);
  EXPECT_EQ(d::to_screen(geometry, {0, 0}), (g::Point{112.5, 412.5}));
  EXPECT_EQ(d::to_screen(geometry, {3, 2}), (g::Point{562.5, 112.5}));
  // The caption's anchor: centred, 0.45 G above the bottom edge.
  EXPECT_EQ(d::to_screen(geometry, {1.5, -0.8}), (g::Point{337.5, 600 - 0.45 * 150}));
}

TEST(TilescapeWindow, ColorScale) {
  struct Case {
    double val, min, max;
    const char* expected;
  };
  // Positive values are scaled against max and negative values against min, with 0xa5 at the
  // extremes. For 2 in −4..4, 0.5 × 165 = 82.5 truncates to 0x52. A value below 0 with min 0, or
  // above 0 with max 0, stays black.
  for (const Case& c :
       {Case{-4, -4, 4, "#a50000"}, Case{4, -4, 4, "#00a500"}, Case{2, -4, 4, "#005200"}, Case{0, -4, 4, "#000000"},
        Case{-2, -4, 4, "#520000"}, Case{-1, 0, 5, "#000000"}, Case{1, -5, 0, "#000000"}})
    EXPECT_EQ(d::getColor(c.val, c.min, c.max), c.expected) << c.val << " in " << c.min << ".." << c.max;
}

// A 2 x 2 grid at cell size 100: centres (75, 75), (175, 75) on the top row.
TEST(TilescapeWindow, ValueViewItemByItem) {
  const auto mdp = grid({{" ", 10}, {"S", "#"}});
  GraphicsTilescapeDisplay display(mdp, 100, 1000);
  display.start();
  // A 2 × 2 grid at size 100: width is 2.5 × 100 and height is 3 × 100.
  EXPECT_EQ(winfo("width"), 250);
  EXPECT_EQ(winfo("height"), 300);
  TableAgent agent;
  // The wall at (1, 0) is absent from the table. With min −4 and max 4, the colours below are full
  // red, half green and full green.
  agent.values = {{State::cell(0, 0), -4}, {State::cell(0, 1), 2}, {State::cell(1, 1), 4}};
  agent.policy = {{State::cell(0, 0), "north"}, {State::cell(0, 1), "east"}, {State::cell(1, 1), "north"}};
  display.displayValues(agent, State::cell(0, 1), "CURRENT VALUES");
  // Cells are drawn column by column from y = 0 upward, and the caption comes last. Each cell is a
  // filled square followed by an unfilled width-3 outline, and an exit gets an extra inner width-2
  // frame.
  EXPECT_THAT(canvas::items(),
              ElementsAreArray({
                  // (0, 0): the most negative value, arrowhead north, no dot
                  "polygon 25 125 25 225 125 225 125 125 fill=#a50000 outline=#a50000 width=1",
                  "polygon 25 125 25 225 125 225 125 125 fill= outline=#ffffff width=3",
                  "polygon 75 130 80 135 70 135 fill=#ffffff outline=#ffffff width=1",
                  "text 75 175 text=-4.00 fill=#ffffff font=Courier -30 bold anchor=center",
                  // (0, 1): half the maximum, arrowhead east, the current state's dot under the text
                  "polygon 25 25 25 125 125 125 125 25 fill=#005200 outline=#005200 width=1",
                  "polygon 25 25 25 125 125 125 125 25 fill= outline=#ffffff width=3",
                  "polygon 120 75 115 80 115 70 fill=#ffffff outline=#ffffff width=1",
                  "arc 64 64 85 85 fill=#0000ff outline=#0000ff start=0 extent=359 width=2",
                  "text 75 75 text=2.00 fill=#ffffff font=Courier -30 bold anchor=center",
                  // (1, 0): a wall
                  "polygon 125 125 125 225 225 225 225 125 fill=#7f7f7f outline=#7f7f7f width=1",
                  "polygon 125 125 125 225 225 225 225 125 fill= outline=#ffffff width=3",
                  // (1, 1): the exit, the most positive value; its only action is "exit", so no arrowhead
                  "polygon 125 25 125 125 225 125 225 25 fill=#00a500 outline=#00a500 width=1",
                  "polygon 125 25 125 125 225 125 225 25 fill= outline=#ffffff width=3",
                  "polygon 135 35 135 115 215 115 215 35 fill= outline=#ffffff width=2",
                  "text 175 75 text=4.00 fill=#ffffff font=Courier -30 bold anchor=center",
                  "text 125 255 text=CURRENT VALUES fill=#ffffff font=Courier -32 bold anchor=center",
              }));
  // (130, 30) lies inside the exit square, between its outline at 125 and its inner frame at 135.
  EXPECT_EQ(screenshotPixel(130, 30), "#00a500");
  EXPECT_EQ(screenshotPixel(30, 200), "#a50000");
  EXPECT_EQ(screenshotPixel(75, 75), "#0000ff");  // the dot shows around the text
  EXPECT_EQ(screenshotPixel(200, 200), "#7f7f7f");
}

TEST(TilescapeWindow, QValueViewItemByItem) {
  // One row, start then an exit, so the caption sits at 75 + 0.8 × 100 = 155.
  const auto mdp = grid({{"S", 1}});
  GraphicsTilescapeDisplay display(mdp, 100, 1000);
  display.start();
  TableAgent agent;
  const State start = State::cell(0, 0);
  // Across this table the maximum is 3 and the minimum is −2. North's 1 scales to 165 / 3 = 55 =
  // 0x37, east's 0.5 to 27.5, truncated to 0x1b, and west's −2 to full red.
  agent.qValues = {{{start, "north"}, 1},
                   {{start, "west"}, -2},
                   {{start, "south"}, 1},
                   {{start, "east"}, 0.5},
                   {{State::cell(1, 0), "exit"}, 3}};
  display.displayQValues(agent, start, "Q-VALUES AFTER 5 EPISODES");
  EXPECT_THAT(canvas::items(),
              ElementsAreArray({
                  "polygon 75 75 25 25 125 25 fill=#003700 outline=#003700 width=1",    // north
                  "polygon 75 75 25 25 25 125 fill=#a50000 outline=#a50000 width=1",    // west
                  "polygon 75 75 25 125 125 125 fill=#003700 outline=#003700 width=1",  // south
                  "polygon 75 75 125 25 125 125 fill=#001b00 outline=#001b00 width=1",  // east
                  "polygon 25 25 25 125 125 125 125 25 fill= outline=#ffffff width=3",
                  "line 125 25 25 125 fill=#ffffff width=2",
                  "line 25 25 125 125 fill=#ffffff width=2",
                  "arc 64 64 85 85 fill=#0000ff outline=#0000ff start=0 extent=359 width=2",
                  // the two best (tied) are white, the others grey
                  "text 75 30 text=1.00 fill=#ffffff font=Courier -20 bold anchor=n",
                  "text 30 75 text=-2.00 fill=#b2b2b2 font=Courier -20 bold anchor=w",
                  "text 75 120 text=1.00 fill=#ffffff font=Courier -20 bold anchor=s",
                  "text 120 75 text=0.50 fill=#b2b2b2 font=Courier -20 bold anchor=e",
                  // the exit cell is an ordinary square with its frame
                  "polygon 125 25 125 125 225 125 225 25 fill=#00a500 outline=#00a500 width=1",
                  "polygon 125 25 125 125 225 125 225 25 fill= outline=#ffffff width=3",
                  "polygon 135 35 135 115 215 115 215 35 fill= outline=#ffffff width=2",
                  "text 175 75 text=3.00 fill=#ffffff font=Courier -30 bold anchor=center",
                  "text 125 155 text=Q-VALUES AFTER 5 EPISODES fill=#ffffff font=Courier -32 bold anchor=center",
              }));
  // Inside the west triangle, below its text: the pixel must lie outside the
  // box Tk reports for every text, whichever font "Courier" resolves to.
  for (const auto& id : g::rootWindow().callList({g::canvasPath, "find", "withtag", "all"})) {
    if (g::rootWindow().call({g::canvasPath, "type", id}) != "text") continue;
    const auto box = g::rootWindow().callList({g::canvasPath, "bbox", id});
    ASSERT_EQ(box.size(), 4u);
    const bool covers = std::stoi(box[0]) <= 30 && 30 < std::stoi(box[2]) && std::stoi(box[1]) <= 105 &&
                        105 < std::stoi(box[3]);
    EXPECT_FALSE(covers) << "text item " << id << " covers the sampled pixel";
  }
  EXPECT_EQ(screenshotPixel(30, 105), "#a50000");
  EXPECT_EQ(screenshotPixel(220, 50), "#00a500");  // between the exit's outline and frame
}

// An empty table makes every Q-value 0, so all actions tie for best and every text must be white.
TEST(TilescapeWindow, EqualQValuesAreAllWhite) {
  const auto mdp = getBookGrid();
  GraphicsTilescapeDisplay display(mdp, 150, 1000);
  display.start();
  TableAgent agent;
  // With only the agent given, the caption defaults to one beginning "Agent Q-Values ".
  display.displayQValues(agent);
  const auto texts = canvas::itemsOfType("text");
  ASSERT_EQ(texts.size(), 9u * 4 + 2 + 1);  // nine movement cells, two exits, the caption
  for (const auto& text : texts) EXPECT_THAT(text, testing::HasSubstr("fill=#ffffff")) << text;
  EXPECT_THAT(texts.back(), testing::HasSubstr("text=Agent Q-Values "));
}

TEST(TilescapeWindow, LayoutView) {
  // The exit's reward of −5 is printed with font size −24, smaller than the −30 used by value
  // views. Every cell is black, and the message passed in is not shown, leaving the caption empty.
  const auto mdp = grid({{" ", -5}, {"S", "#"}});
  GraphicsTilescapeDisplay display(mdp, 100, 1000);
  display.start();
  display.displayNullValues(State::cell(1, 1), "a message that is not shown");
  EXPECT_THAT(canvas::items(),
              ElementsAreArray({
                  "polygon 25 125 25 225 125 225 125 125 fill=#000000 outline=#000000 width=1",
                  "polygon 25 125 25 225 125 225 125 125 fill= outline=#ffffff width=3",
                  "polygon 25 25 25 125 125 125 125 25 fill=#000000 outline=#000000 width=1",
                  "polygon 25 25 25 125 125 125 125 25 fill= outline=#ffffff width=3",
                  "polygon 125 125 125 225 225 225 225 125 fill=#7f7f7f outline=#7f7f7f width=1",
                  "polygon 125 125 125 225 225 225 225 125 fill= outline=#ffffff width=3",
                  "polygon 125 25 125 125 225 125 225 25 fill=#000000 outline=#000000 width=1",
                  "polygon 125 25 125 125 225 125 225 25 fill= outline=#ffffff width=3",
                  "polygon 135 35 135 115 215 115 215 35 fill= outline=#ffffff width=2",
                  "text 175 75 text=-5 fill=#ffffff font=Courier -24 bold anchor=center",
                  "arc 164 64 185 85 fill=#0000ff outline=#0000ff start=0 extent=359 width=2",  // over the text
                  "text 125 255 text= fill=#ffffff font=Courier -32 bold anchor=center",
              }));
}

TEST(TilescapeWindow, NoDotOnWallsOrForTheTerminalState) {
  const auto mdp = grid({{" ", -5}, {"S", "#"}});
  GraphicsTilescapeDisplay display(mdp, 100, 1000);
  display.start();
  TableAgent agent;
  // Neither the wall nor TERMINAL_STATE may get the current-state dot in any of the three views.
  for (const State& current : {State::cell(1, 0), TERMINAL_STATE}) {
    display.displayNullValues(current);
    EXPECT_TRUE(canvas::itemsOfType("arc").empty());
    display.displayValues(agent, current);
    EXPECT_TRUE(canvas::itemsOfType("arc").empty());
    display.displayQValues(agent, current);
    EXPECT_TRUE(canvas::itemsOfType("arc").empty());
  }
  // A normal cell gets exactly one arc, which shows the check above can find one when it is there.
  display.displayValues(agent, State::cell(0, 0));
  EXPECT_EQ(canvas::itemsOfType("arc").size(), 1u);
}

// The random agent's values are all 0 and its policy "random" is no move.
TEST(TilescapeWindow, RandomAgentValues) {
  const auto mdp = getBookGrid();
  GraphicsTilescapeDisplay display(mdp, 150, 1000);
  display.start();
  RandomAgent agent(mdp);
  display.displayValues(agent, mdp->getStartState(), "CURRENT VALUES");
  int frames = 0, fills = 0;
  for (const std::string& polygon : canvas::itemsOfType("polygon")) {
    const auto words = std::count(polygon.begin(), polygon.end(), ' ');
    // A square's line has 12 words: the type, 8 coordinates and 3 options. A triangular arrowhead
    // has only 6 coordinates, so 11 spaces means no arrowhead was drawn.
    EXPECT_EQ(words, 11) << "not a square: " << polygon;  // 8 coordinates and 3 options: no arrowheads
    if (polygon.find("width=2") != std::string::npos) ++frames;
    if (polygon.find("width=1") != std::string::npos) {
      ++fills;
      const bool wall = polygon.find("fill=#7f7f7f") != std::string::npos;
      EXPECT_TRUE(wall || polygon.find("fill=#000000") != std::string::npos) << polygon;
    }
  }
  // The two exits have inner frames. All 12 Book grid cells, wall included, have fills that must
  // be grey or black, since every value is 0.
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(fills, 12);
  const auto texts = canvas::itemsOfType("text");
  // There are 11 non-wall cells plus the caption. The wall gets no text.
  ASSERT_EQ(texts.size(), 12u);
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) EXPECT_THAT(texts[i], testing::HasSubstr("text=0.00 "));
  // The caption sits at to_screen's (1.5, −0.8) for G = 150, as in ToScreen.
  EXPECT_EQ(texts.back(), "text 337.5 532.5 text=CURRENT VALUES fill=#ffffff font=Courier -32 bold anchor=center");
}

TEST(TilescapeWindow, NoRedWithoutNegativeValuesNoGreenWithoutPositive) {
  const auto mdp = getBookGrid();
  GraphicsTilescapeDisplay display(mdp, 100, 1000);
  display.start();
  TableAgent agent;
  for (const double sign : {1.0, -1.0}) {
    agent.values.clear();
    // Values are sign × (x + y). With sign 1 nothing is negative, so the red byte must be 00. With
    // sign −1 nothing is positive, so the green byte must be 00.
    for (const State& state : mdp->getStates()) agent.values[state] = sign * (state.x + state.y);
    display.displayValues(agent);
    for (const std::string& polygon : canvas::itemsOfType("polygon")) {
      // Outline polygons have "fill= " with no "#", so they are skipped. substr(at + 5, 7) takes
      // the "#rrggbb" after "fill=".
      const auto at = polygon.find("fill=#");
      if (at == std::string::npos) continue;
      const std::string color = polygon.substr(at + 5, 7);
      // Walls are skipped because their grey has both red and green.
      if (color == d::OBSTACLE_COLOR) continue;
      if (sign > 0)
        EXPECT_EQ(color.substr(1, 2), "00") << polygon;
      else
        EXPECT_EQ(color.substr(3, 2), "00") << polygon;
    }
  }
}

TEST(TilescapeWindow, AgentErrorsLeaveThePreviousView) {
  const auto mdp = getBookGrid();
  GraphicsTilescapeDisplay display(mdp, 100, 1000);
  display.start();
  TableAgent agent;
  display.displayValues(agent, std::nullopt, "BEFORE");
  const auto before = canvas::items();
  agent.fail = true;
  // getValue throws while the next view is being built, and the canvas must still show the BEFORE
  // view item for item.
  EXPECT_THROW(display.displayValues(agent, std::nullopt, "AFTER"), std::runtime_error);
  EXPECT_EQ(canvas::items(), before);
}

TEST(TilescapeWindow, SpeedMustBePositive) {
  // A speed of zero or below is rejected at construction, before start is ever called.
  for (const double speed : {0.0, -1.0})
    EXPECT_THROW(GraphicsTilescapeDisplay(getBookGrid(), 120, speed), std::invalid_argument);
}

TEST(TilescapeWindow, PauseWaitsForAHeldKey) {
  GraphicsTilescapeDisplay display(getBookGrid(), 100, 1000);
  display.start();
  XServer server;
  const auto window = server.findWindow("Tilescape Display");
  ASSERT_TRUE(window);
  // Space is pressed and held in the focused window before pause is called, and released only
  // after pause returns.
  ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(*window) + " keydown space"));
  display.pause();
  ASSERT_TRUE(xdotool("keyup space"));
  // The key pause saw must still be reported by keys_waiting afterwards.
  EXPECT_THAT(g::keys_waiting(), ElementsAre("space"));
}

// What the window shows once Tk has drawn: its canvas items and its pixels.
struct Shown {
  std::vector<std::string> items;
  std::vector<unsigned long> pixels;
};

Shown shown() {
  mdplab::tk::Interpreter& tk = g::rootWindow();
  tk.update();
  // "winfo id" returns the canvas widget's X window id in hex, which is what XServer::pixels
  // reads.
  const auto canvasWindow = static_cast<Window>(std::stoul(tk.call({"winfo", "id", g::canvasPath}), nullptr, 16));
  return {canvas::items(), XServer().pixels(canvasWindow)};
}

// A view drawn over another in place shows what the view drawn in a new
// window shows.
TEST(TilescapeWindow, RedrawInPlaceLooksLikeAFreshDrawing) {
  using Show = void (*)(GraphicsTilescapeDisplay&, TableAgent&);
  struct Case {
    const char* name;
    Show before, after;
  };
  // The Book grid: exits at (3, 2) and (3, 1), a wall at (1, 1), the start at (0, 0).
  const Show qValues = [](GraphicsTilescapeDisplay& display, TableAgent& agent) {
    agent.qValues = {{{State::cell(0, 0), "north"}, 0.5}, {{State::cell(0, 0), "east"}, -0.25},
                     {{State::cell(2, 2), "east"}, 0.8}, {{State::cell(3, 2), "exit"}, 1}};
    display.displayQValues(agent, State::cell(0, 0), "Q-VALUES AFTER 5 EPISODES");
  };
  const Show laterQValues = [](GraphicsTilescapeDisplay& display, TableAgent& agent) {
    agent.qValues = {{{State::cell(0, 0), "north"}, 0.45}, {{State::cell(0, 1), "north"}, 0.6},
                     {{State::cell(2, 2), "east"}, 0.85}, {{State::cell(3, 1), "exit"}, -1}};
    display.displayQValues(agent, State::cell(2, 0), "Q-VALUES AFTER 6 EPISODES");
  };
  const Show qValuesAtTheEnd = [](GraphicsTilescapeDisplay& display, TableAgent& agent) {
    display.displayQValues(agent, TERMINAL_STATE);
  };
  const Show values = [](GraphicsTilescapeDisplay& display, TableAgent& agent) {
    agent.values = {{State::cell(0, 0), 0.2}, {State::cell(2, 2), 0.7}, {State::cell(3, 1), -1}};
    agent.policy = {{State::cell(0, 0), "north"}, {State::cell(2, 2), "east"}, {State::cell(1, 0), "west"}};
    display.displayValues(agent, State::cell(1, 0), "VALUES AFTER 2 ITERATIONS");
  };
  const Show laterValues = [](GraphicsTilescapeDisplay& display, TableAgent& agent) {
    agent.values = {{State::cell(0, 0), 0.3}, {State::cell(2, 2), 0.7}, {State::cell(2, 1), 0.4}};
    agent.policy = {{State::cell(0, 1), "north"}, {State::cell(2, 2), "east"}, {State::cell(2, 1), "south"}};
    display.displayValues(agent, State::cell(0, 2), "VALUES AFTER 3 ITERATIONS");
  };
  const Show layout = [](GraphicsTilescapeDisplay& display, TableAgent&) {
    display.displayNullValues(State::cell(0, 0));
  };
  const Show laterLayout = [](GraphicsTilescapeDisplay& display, TableAgent&) {
    display.displayNullValues(State::cell(3, 2));
  };
  const Case cases[] = {
      {"Q-values after Q-values", qValues, laterQValues},
      {"Q-values without the current state", qValues, qValuesAtTheEnd},
      {"Q-values with the current state again", qValuesAtTheEnd, qValues},
      {"values after values", values, laterValues},
      {"values going back", laterValues, values},
      {"the layout with the current state moved", layout, laterLayout},
      {"Q-values after values", values, qValues},
      {"values after the layout", layout, values},
  };
  for (const Case& c : cases) {
    TableAgent agent;
    Shown inPlace;
    {
      GraphicsTilescapeDisplay display(getBookGrid(), 100, 1000);
      display.start();
      c.before(display, agent);
      c.after(display, agent);
      inPlace = shown();
    }
    GraphicsTilescapeDisplay display(getBookGrid(), 100, 1000);
    display.start();
    c.after(display, agent);
    const Shown fresh = shown();
    EXPECT_EQ(inPlace.items, fresh.items) << c.name;
    // 450 × 400 is the Book grid's 4.5 × 100 by 4 × 100 at cell size 100.
    ASSERT_EQ(inPlace.pixels.size(), 450u * 400) << c.name;
    // Comparing with == inside EXPECT_TRUE keeps a failure message from printing all 180,000 pixel
    // values.
    EXPECT_TRUE(inPlace.pixels == fresh.pixels) << c.name << ": the pixels differ";
  }
}

TEST(TilescapeWindow, DrawingBeforeStartFails) {
  // With graphics ended and start never called, the first drawing call must throw runtime_error.
  g::end_graphics();
  GraphicsTilescapeDisplay display(getBookGrid());
  EXPECT_THROW(display.displayNullValues(), std::runtime_error);
}

}  // namespace
