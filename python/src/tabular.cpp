// Tabular models for Python: built from NumPy arrays (viewed where they lie
// when their types fit), the grid world as one, their arrays back as
// read-only views, and the solvers, run with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "gridWorldCore.hpp"
#include "indexedWorld.hpp"
#include "mdplab/planning/solvers/bellman.hpp"
#include "mdplab/planning/solvers/finiteHorizon.hpp"
#include "mdplab/planning/solvers/policyEvaluation.hpp"
#include "mdplab/planning/solvers/stationaryDistribution.hpp"
#include "mdplab/planning/solvers/linearProgramming.hpp"
#include "mdplab/planning/solvers/modifiedPolicyIteration.hpp"
#include "mdplab/planning/solvers/policyIteration.hpp"
#include "mdplab/planning/solvers/valueIterationArguments.hpp"
#include "mdplab/planning/solvers/valueIterationRequest.hpp"
#include "mdplab/planning/compileMdp.hpp"
#include "planningReport.hpp"
#include "signalCheck.hpp"

namespace mdplab::python {

namespace {

using planning::Solution;
using planning::TabularMdp;
using ModelPtr = std::shared_ptr<TabularMdp>;

// A NumPy array of T in C order. With forcecast, pybind11 converts an argument of another dtype or
// layout into a new array instead of refusing it. A view taken of such an argument then covers
// that copy, not the caller's memory.
template <class T>
using Array = py::array_t<T, py::array::c_style | py::array::forcecast>;

// Spans the array's whole flat buffer. The span dangles once the array object dies, which is why
// fromRows puts every array it views into the objects the model keeps.
template <class T>
std::span<const T> view(const Array<T>& array) {
  return {array.data(), static_cast<std::size_t>(array.size())};
}

// Holds Python objects for as long as a model views their memory; the last
// copy may go away on any thread.
std::shared_ptr<const void> keepAlive(py::object objects) {
  // Dropping a py::object changes a reference count and needs the GIL, so the deleter takes the
  // GIL itself. The model's last owner may be released inside a GIL-released solver call, or
  // during construction under the release further down.
  return std::shared_ptr<const void>(new py::object(std::move(objects)), [](const py::object* held) {
    py::gil_scoped_acquire gil;
    delete held;
  });
}

// Per action (row starts, next states, probabilities, rewards per entry or
// None), S + 1 row starts each; rewards S x A or None.
ModelPtr fromRows(std::size_t states, const std::vector<py::tuple>& rows, std::optional<Array<double>> rewards,
                  std::size_t start, bool keepTransitionRewards) {
  // Every array viewed goes here, including arrays that the casts below newly built by conversion.
  // Without this, those arrays would die with this function's locals and leave the model's views
  // dangling.
  py::list held;
  // The model gets one action per tuple in rows, in order; actions starts empty and fills in the
  // loop.
  planning::TabularArrays arrays{.states = states, .actions = {}, .rewards = {}, .owner = {},
                                 .keepTransitionRewards = keepTransitionRewards, .start = start};
  for (const py::tuple& row : rows) {
    if (row.size() != 4) throw std::invalid_argument("each action's rows are (row starts, next states, probabilities, rewards or None)");
    // Each cast may return a converted copy. The view must be taken of this object, and this same
    // object must be held, or the span points into freed memory.
    auto rowStart = row[0].cast<Array<std::int64_t>>();
    auto column = row[1].cast<Array<std::int32_t>>();
    auto probability = row[2].cast<Array<double>>();
    planning::SparseRowsView m{.rowStart = view(rowStart), .column = view(column), .probability = view(probability)};
    held.append(rowStart);
    held.append(column);
    held.append(probability);
    // None here leaves m.reward empty: that action has no per-entry rewards.
    if (!row[3].is_none()) {
      auto reward = row[3].cast<Array<double>>();
      m.reward = view(reward);
      held.append(reward);
    }
    arrays.actions.push_back(m);
  }
  // The S x A rewards are optional too; when given, they are viewed and held like the rows.
  if (rewards) {
    arrays.rewards = view(*rewards);
    held.append(*rewards);
  }
  // The list moves into the owner handle, so the model alone now keeps every viewed array alive.
  arrays.owner = keepAlive(std::move(held));
  // Released only after all Python work is done. Being declared after held, it is destroyed first,
  // so the GIL is back before held and rewards are destroyed. If the constructor throws, the
  // owner's deleter takes the GIL on its own.
  py::gil_scoped_release gil;  // the checks read every entry
  return std::make_shared<TabularMdp>(std::move(arrays));
}

// Only transitions' shape is checked here: 3-D with square last two axes. For example, 4 actions
// over 10 states is (4, 10, 10). The rewards are passed on as a flat view.
ModelPtr fromDense(const Array<double>& transitions, const Array<double>& rewards, std::size_t start) {
  if (transitions.ndim() != 3 || transitions.shape(1) != transitions.shape(2))
    throw std::invalid_argument("transitions: a dense array is (actions, states, states)");
  const auto actions = static_cast<std::size_t>(transitions.shape(0));
  const auto states = static_cast<std::size_t>(transitions.shape(1));
  // The views stay valid while the GIL is released: the caller's argument objects outlive this
  // call.
  py::gil_scoped_release gil;
  return std::make_shared<TabularMdp>(TabularMdp::fromDense(states, actions, view(transitions), view(rewards), start));
}

ModelPtr fromGrid(const GridWorldCore& world) {
  // Compiles the grid with its rows stored as matrices and keeps only the compiled model from the
  // result.
  return std::make_shared<TabularMdp>(
      planning::compileMdp(*world.tilescape(), GridWorldCore::actions(), planning::RowStorage::matrices, false).model);
}

// The model's arrays are shown only where it keeps them in matrices.
void checkMatrices(const TabularMdp& model) {
  // Models whose rows are shared by shape have no per-action arrays, so rows and rewards refuse
  // them here.
  if (model.sharesShapes()) throw std::invalid_argument("the model's rows are shared by shape: it has no arrays to show");
}

// A read-only array over memory the model holds; the model object is its base.
template <class T>
py::array readOnly(const T* data, std::vector<py::ssize_t> shape, py::object model) {
  // Empty strides give C order. Passing the model object as base keeps the model alive for as long
  // as Python holds the array. Clearing the write flag keeps Python from writing into the model's
  // memory.
  py::array array(py::dtype::of<T>(), std::move(shape), {}, data, model);
  array.attr("setflags")(py::arg("write") = false);
  return array;
}

// Takes self as a Python object, not a reference, so it can serve as the base of the views
// returned.
py::tuple actionRows(py::object self, std::size_t a) {
  const TabularMdp& model = self.cast<const TabularMdp&>();
  if (a >= model.actions()) throw std::out_of_range("action " + std::to_string(a) + " is outside the model's actions");
  // A stride other than 1 means the rows are not laid out as one plain matrix for this action.
  if (model.sharesShapes() || model.rowStride(a) != 1) throw std::invalid_argument("the model's rows are not one matrix per action");
  const auto n = static_cast<py::ssize_t>(model.states());
  // rowStarts has states + 1 entries, and the last one is the entry count. For example, starts [0,
  // 2, 3, 5] over 3 states give 5 entries.
  const auto entries = static_cast<py::ssize_t>(model.rowStarts(a)[n]);  // counted from the arrays' start
  // Null when the model keeps no per-transition rewards for this action; the tuple then ends in
  // None.
  const double* rewards = model.transitionRewards(a);
  return py::make_tuple(readOnly(model.rowStarts(a), {n + 1}, self), readOnly(model.columns(a), {entries}, self),
                        readOnly(model.probabilities(a), {entries}, self),
                        rewards ? py::object(readOnly(rewards, {entries}, self)) : py::object(py::none()));
}

py::array_t<std::int8_t> actionMask(const TabularMdp& model) {
  // A new writable (states, actions) array, unlike the read-only views: 1 where the state offers
  // the action, 0 otherwise.
  py::array_t<std::int8_t> mask({model.states(), model.actions()});
  auto m = mask.mutable_unchecked<2>();
  for (std::size_t s = 0; s < model.states(); ++s)
    for (std::size_t a = 0; a < model.actions(); ++a)
      m(static_cast<py::ssize_t>(s), static_cast<py::ssize_t>(a)) = model.offers(s, a) ? 1 : 0;
  return mask;
}

// (values, policy, report), the report of the planner named.
py::tuple result(const Solution& solution, const std::string& kind) {
  // Built from a pointer with no base, the array copies the data, so it outlives the Solution it
  // came from.
  py::array_t<double> values(static_cast<py::ssize_t>(solution.values.size()), solution.values.data());
  py::array_t<int> policy(static_cast<py::ssize_t>(solution.policy.size()), solution.policy.data());
  return py::make_tuple(values, policy, reportDict(solution.report, kind));
}

// A call with the GIL released, handed a check that stops it soon after
// Ctrl-C (asked about signals on every `stride`-th call: a sweep each,
// single-state turns more often); KeyboardInterrupt then.
template <class Solve>
auto released(unsigned stride, Solve&& solve) {
  // The check lives on this stack frame, and the lambda refers to it, so solvers must not keep the
  // lambda after returning. The optional lets the result be built inside the release scope without
  // needing a default constructor. An exception from solve leaves after the GIL is taken back.
  SignalCheck signals(stride);
  auto interrupted = [&](const planning::PlanningReport&) { return signals.interrupted(); };
  std::optional<decltype(solve(interrupted))> solution;
  {
    py::gil_scoped_release gil;
    solution.emplace(solve(interrupted));
  }
  // Turns a signal handler's exception, such as KeyboardInterrupt, into error_already_set now that
  // the GIL is held again.
  signals.raisePending();
  return std::move(*solution);
}

// kind: batch, gauss_seidel, cyclic or prioritized, as the library's
// request reads them (valueIterationRequest.hpp).
py::tuple valueIteration(const TabularMdp& model, double discount, std::optional<long long> iterations,
                         std::optional<double> tolerance, const std::string& kind,
                         const std::optional<std::string>& stopping, int threads) {
  planning::ValueIterationRequest request =
      planning::valueIterationRequest(kind, stopping, iterations, tolerance, threads);
  // cyclic and prioritized back up a single state per turn and are asked every 64th time; batch
  // and gauss_seidel are asked after each sweep.
  const unsigned stride = kind == "cyclic" || kind == "prioritized" ? 64 : 1;
  return result(released(stride, [&](auto interrupted) {
                  // Set inside the lambda because interrupted exists only within released.
                  request.stopAfter = interrupted;
                  return planning::solveValueIteration(model, discount, request);
                }),
                kind);
}

py::tuple policyIteration(const TabularMdp& model, double discount, std::optional<long long> iterations,
                          int threads) {
  planning::PolicyIterationSettings settings{.threads = threads};
  // Without iterations, the settings keep their own default for improvements.
  if (iterations) settings.improvements = *iterations;
  return result(released(1, [&](auto interrupted) {
                  settings.stopAfter = interrupted;
                  return planning::policyIteration(model, discount, settings);
                }),
                "policy_iteration");
}

py::tuple modifiedPolicyIteration(const TabularMdp& model, double discount, double tolerance, int evaluationSweeps,
                                  std::optional<long long> iterations, const std::string& stopping, int threads) {
  planning::ModifiedPolicyIterationSettings settings{.tolerance = planning::toleranceAtMost(tolerance),
                                                     .evaluationSweeps = evaluationSweeps,
                                                     .stopping = planning::stoppingNamed(stopping),
                                                     .threads = threads};
  if (iterations) settings.improvements = *iterations;
  return result(released(1, [&](auto interrupted) {
                  settings.stopAfter = interrupted;
                  return planning::modifiedPolicyIteration(model, discount, settings);
                }),
                "modified_policy_iteration");
}

py::tuple linearProgramming(const TabularMdp& model, double discount) {
  return result(released(1, [&](auto interrupted) {
                  return planning::linearProgramming(model, discount, {.stopAfter = interrupted});
                }),
                "linear_programming");
}

py::tuple finiteHorizon(const TabularMdp& model, long long horizon, double discount) {
  if (horizon < 0) throw std::invalid_argument("horizon must be 0 or more, not " + std::to_string(horizon));
  // horizon 0 is allowed. For example, horizon 3 over 5 states gives values shaped (4, 5) and a
  // policy shaped (3, 5); horizon 0 gives (1, 5) and (0, 5).
  const planning::FiniteHorizonSolution solution = released(1, [&](auto interrupted) {
    return planning::finiteHorizon(model, static_cast<std::size_t>(horizon), discount, interrupted);
  });
  const auto n = static_cast<py::ssize_t>(model.states());
  const auto t = static_cast<py::ssize_t>(horizon);
  // Copied out of the solution, as in result.
  py::array_t<double> values({t + 1, n}, solution.values.data());
  py::array_t<int> policy({t, n}, solution.policy.data());
  return py::make_tuple(values, policy);
}

// Values given per state, one for each.
std::vector<double> stateValues(const TabularMdp& model, const std::vector<double>& v) {
  // Returns a copy once the length matches the state count.
  if (v.size() != model.states())
    throw std::invalid_argument("values: " + std::to_string(v.size()) + " for " + std::to_string(model.states()) +
                                " states");
  return v;
}

// (T v, the greedy policy under v).
py::tuple bellmanOperator(const TabularMdp& model, const std::vector<double>& v, double discount) {
  planning::checkDiscount("the Bellman operator", discount, true);
  const std::vector<double> values = stateValues(model, v);
  std::vector<double> backedUp(values.size());
  std::vector<std::int32_t> policy(values.size());
  // Fills backedUp and policy in one pass over the states, from the values given.
  planning::greedySweep(model, discount, values, backedUp, &policy);
  return py::make_tuple(arrayOwning(std::move(backedUp)), arrayOwning(std::move(policy)));
}

py::array greedyPolicy(const TabularMdp& model, const std::vector<double>& v, double discount) {
  planning::checkDiscount("the greedy policy", discount, true);
  return arrayOwning(planning::greedyPolicy(model, discount, stateValues(model, v)));
}

// The policy's values, exact (policy iteration's evaluation); each state's
// action one it offers, -1 for a terminal state.
// Refuses a policy that is not one action the state offers per state, -1
// for a terminal one.
void checkPolicy(const TabularMdp& model, const std::vector<std::int32_t>& policy) {
  // For example, with 2 actions a non-terminal state given 2 or -1 is refused, and so is a
  // terminal state given 0.
  if (policy.size() != model.states())
    throw std::invalid_argument("policy: " + std::to_string(policy.size()) + " actions for " +
                                std::to_string(model.states()) + " states");
  for (std::size_t s = 0; s < policy.size(); ++s) {
    const bool terminal = model.isTerminal(s);
    const std::int32_t a = policy[s];
    if (terminal ? a != -1 : (a < 0 || static_cast<std::size_t>(a) >= model.actions() ||
                              !model.offers(s, static_cast<std::size_t>(a))))
      throw std::invalid_argument("policy: state " + std::to_string(s) + " does not offer action " +
                                  std::to_string(a) + (terminal ? " (it is terminal: -1)" : ""));
  }
}

py::array evaluatePolicy(const TabularMdp& model, const std::vector<std::int32_t>& policy, double discount,
                         int threads) {
  checkPolicy(model, policy);
  std::vector<double> values;
  // The solver's return value is dropped; the values come back through the values argument.
  // stopNow adapts the report-taking check by passing it an empty report.
  released(1, [&](auto interrupted) {
    return planning::evaluatePolicy(model, policy, discount, values,
                                    {.threads = threads,
                                     .stopNow = [&] { return interrupted(planning::PlanningReport{}); }});
  });
  return arrayOwning(std::move(values));
}

py::array stationaryDistribution(const TabularMdp& model, const std::vector<std::int32_t>& policy) {
  checkPolicy(model, policy);
  std::vector<double> shares;
  {
    // Runs without a SignalCheck, so Ctrl-C takes effect only after the call returns.
    py::gil_scoped_release gil;
    shares = planning::stationaryDistribution(model, policy);
  }
  return arrayOwning(std::move(shares));
}

}  // namespace

void bindTabular(py::module_& module) {
  // The shared_ptr holder lets the models made here be held jointly by Python and by C++ objects
  // that take a shared pointer, such as the MCTS search.
  py::class_<TabularMdp, ModelPtr>(module, "TabularModel",
                                   "A tabular model in C++: per action a matrix in compressed sparse rows")
      .def_static("from_rows", &fromRows, py::arg("states"), py::arg("rows"), py::arg("rewards"), py::arg("start"),
                  py::arg("keep_transition_rewards") = false)
      .def_static("from_dense", &fromDense, py::arg("transitions"), py::arg("rewards"), py::arg("start"))
      .def_static("from_grid", &fromGrid, py::arg("world"))
      .def_property_readonly("num_states", &TabularMdp::states)
      .def_property_readonly("num_actions", &TabularMdp::actions)
      .def_property_readonly("start", &TabularMdp::start)
      .def_property_readonly("transitions", &TabularMdp::transitions)
      .def_property_readonly("memory_bytes", &TabularMdp::memoryBytes)
      .def_property_readonly("keeps_transition_rewards", &TabularMdp::keepsTransitionRewards)
      .def("action_mask", &actionMask)
      .def("rows", &actionRows, py::arg("action"), "(row starts, next states, probabilities, rewards or None), read-only")
      .def("rewards",
           [](py::object self) {
             const TabularMdp& model = self.cast<const TabularMdp&>();
             checkMatrices(model);
             // An S x A read-only view whose base is the Python model object.
             return readOnly(model.rewards(), {static_cast<py::ssize_t>(model.states()),
                                               static_cast<py::ssize_t>(model.actions())}, self);
           })
      .def("entries_address", [](const TabularMdp& model, std::size_t a) {
        checkMatrices(model);
        // The address of action a's probability entries, as an integer.
        return reinterpret_cast<std::uintptr_t>(model.probabilities(a));
      });
  // Set once at import, from what the planning library reports.
  module.attr("has_linear_programming") = planning::linearProgrammingAvailable();
  module.def("tabular_value_iteration", &valueIteration, py::arg("model"), py::arg("discount"),
             py::arg("iterations") = py::none(), py::arg("tolerance") = py::none(), py::arg("kind") = "batch",
             py::arg("stopping") = py::none(), py::arg("threads") = 1);
  module.def("policy_iteration", &policyIteration, py::arg("model"), py::arg("discount"),
             py::arg("iterations") = py::none(), py::arg("threads") = 1);
  module.def("modified_policy_iteration", &modifiedPolicyIteration, py::arg("model"), py::arg("discount"),
             py::arg("tolerance"), py::arg("evaluation_sweeps"), py::arg("iterations") = py::none(),
             py::arg("stopping") = "span", py::arg("threads") = 1);
  module.def("linear_programming", &linearProgramming, py::arg("model"), py::arg("discount"));
  module.def("bellman_operator", &bellmanOperator, py::arg("model"), py::arg("values"), py::arg("discount"));
  module.def("greedy_policy", &greedyPolicy, py::arg("model"), py::arg("values"), py::arg("discount"));
  module.def("evaluate_policy", &evaluatePolicy, py::arg("model"), py::arg("policy"), py::arg("discount"),
             py::arg("threads") = 1);
  module.def("stationary_distribution", &stationaryDistribution, py::arg("model"), py::arg("policy"));
  module.def("finite_horizon", &finiteHorizon, py::arg("model"), py::arg("horizon"), py::arg("discount"));
}

}  // namespace mdplab::python
