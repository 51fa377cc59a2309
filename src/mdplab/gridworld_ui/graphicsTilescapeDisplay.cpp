/*
 * Draws a Tilescape board on a Canvas in three views: the bare board, state values with policy
 * arrows, and q-values as four triangles per cell. Each value view first finds the colour range
 * over every value it will show, then redraws under a fixed layout name, so that repeated draws of
 * the same view keep their items and only repaint colours and text. Geometry maps grid coordinates
 * to pixels, with row 0 at the bottom. GraphicsTilescapeDisplay gathers an agent's values, policy
 * or q-values, draws them, then sleeps 0.05 / speed seconds.
 */
#include "mdplab/gridworld_ui/graphicsTilescapeDisplay.hpp"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "mdplab/core/gridActions.hpp"
#include "mdplab/core/numbers.hpp"

namespace mdplab::gridworld_ui {

using core::kEast;
using core::kExit;
using core::kNorth;
using core::kSouth;
using core::kWest;
using gridworld::agentQValues;

namespace graphicsTilescapeDisplay {
namespace {

const std::string FONT = "Courier";
const std::string FONT_STYLE = "bold";

// min and max over the values together with 0.
ValueRange boundsWithZero(const std::vector<double>& values) {
  ValueRange range;
  for (const double value : values) {
    range.min = std::min(range.min, value);
    range.max = std::max(range.max, value);
  }
  return range;
}

void drawCaption(Canvas& canvas, const Geometry& geometry, const std::string& message) {
  // The caption sits at row -0.8, below the board. With 3 rows, size 100 and margin 75 its y is
  // 2.8 * 100 + 75 = 355, under the bottom row's edge at 325.
  const Point pos = to_screen(geometry, {(geometry.gridWidth - 1) / 2.0, -0.8});
  canvas.text(pos, TEXT_COLOR, message, FONT, -32, FONT_STYLE, "c");
}

void drawLocation(Canvas& canvas, const Geometry& geometry, Point screen) {
  // A filled dot whose radius is a tenth of a cell.
  canvas.circle(screen, 0.1 * geometry.gridSize, LOCATION_COLOR, LOCATION_COLOR);
}

void drawWall(Canvas& canvas, const Geometry& geometry, const Spot& spot) {
  // An obstacle square gets no value text, arrow or location dot.
  drawSquare(canvas, geometry, spot, ValueSquare{.isObstacle = true}, ValueRange{});
}

bool offers(const ActionList& actions, std::string_view action) {
  return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// The arrowhead of a move: tip first, then the two base corners.
std::optional<std::vector<Point>> arrowhead(const MaybeAction& action, Point centre, double g) {
  // With no action there is no arrowhead, and the same holds for an action that is not one of the
  // four moves, such as exit.
  if (!action) return std::nullopt;
  const auto [cx, cy] = centre;
  if (*action == kNorth)
    return std::vector<Point>{{cx, cy - 0.45 * g}, {cx + 0.05 * g, cy - 0.4 * g}, {cx - 0.05 * g, cy - 0.4 * g}};
  if (*action == kSouth)
    return std::vector<Point>{{cx, cy + 0.45 * g}, {cx + 0.05 * g, cy + 0.4 * g}, {cx - 0.05 * g, cy + 0.4 * g}};
  if (*action == kWest)
    return std::vector<Point>{{cx - 0.45 * g, cy}, {cx - 0.4 * g, cy + 0.05 * g}, {cx - 0.4 * g, cy - 0.05 * g}};
  if (*action == kEast)
    return std::vector<Point>{{cx + 0.45 * g, cy}, {cx + 0.4 * g, cy + 0.05 * g}, {cx + 0.4 * g, cy - 0.05 * g}};
  return std::nullopt;
}

// Calls draw(spot, cell) for every cell, column by column, each column from
// the bottom row up.
template <class Draw>
void forEachCell(const Grid& grid, std::optional<State> currentState, Draw&& draw) {
  for (int x = 0; x < grid.width; ++x)
    for (int y = 0; y < grid.height; ++y)
      draw(Spot{x, y, currentState == State::cell(x, y)}, grid[x][static_cast<std::size_t>(y)]);
}

}  // namespace

Geometry::Geometry(const Grid& grid, double size)
    : gridSize(size), gridWidth(grid.width), gridHeight(grid.height), margin(size * 0.75) {}

Point to_screen(const Geometry& geometry, Point point) {
  const auto [gamex, gamey] = point;
  // The y axis is flipped so row 0 is at the bottom. With 3 rows, size 100 and margin 75, cell (0,
  // 0) maps to (75, 275).
  return {gamex * geometry.gridSize + geometry.margin,
          (geometry.gridHeight - gamey - 1) * geometry.gridSize + geometry.margin};
}

void setup(Canvas& canvas, const Geometry& geometry, const std::string& title) {
  graphicsUtils::begin_graphics(canvas, geometry.windowWidth(), geometry.windowHeight(), BACKGROUND_COLOR, title);
}

void drawNullValues(Canvas& canvas, const Geometry& geometry, const Tilescape& tilescape,
                    std::optional<State> currentState, const std::string& message) {
  // Every bare-board draw uses one layout name, so repeated calls keep the same items.
  canvas.redraw("layout", [&] {
    forEachCell(tilescape.grid(), currentState, [&](const Spot& spot, const Cell& cell) {
      if (cell.isWall())
        drawWall(canvas, geometry, spot);
      else
        drawNullSquare(canvas, geometry, spot, cell);
    });
    drawCaption(canvas, geometry, message);
  });
}

void drawValues(Canvas& canvas, const Geometry& geometry, const Tilescape& tilescape, const StateValues& values,
                const Policy& policy, std::optional<State> currentState, const std::string& message) {
  std::vector<double> valueList;
  for (const State& state : tilescape.getStates()) valueList.push_back(values.get(state));
  // The range is found over all states before drawing, so every cell is coloured on one scale.
  const ValueRange range = boundsWithZero(valueList);
  canvas.redraw("values", [&] {
    forEachCell(tilescape.grid(), currentState, [&](const Spot& spot, const Cell& cell) {
      if (cell.isWall()) return drawWall(canvas, geometry, spot);
      const State state = State::cell(spot.x, spot.y);
      const double value = values.get(state);
      MaybeAction action;
      // A state missing from the policy shows no arrow.
      if (const auto found = policy.find(state); found != policy.end()) action = found->second;
      const ActionList& actions = tilescape.getPossibleActions(state);
      // When the policy's action is not legal here but exit is, exit is shown instead; exit itself
      // draws no arrowhead.
      if (!(action && offers(actions, *action)) && offers(actions, kExit)) action = Action(kExit);
      drawSquare(canvas, geometry, spot,
                 ValueSquare{.val = value,
                             .valStr = core::twoDecimals(value),
                             .action = action,
                             .isTerminal = cell.isExit()},
                 range);
    });
    drawCaption(canvas, geometry, message);
  });
}

void drawQValues(Canvas& canvas, const Geometry& geometry, const Tilescape& tilescape, const QValues& qValues,
                 std::optional<State> currentState, const std::string& message) {
  std::vector<double> qValueList;
  // The colour range spans every legal action of every state.
  for (const State& state : tilescape.getStates())
    for (const Action& action : tilescape.getPossibleActions(state)) qValueList.push_back(qValues.get({state, action}));
  const ValueRange range = boundsWithZero(qValueList);
  canvas.redraw("q-values", [&] {
    forEachCell(tilescape.grid(), currentState, [&](const Spot& spot, const Cell& cell) {
      const State state = State::cell(spot.x, spot.y);
      const ActionList& actions = tilescape.getPossibleActions(state);
      core::Counter<Action> q;
      std::map<Action, std::string> valStrs;
      for (const Action& action : actions) {
        const double v = qValues.get({state, action});
        q[action] = v;
        valStrs[action] = core::twoDecimals(v);
      }
      // A state with no legal actions still gets one entry, an empty action valued 0. It matches
      // no direction, so no triangle or label is drawn for it, but it still counts when the best
      // value is found.
      if (actions.empty()) q[Action()] = 0.0;  // no direction, valued 0
      if (cell.isWall()) {
        drawWall(canvas, geometry, spot);
      } else if (cell.isExit()) {
        const double value = q[Action(kExit)];
        drawSquare(canvas, geometry, spot,
                   ValueSquare{
                       .val = value, .valStr = core::twoDecimals(value), .action = Action(kExit), .isTerminal = true},
                   range);
      } else {
        drawSquareQ(canvas, geometry, spot, q, valStrs, range);
      }
    });
    drawCaption(canvas, geometry, message);
  });
}

void drawSquare(Canvas& canvas, const Geometry& geometry, const Spot& spot, const ValueSquare& look,
                const ValueRange& range) {
  const double g = geometry.gridSize;
  const Point screen = to_screen(geometry, {spot.x, spot.y});
  // Obstacles get their fixed colour; every other cell is graded by value within the shared range.
  const std::string color = look.isObstacle ? OBSTACLE_COLOR : getColor(look.val, range.min, range.max);
  square(canvas, screen, 0.5 * g, color, true, 1);
  // The fill is drawn first, then a 3-pixel edge over it.
  square(canvas, screen, 0.5 * g, EDGE_COLOR, false, 3);
  // An exit gets an inner frame at 0.4 of a cell.
  if (look.isTerminal && !look.isObstacle) square(canvas, screen, 0.4 * g, EDGE_COLOR, false, 2);
  if (const auto head = arrowhead(look.action, screen, g)) canvas.polygon(*head, EDGE_COLOR, EDGE_COLOR, true, false);
  if (spot.isCurrent && !look.isObstacle) drawLocation(canvas, geometry, screen);
  // The text is drawn last, so it lies over the arrow and the location dot.
  if (!look.isObstacle) canvas.text(screen, TEXT_COLOR, look.valStr.value_or(""), FONT, -30, FONT_STYLE, "c");
}

void drawNullSquare(Canvas& canvas, const Geometry& geometry, const Spot& spot, const Cell& cell) {
  const double g = geometry.gridSize;
  const Point screen = to_screen(geometry, {spot.x, spot.y});
  // Value 0 gives neither red nor green, the neutral colour of a cell with no values.
  square(canvas, screen, 0.5 * g, getColor(0, -1, 1), true, 1);
  square(canvas, screen, 0.5 * g, EDGE_COLOR, false, 3);
  if (cell.isExit()) {
    square(canvas, screen, 0.4 * g, EDGE_COLOR, false, 2);
    // An exit shows its cell text in place of a value.
    canvas.text(screen, TEXT_COLOR, cell.toString(), FONT, -24, FONT_STYLE, "c");
  }
  if (spot.isCurrent) drawLocation(canvas, geometry, screen);
}

void drawSquareQ(Canvas& canvas, const Geometry& geometry, const Spot& spot, const core::Counter<Action>& qVals,
                 const std::map<Action, std::string>& valStrs, const ValueRange& range) {
  const double g = geometry.gridSize;
  const Point c = to_screen(geometry, {spot.x, spot.y});
  const auto [cx, cy] = c;
  const Point nw{cx - 0.5 * g, cy - 0.5 * g};
  const Point ne{cx + 0.5 * g, cy - 0.5 * g};
  const Point se{cx + 0.5 * g, cy + 0.5 * g};
  const Point sw{cx - 0.5 * g, cy + 0.5 * g};

  // Each direction fills the triangle from the centre to that side's two corners.
  for (const auto& [action, q] : qVals) {
    const std::string color = getColor(q, range.min, range.max);
    if (action == kNorth)
      canvas.polygon({c, nw, ne}, color, std::nullopt, true, false);
    else if (action == kSouth)
      canvas.polygon({c, sw, se}, color, std::nullopt, true, false);
    else if (action == kEast)
      canvas.polygon({c, ne, se}, color, std::nullopt, true, false);
    else if (action == kWest)
      canvas.polygon({c, nw, sw}, color, std::nullopt, true, false);
  }
  // The edge and both diagonals come after the triangles, so they lie on top of them.
  square(canvas, c, 0.5 * g, EDGE_COLOR, false, 3);
  canvas.line(ne, sw, EDGE_COLOR);
  canvas.line(nw, se, EDGE_COLOR);
  if (spot.isCurrent) drawLocation(canvas, geometry, c);

  double best = 0.0;
  bool first = true;
  for (const auto& [action, q] : qVals) {
    // The first value seeds best so that all-negative values give their own maximum. For q = {-3,
    // -1}, best is -1, not 0, which would mute every label.
    best = first ? q : std::max(best, q);
    first = false;
  }
  for (const auto& [action, q] : qVals) {
    // Every value equal to the best, ties included, keeps the full text colour; lower ones are
    // muted.
    const std::string& color = q < best ? MUTED_TEXT_COLOR : TEXT_COLOR;
    const auto label = valStrs.find(action);
    // An action with no label shows empty text.
    const std::string& valStr = label == valStrs.end() ? std::string() : label->second;
    if (action == kNorth)
      canvas.text({cx, cy - 0.5 * g + 5}, color, valStr, FONT, -20, FONT_STYLE, "n");
    else if (action == kSouth)
      canvas.text({cx, cy + 0.5 * g - 5}, color, valStr, FONT, -20, FONT_STYLE, "s");
    else if (action == kEast)
      canvas.text({cx + 0.5 * g - 5, cy}, color, valStr, FONT, -20, FONT_STYLE, "e");
    else if (action == kWest)
      canvas.text({cx - 0.5 * g + 5, cy}, color, valStr, FONT, -20, FONT_STYLE, "w");
  }
}

std::string getColor(double val, double minVal, double max) {
  // Red grows with how negative a value is against the minimum, and green with how positive it is
  // against the maximum, both capped at 0.65. For val -5 and min -10, red is 0.325 and green is 0.
  const double r = val < 0 && minVal < 0 ? val * 0.65 / minVal : 0.0;
  const double g = val > 0 && max > 0 ? val * 0.65 / max : 0.0;
  return graphicsUtils::formatColor(r, g, 0.0);
}

ItemId square(Canvas& canvas, Point pos, double size, const std::string& color, bool filled, double width) {
  const auto [x, y] = pos;
  // size is half the side, so the square spans 2 * size around pos.
  return canvas.polygon({{x - size, y - size}, {x - size, y + size}, {x + size, y + size}, {x + size, y - size}}, color,
                        color, filled, false, 0, width);
}

}  // namespace graphicsTilescapeDisplay

namespace display = graphicsTilescapeDisplay;

GraphicsTilescapeDisplay::GraphicsTilescapeDisplay(TilescapePtr tilescape, double size, double speed)
    : tilescape(std::move(tilescape)), size(size), speed(speed), geometry_(this->tilescape->grid(), size) {
  // Written as !(speed > 0) so that NaN is rejected too, since every display sleeps 0.05 / speed.
  if (!(speed > 0)) throw std::invalid_argument("the display speed must be greater than 0");
}

void GraphicsTilescapeDisplay::start() { display::setup(canvas_, geometry_, "Tilescape Display"); }

void GraphicsTilescapeDisplay::pause() { graphicsUtils::wait_for_keys(); }

void GraphicsTilescapeDisplay::displayValues(ValueAgent& agent, std::optional<State> currentState,
                                             std::optional<std::string> message) {
  display::StateValues values;
  display::Policy policy;
  // Values and policy are gathered for every state before any drawing starts.
  for (const State& state : tilescape->getStates()) {
    values[state] = agent.getValue(state);
    policy[state] = agent.getPolicy(state);
  }
  display::drawValues(canvas_, geometry_, *tilescape, values, policy, currentState, message.value_or("Agent Values"));
  graphicsUtils::sleep(0.05 / speed);
}

void GraphicsTilescapeDisplay::displayNullValues(std::optional<State> currentState,
                                                 std::optional<std::string> /*message*/) {
  display::drawNullValues(canvas_, geometry_, *tilescape, currentState, "");
  graphicsUtils::sleep(0.05 / speed);
}

void GraphicsTilescapeDisplay::displayQValues(ValueAgent& agent, std::optional<State> currentState,
                                              std::optional<std::string> message) {
  const QValues qValues = agentQValues(*tilescape, agent);
  display::drawQValues(canvas_, geometry_, *tilescape, qValues, currentState, message.value_or("Agent Q-Values"));
  graphicsUtils::sleep(0.05 / speed);
}

}  // namespace mdplab::gridworld_ui
