#include "mdplab/gridworld_ui/graphicsTilescapeDisplay.hpp"

#include <algorithm>
#include <stdexcept>

#include "mdplab/framework/numbers.hpp"

namespace tilescape {

namespace graphicsTilescapeDisplay {
namespace {

struct Geometry {
  double gridSize = 120;  // GRID_SIZE: the cell side G in pixels
  int gridHeight = 0;     // GRID_HEIGHT: the grid's height in cells
  double margin = 90;     // MARGIN: 0.75 G
};

Geometry& geometry() {
  static Geometry current;
  return current;
}

const std::string FONT = "Courier";
const std::string FONT_STYLE = "bold";

// min and max over the values together with 0.
std::pair<double, double> boundsWithZero(const std::vector<double>& values) {
  double low = 0.0;
  double high = 0.0;
  for (const double value : values) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
  return {low, high};
}

void drawCaption(const Tilescape& tilescape, const std::string& message) {
  const Point pos = to_screen({(tilescape.grid().width - 1) / 2.0, -0.8});
  graphicsUtils::text(pos, TEXT_COLOR, message, FONT, -32, FONT_STYLE, "c");
}

void drawLocation(Point screen) {
  graphicsUtils::circle(screen, 0.1 * geometry().gridSize, LOCATION_COLOR, LOCATION_COLOR);
}

void drawWall(int x, int y, bool isCurrent) {
  drawSquare(x, y, 0, 0, 0, std::nullopt, std::nullopt, true, false, isCurrent);
}

bool offers(const ActionList& actions, const Action& action) {
  return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// The arrowhead of a move: tip first, then the two base corners.
std::optional<std::vector<Point>> arrowhead(const MaybeAction& action, Point centre, double g) {
  if (!action) return std::nullopt;
  const auto [cx, cy] = centre;
  if (*action == "north")
    return std::vector<Point>{{cx, cy - 0.45 * g}, {cx + 0.05 * g, cy - 0.4 * g}, {cx - 0.05 * g, cy - 0.4 * g}};
  if (*action == "south")
    return std::vector<Point>{{cx, cy + 0.45 * g}, {cx + 0.05 * g, cy + 0.4 * g}, {cx - 0.05 * g, cy + 0.4 * g}};
  if (*action == "west")
    return std::vector<Point>{{cx - 0.45 * g, cy}, {cx - 0.4 * g, cy + 0.05 * g}, {cx - 0.4 * g, cy - 0.05 * g}};
  if (*action == "east")
    return std::vector<Point>{{cx + 0.45 * g, cy}, {cx + 0.4 * g, cy + 0.05 * g}, {cx + 0.4 * g, cy - 0.05 * g}};
  return std::nullopt;
}

// Calls draw(x, y, cell, isCurrent) for every cell, column by column, each
// column from the bottom row up.
template <class Draw>
void forEachCell(const Grid& grid, std::optional<State> currentState, Draw&& draw) {
  for (int x = 0; x < grid.width; ++x)
    for (int y = 0; y < grid.height; ++y)
      draw(x, y, grid[x][static_cast<std::size_t>(y)], currentState == State::cell(x, y));
}

}  // namespace

void setup(const Tilescape& tilescape, const std::string& title, double size) {
  Geometry& g = geometry();
  g.gridSize = size;
  g.gridHeight = tilescape.grid().height;
  g.margin = size * 0.75;
  const double width = (tilescape.grid().width - 1) * size + g.margin * 2;
  const double height = (tilescape.grid().height - 0.5) * size + g.margin * 2;
  graphicsUtils::begin_graphics(width, height, BACKGROUND_COLOR, title);
}

void drawNullValues(const Tilescape& tilescape, std::optional<State> currentState, const std::string& message) {
  const Grid& grid = tilescape.grid();
  blank();
  forEachCell(grid, currentState, [&grid](int x, int y, const Cell& cell, bool isCurrent) {
    if (cell.isWall())
      drawWall(x, y, isCurrent);
    else
      drawNullSquare(grid, x, y, false, cell.isExit(), isCurrent);
  });
  drawCaption(tilescape, message);
}

void drawValues(const Tilescape& tilescape, const StateValues& values, const Policy& policy,
                std::optional<State> currentState, const std::string& message) {
  blank();
  std::vector<double> valueList;
  for (const State& state : tilescape.getStates()) valueList.push_back(values.get(state));
  const auto [minValue, maxValue] = boundsWithZero(valueList);
  forEachCell(tilescape.grid(), currentState, [&](int x, int y, const Cell& cell, bool isCurrent) {
    if (cell.isWall()) return drawWall(x, y, isCurrent);
    const State state = State::cell(x, y);
    const double value = values.get(state);
    MaybeAction action;
    if (const auto found = policy.find(state); found != policy.end()) action = found->second;
    const ActionList& actions = tilescape.getPossibleActions(state);
    if (!(action && offers(actions, *action)) && offers(actions, "exit")) action = "exit";
    drawSquare(x, y, value, minValue, maxValue, framework::twoDecimals(value), action, false, cell.isExit(), isCurrent);
  });
  drawCaption(tilescape, message);
}

void drawQValues(const Tilescape& tilescape, const QValues& qValues, std::optional<State> currentState,
                 const std::string& message) {
  blank();
  std::vector<double> qValueList;
  for (const State& state : tilescape.getStates())
    for (const Action& action : tilescape.getPossibleActions(state)) qValueList.push_back(qValues.get({state, action}));
  const auto [minValue, maxValue] = boundsWithZero(qValueList);
  forEachCell(tilescape.grid(), currentState, [&](int x, int y, const Cell& cell, bool isCurrent) {
    const State state = State::cell(x, y);
    const ActionList& actions = tilescape.getPossibleActions(state);
    framework::Counter<Action> q;
    std::map<Action, std::string> valStrs;
    for (const Action& action : actions) {
      const double v = qValues.get({state, action});
      q[action] = v;
      valStrs[action] = framework::twoDecimals(v);
    }
    if (actions.empty()) q[Action()] = 0.0;  // no direction, valued 0
    if (cell.isWall()) {
      drawWall(x, y, isCurrent);
    } else if (cell.isExit()) {
      const double value = q["exit"];
      drawSquare(x, y, value, minValue, maxValue, framework::twoDecimals(value), "exit", false, true, isCurrent);
    } else {
      drawSquareQ(x, y, q, minValue, maxValue, valStrs, actions, isCurrent);
    }
  });
  drawCaption(tilescape, message);
}

void drawSquare(int x, int y, double val, double min, double max, const std::optional<std::string>& valStr,
                const MaybeAction& action, bool isObstacle, bool isTerminal, bool isCurrent) {
  const double g = geometry().gridSize;
  const Point screen = to_screen({x, y});
  const std::string color = isObstacle ? OBSTACLE_COLOR : getColor(val, min, max);
  square(screen, 0.5 * g, color, true, 1);
  square(screen, 0.5 * g, EDGE_COLOR, false, 3);
  if (isTerminal && !isObstacle) square(screen, 0.4 * g, EDGE_COLOR, false, 2);
  if (const auto head = arrowhead(action, screen, g))
    graphicsUtils::polygon(*head, EDGE_COLOR, EDGE_COLOR, true, false);
  if (isCurrent && !isObstacle) drawLocation(screen);
  if (!isObstacle) graphicsUtils::text(screen, TEXT_COLOR, valStr.value_or(""), FONT, -30, FONT_STYLE, "c");
}

void drawNullSquare(const Grid& grid, int x, int y, bool isObstacle, bool isTerminal, bool isCurrent) {
  const double g = geometry().gridSize;
  const Point screen = to_screen({x, y});
  square(screen, 0.5 * g, getColor(0, -1, 1), true, 1);
  square(screen, 0.5 * g, EDGE_COLOR, false, 3);
  if (isTerminal && !isObstacle) {
    square(screen, 0.4 * g, EDGE_COLOR, false, 2);
    graphicsUtils::text(screen, TEXT_COLOR, grid[x][static_cast<std::size_t>(y)].toString(), FONT, -24, FONT_STYLE,
                        "c");
  }
  if (isCurrent) drawLocation(screen);
}

void drawSquareQ(int x, int y, const framework::Counter<Action>& qVals, double minVal, double maxVal,
                 const std::map<Action, std::string>& valStrs, const ActionList& /*bestActions*/, bool isCurrent) {
  const double g = geometry().gridSize;
  const Point c = to_screen({x, y});
  const auto [cx, cy] = c;
  const Point nw{cx - 0.5 * g, cy - 0.5 * g};
  const Point ne{cx + 0.5 * g, cy - 0.5 * g};
  const Point se{cx + 0.5 * g, cy + 0.5 * g};
  const Point sw{cx - 0.5 * g, cy + 0.5 * g};

  for (const auto& [action, q] : qVals) {
    const std::string color = getColor(q, minVal, maxVal);
    if (action == "north")
      graphicsUtils::polygon({c, nw, ne}, color, std::nullopt, true, false);
    else if (action == "south")
      graphicsUtils::polygon({c, sw, se}, color, std::nullopt, true, false);
    else if (action == "east")
      graphicsUtils::polygon({c, ne, se}, color, std::nullopt, true, false);
    else if (action == "west")
      graphicsUtils::polygon({c, nw, sw}, color, std::nullopt, true, false);
  }
  square(c, 0.5 * g, EDGE_COLOR, false, 3);
  graphicsUtils::line(ne, sw, EDGE_COLOR);
  graphicsUtils::line(nw, se, EDGE_COLOR);
  if (isCurrent) drawLocation(c);

  double best = 0.0;
  bool first = true;
  for (const auto& [action, q] : qVals) {
    best = first ? q : std::max(best, q);
    first = false;
  }
  for (const auto& [action, q] : qVals) {
    const std::string& color = q < best ? MUTED_TEXT_COLOR : TEXT_COLOR;
    const auto label = valStrs.find(action);
    const std::string& valStr = label == valStrs.end() ? std::string() : label->second;
    if (action == "north")
      graphicsUtils::text({cx, cy - 0.5 * g + 5}, color, valStr, FONT, -20, FONT_STYLE, "n");
    else if (action == "south")
      graphicsUtils::text({cx, cy + 0.5 * g - 5}, color, valStr, FONT, -20, FONT_STYLE, "s");
    else if (action == "east")
      graphicsUtils::text({cx + 0.5 * g - 5, cy}, color, valStr, FONT, -20, FONT_STYLE, "e");
    else if (action == "west")
      graphicsUtils::text({cx - 0.5 * g + 5, cy}, color, valStr, FONT, -20, FONT_STYLE, "w");
  }
}

std::string getColor(double val, double minVal, double max) {
  const double r = val < 0 && minVal < 0 ? val * 0.65 / minVal : 0.0;
  const double g = val > 0 && max > 0 ? val * 0.65 / max : 0.0;
  return graphicsUtils::formatColor(r, g, 0.0);
}

ItemId square(Point pos, double size, const std::string& color, bool filled, double width) {
  const auto [x, y] = pos;
  return graphicsUtils::polygon(
      {{x - size, y - size}, {x - size, y + size}, {x + size, y + size}, {x + size, y - size}}, color, color, filled,
      false, 0, width);
}

Point to_screen(Point point) {
  const Geometry& g = geometry();
  const auto [gamex, gamey] = point;
  return {gamex * g.gridSize + g.margin, (g.gridHeight - gamey - 1) * g.gridSize + g.margin};
}

void blank() { graphicsUtils::clear_screen(); }

}  // namespace graphicsTilescapeDisplay

namespace display = graphicsTilescapeDisplay;

GraphicsTilescapeDisplay::GraphicsTilescapeDisplay(TilescapePtr tilescape, double size, double speed)
    : tilescape(std::move(tilescape)), size(size), speed(speed) {
  if (!(speed > 0)) throw std::invalid_argument("the display speed must be greater than 0");
}

void GraphicsTilescapeDisplay::start() { display::setup(*tilescape, "Tilescape Display", size); }

void GraphicsTilescapeDisplay::pause() { graphicsUtils::wait_for_keys(); }

void GraphicsTilescapeDisplay::displayValues(ValueAgent& agent, std::optional<State> currentState,
                                             std::optional<std::string> message) {
  display::StateValues values;
  display::Policy policy;
  for (const State& state : tilescape->getStates()) {
    values[state] = agent.getValue(state);
    policy[state] = agent.getPolicy(state);
  }
  display::drawValues(*tilescape, values, policy, currentState, message.value_or("Agent Values"));
  graphicsUtils::sleep(0.05 / speed);
}

void GraphicsTilescapeDisplay::displayNullValues(std::optional<State> currentState,
                                                 std::optional<std::string> /*message*/) {
  display::drawNullValues(*tilescape, currentState, "");
  graphicsUtils::sleep(0.05 / speed);
}

void GraphicsTilescapeDisplay::displayQValues(ValueAgent& agent, std::optional<State> currentState,
                                              std::optional<std::string> message) {
  const QValues qValues = agentQValues(*tilescape, agent);
  display::drawQValues(*tilescape, qValues, currentState, message.value_or("Agent Q-Values"));
  graphicsUtils::sleep(0.05 / speed);
}

}  // namespace tilescape
