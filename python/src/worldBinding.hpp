#pragma once
// What every numbered world offers Python alike: its sizes, reset and step,
// the current state, the rule for actions a state does not offer, its saved
// state, the action masks and the model arrays. Each world's binding adds
// what is its own (seeding, restoring, naming states) beside these.
#include <pybind11/pybind11.h>

#include "indexedWorld.hpp"

namespace mdplab::python {

// denseModel(world) gives (P, R) as dense arrays; sparseModel(world, part)
// gives P or R as compressed sparse rows per action.
template <class World, class DenseModel, class SparseModelOf>
void bindNumberedWorld(pybind11::class_<World>& type, DenseModel denseModel, SparseModelOf sparseModel) {
  namespace py = pybind11;
  type.def_property_readonly("state_count", &World::stateCount)
      .def_property_readonly("action_count", &World::actionCount)
      .def("reset", &World::reset)
      .def("step",
           [](World& world, int action) {
             const Step step = world.step(action);
             return py::make_tuple(step.state, step.reward, step.terminal);
           },
           py::arg("action"))
      .def_property_readonly("current", &World::current)
      .def_property("refuses_illegal_actions", &World::refusesIllegalActions, &World::refuseIllegalActions)
      .def("save_state", &World::saveState)
      .def("action_masks", &actionMasks<World>)
      .def("dense_model", denseModel)
      .def("sparse_model",
           [sparseModel](const World& world, bool rewards) {
             return sparseModel(world, rewards ? SparseModel::Part::rewards : SparseModel::Part::transitions);
           },
           py::arg("rewards"));
}

}  // namespace mdplab::python
