// Monte Carlo tree search over a tabular model for Python: a search that
// owns its generator and keeps its tree between decisions, searching with
// the GIL released and stopping at Ctrl-C.
#include <pybind11/numpy.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "bindings.hpp"
#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/planning/generativeModel.hpp"
#include "mdplab/planning/mcts.hpp"
#include "signalCheck.hpp"

namespace mdplab::python {

namespace {

// The model (shared with its Python owner), the adapter drawing from it,
// the generator and the search, in the order they are built.
class MctsSearch {
 public:
  MctsSearch(std::shared_ptr<const planning::TabularMdp> model, double discount, long long simulations,
             double exploration, long long depth, std::uint32_t seed)
      : model_(std::move(model)),
        sampled_(*model_),
        generator_(seed),
        search_(sampled_,
                {.discount = discount,
                 .simulations = simulations,
                 .exploration = exploration,
                 .depth = depth,
                 .stop = [this] { return signals_ != nullptr && signals_->interrupted(); }},
                generator_) {}

  std::size_t search(std::size_t state) {
    checkState(state, "state");
    // A simulation is a few dozen steps: the clock is looked at every 64th.
    SignalCheck signals(64);
    signals_ = &signals;
    std::size_t action = 0;
    {
      py::gil_scoped_release released;
      try {
        action = search_.search(state);
      } catch (...) {
        signals_ = nullptr;
        throw;
      }
    }
    signals_ = nullptr;
    signals.raisePending();
    return action;
  }

  // (means, visits) by action, NaN and 0 for the actions the root does not offer.
  py::tuple rootValues() const {
    const auto actions = static_cast<py::ssize_t>(model_->actions());
    py::array_t<double> means(actions);
    py::array_t<std::int64_t> visits(actions);
    double* mean = means.mutable_data();
    std::int64_t* count = visits.mutable_data();
    for (py::ssize_t a = 0; a < actions; ++a) {
      mean[a] = std::numeric_limits<double>::quiet_NaN();
      count[a] = 0;
    }
    for (const planning::RootValue& value : search_.rootValues()) {
      mean[value.action] = value.mean;
      count[value.action] = value.visits;
    }
    return py::make_tuple(means, visits);
  }

  void advance(std::size_t action, std::size_t next) {
    if (action >= model_->actions())
      throw py::value_error("action must be one of the model's " + std::to_string(model_->actions()) +
                            " actions, not " + std::to_string(action));
    checkState(next, "next state");
    search_.advance(action, next);
  }

  std::size_t size() const { return search_.size(); }

 private:
  void checkState(std::size_t state, const char* what) const {
    if (state >= model_->states())
      throw py::value_error(std::string(what) + " must be one of the model's " + std::to_string(model_->states()) +
                            " states, not " + std::to_string(state));
  }

  std::shared_ptr<const planning::TabularMdp> model_;
  planning::TabularGenerativeModel sampled_;
  core::MersenneTwister generator_;
  SignalCheck* signals_ = nullptr;
  planning::Mcts search_;
};

}  // namespace

void bindMcts(py::module_& module) {
  py::class_<MctsSearch>(module, "MctsSearch",
                         "Monte Carlo tree search (UCT) over a compiled model, its tree kept between decisions")
      .def(py::init<std::shared_ptr<planning::TabularMdp>, double, long long, double, long long, std::uint32_t>(),
           py::arg("model"), py::arg("discount"), py::arg("simulations"), py::arg("exploration"), py::arg("depth"),
           py::arg("seed"))
      .def("search", &MctsSearch::search, py::arg("state"), "Searches from state; the most visited action of the root")
      .def("root_values", &MctsSearch::rootValues, "(means, visits) of the root by action")
      .def("advance", &MctsSearch::advance, py::arg("action"), py::arg("next"),
           "Keeps the subtree of the step taken as the tree")
      .def_property_readonly("tree_size", &MctsSearch::size, "Nodes in the tree");
  module.attr("MCTS_SIMULATIONS") = planning::kDefaultMctsSimulations;
  module.attr("MCTS_EXPLORATION") = planning::kDefaultMctsExploration;
  module.attr("MCTS_DEPTH") = planning::kDefaultMctsDepth;
}

}  // namespace mdplab::python
