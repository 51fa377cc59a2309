#pragma once
// What every Tilescape display offers, and what it shows of an agent.
#include <optional>
#include <string>
#include <utility>

#include "mdplab/agents/learningAgents.hpp"
#include "mdplab/core/counter.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"

namespace mdplab::gridworld {

using ValueAgent = agents::ValueEstimationAgent<State>;
// Q-values keyed by (state, action), as the displays show them.
using QValues = core::Counter<std::pair<State, Action>>;

// The size in pixels of the window that shows a grid of width by height
// cells of cellSize pixels: the outer cells' centres sit 0.75 cells from
// the edges, and the caption takes half a cell under the grid.
struct WindowSize {
  double width;
  double height;
};
WindowSize windowSizeFor(int width, int height, double cellSize);

// X counts a window's pixels in 16 bits: a larger side wraps around.
inline constexpr double kLargestWindowSide = 65535;

// The agent's Q-value of every action of every state, in the MDP's order.
QValues agentQValues(const Tilescape& tilescape, ValueAgent& agent);

// What every Tilescape display offers.
class TilescapeDisplay {
 public:
  virtual ~TilescapeDisplay() = default;
  virtual void start() = 0;
  virtual void pause() = 0;
  virtual void displayValues(ValueAgent& agent, std::optional<State> currentState = std::nullopt,
                             std::optional<std::string> message = std::nullopt) = 0;
  virtual void displayNullValues(std::optional<State> currentState = std::nullopt,
                                 std::optional<std::string> message = std::nullopt) = 0;
  virtual void displayQValues(ValueAgent& agent, std::optional<State> currentState = std::nullopt,
                              std::optional<std::string> message = std::nullopt) = 0;
};

}  // namespace mdplab::gridworld
