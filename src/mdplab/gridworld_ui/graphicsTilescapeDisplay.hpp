#pragma once
// The Tilescape grid in a window: values with policy arrowheads, Q-values as
// four triangles per cell, or the bare layout, with the current state as a
// blue dot and a caption under the grid. Every drawing call ends with a wait
// of 0.05 / speed seconds, during which the window handles its events.
// A view of the same kind as the one shown is drawn over it in place (see
// Canvas::redraw): only the squares, arrows and texts that changed are redone.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/core/counter.hpp"
#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/gridworld/display.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/gridworld_ui/canvas.hpp"
#include "mdplab/gridworld_ui/graphicsUtils.hpp"

namespace mdplab::gridworld_ui {

using core::Action;
using core::ActionList;
using core::MaybeAction;
using gridworld::Cell;
using gridworld::Grid;
using gridworld::QValues;
using gridworld::State;
using gridworld::Tilescape;
using gridworld::TilescapeDisplay;
using gridworld::TilescapePtr;
using gridworld::ValueAgent;

// The drawing functions behind the display: each draws on a canvas, with the
// grid placed by a geometry.
namespace graphicsTilescapeDisplay {

using graphicsUtils::ItemId;
using graphicsUtils::Point;
using StateValues = core::Counter<State>;
using Policy = std::map<State, MaybeAction>;

inline const std::string BACKGROUND_COLOR = graphicsUtils::formatColor(0, 0, 0);
inline const std::string EDGE_COLOR = graphicsUtils::formatColor(1, 1, 1);
inline const std::string OBSTACLE_COLOR = graphicsUtils::formatColor(0.5, 0.5, 0.5);
inline const std::string TEXT_COLOR = graphicsUtils::formatColor(1, 1, 1);
inline const std::string MUTED_TEXT_COLOR = graphicsUtils::formatColor(0.7, 0.7, 0.7);
inline const std::string LOCATION_COLOR = graphicsUtils::formatColor(0, 0, 1);

// Where a grid sits in its window: cells of side G pixels, the centres of the
// outer cells a margin of 0.75 G from the window's edges.
struct Geometry {
  Geometry(const Grid& grid, double size);

  double gridSize;  // G
  int gridWidth;    // in cells
  int gridHeight;   // in cells
  double margin;    // 0.75 G

  // The window's size in pixels: (W + 0.5) G by (H + 1) G.
  double windowWidth() const { return gridworld::windowSizeFor(gridWidth, gridHeight, gridSize).width; }
  double windowHeight() const { return gridworld::windowSizeFor(gridWidth, gridHeight, gridSize).height; }
};

// Grid coordinates to window pixels.
Point to_screen(const Geometry& geometry, Point point);

// Opens the canvas's window, sized for the geometry.
void setup(Canvas& canvas, const Geometry& geometry, const std::string& title = "Tilescape Display");

// The bounds of a view's colour scale.
struct ValueRange {
  double min = 0;
  double max = 0;
};

// A cell's grid coordinates, and whether the current state is there.
struct Spot {
  int x = 0;
  int y = 0;
  bool isCurrent = false;
};

// What a square of the value view shows.
struct ValueSquare {
  double val = 0;                       // its colour on the view's scale
  std::optional<std::string> valStr{};  // the text at the centre
  MaybeAction action{};                 // the policy's arrowhead
  bool isObstacle = false;              // a wall: grey, nothing on it
  bool isTerminal = false;              // an exit: framed
};

void drawNullValues(Canvas& canvas, const Geometry& geometry, const Tilescape& tilescape,
                    std::optional<State> currentState = std::nullopt, const std::string& message = "");
void drawValues(Canvas& canvas, const Geometry& geometry, const Tilescape& tilescape, const StateValues& values,
                const Policy& policy, std::optional<State> currentState = std::nullopt,
                const std::string& message = "State Values");
void drawQValues(Canvas& canvas, const Geometry& geometry, const Tilescape& tilescape, const QValues& qValues,
                 std::optional<State> currentState = std::nullopt,
                 const std::string& message = "State-Action Q-Values");

// One square of the value view; also the walls of every view and the exits
// of the Q-value view.
void drawSquare(Canvas& canvas, const Geometry& geometry, const Spot& spot, const ValueSquare& look,
                const ValueRange& range);
// One cell of the layout view that is not a wall.
void drawNullSquare(Canvas& canvas, const Geometry& geometry, const Spot& spot, const Cell& cell);
// One movement cell of the Q-value view: qVals maps the cell's actions, in
// the MDP's order, to their Q-values, valStrs to their texts.
void drawSquareQ(Canvas& canvas, const Geometry& geometry, const Spot& spot, const core::Counter<Action>& qVals,
                 const std::map<Action, std::string>& valStrs, const ValueRange& range);

std::string getColor(double val, double minVal, double max);
// A square centred on pos with half side `size`, outline and fill `color`.
ItemId square(Canvas& canvas, Point pos, double size, const std::string& color, bool filled, double width);

}  // namespace graphicsTilescapeDisplay

// The window is the display's own canvas: start() opens it, and it closes
// when the display goes.
class GraphicsTilescapeDisplay final : public TilescapeDisplay {
 public:
  // Throws std::invalid_argument for a speed that is not greater than 0.
  explicit GraphicsTilescapeDisplay(TilescapePtr tilescape, double size = 120, double speed = 1.0);

  void start() override;
  void pause() override;
  void displayValues(ValueAgent& agent, std::optional<State> currentState = std::nullopt,
                     std::optional<std::string> message = std::nullopt) override;
  void displayNullValues(std::optional<State> currentState = std::nullopt,
                         std::optional<std::string> message = std::nullopt) override;
  void displayQValues(ValueAgent& agent, std::optional<State> currentState = std::nullopt,
                      std::optional<std::string> message = std::nullopt) override;

  const TilescapePtr tilescape;
  const double size;
  const double speed;

 private:
  const graphicsTilescapeDisplay::Geometry geometry_;
  Canvas canvas_;
};

}  // namespace mdplab::gridworld_ui
