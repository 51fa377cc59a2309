#pragma once
// What the grid world's and the crawler's numbered views share: the outcome
// of one step, and the arrays every such world offers Python.
#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>

#include "mdplab/core/types.hpp"

namespace mdplab::python {

// Where one step led.
struct Step {
  int state;
  double reward;
  bool terminal;
};

inline bool offers(const core::ActionList& legal, const core::Action& action) {
  return std::find(legal.begin(), legal.end(), action) != legal.end();
}

// The action a model row stands for: the action itself when offered, else
// the first offered one, so that the best value over the actions is unchanged.
inline const core::Action& rowAction(const core::ActionList& legal, const core::Action& action) {
  return offers(legal, action) ? action : legal.front();
}

// Legal actions as a 0/1 mask over all actions, one row per state.
template <class World>
pybind11::array_t<std::int8_t> actionMasks(const World& world) {
  pybind11::array_t<std::int8_t> masks({world.stateCount(), world.actionCount()});
  std::fill(masks.mutable_data(), masks.mutable_data() + masks.size(), std::int8_t{0});
  auto m = masks.template mutable_unchecked<2>();
  for (int s = 0; s < world.stateCount(); ++s)
    for (const auto& action : world.legalActions(world.stateAt(s))) m(s, world.actionIndex(action)) = 1;
  return masks;
}

// Zero-filled P and R arrays of shape (actions, states, states).
inline std::pair<pybind11::array_t<double>, pybind11::array_t<double>> zeroModel(int actions, int states) {
  pybind11::array_t<double> p({actions, states, states});
  pybind11::array_t<double> r({actions, states, states});
  std::fill(p.mutable_data(), p.mutable_data() + p.size(), 0.0);
  std::fill(r.mutable_data(), r.mutable_data() + r.size(), 0.0);
  return {std::move(p), std::move(r)};
}

}  // namespace mdplab::python
