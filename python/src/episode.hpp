#pragma once
// An episode of a numbered world as a Python environment plays it: the
// library's episode (its step count, limit and end) and each state's action
// mask, kept beside the world so that one call from Python makes a whole
// env.step: (observation, reward, terminated, truncated, info).
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "indexedWorld.hpp"
#include "maskRows.hpp"
#include "mdplab/agents/numberedEpisode.hpp"

namespace mdplab::python {

template <class World>
class Episode {
 public:
  // masks: the world's read-only action masks, whose rows go into each step's info.
  Episode(World& world, const MaskRows::Masks& masks) : world_(world), maskRows_(checked(world, masks)) {}

  agents::NumberedEpisode state;

  int reset() { return state.start(world_); }

  const pybind11::object& maskRow(int state) const { return maskRows_.at(state); }

  pybind11::tuple step(int action) {
    const agents::EpisodeStep taken = state.step(world_, action);
    pybind11::dict info;
    info["action_mask"] = maskRows_[taken.state];
    return pybind11::make_tuple(taken.state, taken.reward, taken.terminated, taken.truncated, std::move(info));
  }

 private:
  // The masks, refused unless they hold a row per state of the world.
  static const MaskRows::Masks& checked(const World& world, const MaskRows::Masks& masks) {
    if (masks.ndim() != 2 || masks.shape(0) != world.stateCount())
      throw std::invalid_argument("an episode's masks need a row per state (" + std::to_string(world.stateCount()) +
                                  ")");
    return masks;
  }

  World& world_;
  MaskRows maskRows_;
};

// Binds Episode<World> as `name`: made by world.episode(masks), which it keeps alive.
template <class World, class Type>
void bindEpisode(pybind11::module_& module, Type& worldType, const char* name) {
  namespace py = pybind11;
  py::class_<Episode<World>>(module, name, "An episode's step count and end, stepped in one call")
      .def_property(
          "steps", [](const Episode<World>& episode) { return episode.state.steps; },
          [](Episode<World>& episode, long long steps) { episode.state.steps = steps; })
      .def_property(
          "max_steps", [](const Episode<World>& episode) { return episode.state.limit.maxSteps; },
          [](Episode<World>& episode, long long maxSteps) { episode.state.limit.maxSteps = maxSteps; })
      .def_property(
          "ended", [](const Episode<World>& episode) { return episode.state.ended; },
          [](Episode<World>& episode, bool ended) { episode.state.ended = ended; })
      .def(
          "restore",
          [](Episode<World>& episode, long long steps, long long maxSteps, bool ended) {
            episode.state = agents::NumberedEpisode::restored(steps, maxSteps, ended);
          },
          py::arg("steps"), py::arg("max_steps"), py::arg("ended"), "Puts back a saved episode, checked")
      .def("reset", &Episode<World>::reset)
      .def("step", &Episode<World>::step, py::arg("action"))
      .def("mask_row", &Episode<World>::maskRow, py::arg("state"), "A state's row of the masks, a read-only view");
  worldType.def(
      "episode",
      [](World& world, const MaskRows::Masks& masks) { return std::make_unique<Episode<World>>(world, masks); },
      py::arg("masks"), py::keep_alive<0, 1>());
}

}  // namespace mdplab::python
