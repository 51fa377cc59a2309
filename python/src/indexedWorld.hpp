#pragma once
// What the grid world's and the crawler's numbered views share: the outcome
// of one step, and the arrays every such world offers Python.
#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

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
  // Legal lists live unchanged as long as the world, one per kind of state:
  // each one's action indices are looked up by name once.
  std::vector<std::pair<const core::ActionList*, std::vector<int>>> known;
  for (int s = 0; s < world.stateCount(); ++s) {
    const core::ActionList& legal = world.legalActions(world.stateAt(s));
    auto found = std::find_if(known.begin(), known.end(), [&](const auto& k) { return k.first == &legal; });
    if (found == known.end() || found->second.size() != legal.size()) {
      std::vector<int> indices;
      for (const auto& action : legal) indices.push_back(world.actionIndex(action));
      known.emplace_back(&legal, std::move(indices));
      found = std::prev(known.end());
    }
    for (const int a : found->second) m(s, a) = 1;
  }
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
