/*
 * Sizes a display window for a grid and gathers an agent's Q-values for the displays.
 */
#include "mdplab/gridworld/display.hpp"

namespace mdplab::gridworld {

WindowSize windowSizeFor(int width, int height, double cellSize) {
  const double margin = cellSize * 0.75;
  // For a 5 by 3 grid of 100-pixel cells, the 75-pixel margins give 550 by 400.
  return {(width - 1) * cellSize + margin * 2, (height - 0.5) * cellSize + margin * 2};
}

QValues agentQValues(const Tilescape& tilescape, ValueAgent& agent) {
  QValues qValues;
  for (const State& state : tilescape.getStates())
    for (const Action& action : tilescape.getPossibleActions(state))
      qValues[{state, action}] = agent.getQValue(state, action);
  return qValues;
}

}  // namespace mdplab::gridworld
