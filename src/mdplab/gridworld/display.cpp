#include "mdplab/gridworld/display.hpp"


namespace mdplab::gridworld {

QValues agentQValues(const Tilescape& tilescape, ValueAgent& agent) {
  QValues qValues;
  for (const State& state : tilescape.getStates())
    for (const Action& action : tilescape.getPossibleActions(state))
      qValues[{state, action}] = agent.getQValue(state, action);
  return qValues;
}

}  // namespace mdplab::gridworld
