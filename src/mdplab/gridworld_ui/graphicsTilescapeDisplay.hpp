#pragma once
// The Tilescape grid in a window: values with policy arrowheads, Q-values as
// four triangles per cell, or the bare layout, with the current state as a
// blue dot and a caption under the grid. Every drawing call ends with a wait
// of 0.05 / speed seconds, during which the window handles its events.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/gridworld_ui/graphicsUtils.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/framework/counter.hpp"

namespace tilescape {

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

  TilescapePtr tilescape;
  double size;
  double speed;
};

// The drawing functions behind the display. They share the geometry that
// setup sets, as the toolkit shares its one window.
namespace graphicsTilescapeDisplay {

using graphicsUtils::ItemId;
using graphicsUtils::Point;
using StateValues = framework::Counter<State>;
using Policy = std::map<State, MaybeAction>;

inline const std::string BACKGROUND_COLOR = graphicsUtils::formatColor(0, 0, 0);
inline const std::string EDGE_COLOR = graphicsUtils::formatColor(1, 1, 1);
inline const std::string OBSTACLE_COLOR = graphicsUtils::formatColor(0.5, 0.5, 0.5);
inline const std::string TEXT_COLOR = graphicsUtils::formatColor(1, 1, 1);
inline const std::string MUTED_TEXT_COLOR = graphicsUtils::formatColor(0.7, 0.7, 0.7);
inline const std::string LOCATION_COLOR = graphicsUtils::formatColor(0, 0, 1);

// Sets the geometry (cell side, grid height, margin) and opens the window.
void setup(const Tilescape& tilescape, const std::string& title = "Tilescape Display", double size = 120);

void drawNullValues(const Tilescape& tilescape, std::optional<State> currentState = std::nullopt,
                    const std::string& message = "");
void drawValues(const Tilescape& tilescape, const StateValues& values, const Policy& policy,
                std::optional<State> currentState = std::nullopt, const std::string& message = "State Values");
void drawQValues(const Tilescape& tilescape, const QValues& qValues, std::optional<State> currentState = std::nullopt,
                 const std::string& message = "State-Action Q-Values");

void drawSquare(int x, int y, double val, double min, double max, const std::optional<std::string>& valStr,
                const MaybeAction& action, bool isObstacle, bool isTerminal, bool isCurrent);
void drawNullSquare(const Grid& grid, int x, int y, bool isObstacle, bool isTerminal, bool isCurrent);
// qVals maps the cell's actions, in the MDP's order, to their Q-values;
// bestActions is accepted and not used.
void drawSquareQ(int x, int y, const framework::Counter<Action>& qVals, double minVal, double maxVal,
                 const std::map<Action, std::string>& valStrs, const ActionList& bestActions, bool isCurrent);

std::string getColor(double val, double minVal, double max);
// A square centred on pos with half side `size`, outline and fill `color`.
ItemId square(Point pos, double size, const std::string& color, bool filled, double width);
// Grid coordinates to window pixels.
Point to_screen(Point point);
void blank();

}  // namespace graphicsTilescapeDisplay
}  // namespace tilescape
