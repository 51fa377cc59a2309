// The bandit testbed for Python: one agent's many runs in C++, on threads
// and without the GIL, their sums per step and means per run as arrays.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "mdplab/bandits/runner.hpp"
#include "signalCheck.hpp"

namespace mdplab::python {

namespace {

namespace bandits = mdplab::bandits;

py::array_t<double> array(const std::vector<double>& values) {
  return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

// Only these two lowercase names are accepted; any other text, "Gaussian" included, becomes a
// Python ValueError quoting the value given.
bandits::ArmFamily family(const std::string& name) {
  if (name == "gaussian") return bandits::ArmFamily::Gaussian;
  if (name == "bernoulli") return bandits::ArmFamily::Bernoulli;
  throw py::value_error("the arms' family is \"gaussian\" or \"bernoulli\", not \"" + name + "\"");
}

// Thompson sampling models the arms' own family: a normal posterior for
// Gaussian arms, a Beta one for Bernoulli arms.
bandits::AgentSettings agent(const std::string& kind, bandits::ArmFamily arms, const py::dict& settings) {
  // A key missing from the dict falls back to the given default; a key that is present must cast
  // to double, or pybind11 raises a cast error.
  const auto get = [&](const char* name, double otherwise) {
    return settings.contains(name) ? settings[name].cast<double>() : otherwise;
  };
  if (kind == "epsilon_greedy") {
    bandits::EpsilonGreedySettings out{.epsilon = get("epsilon", 0.0), .initial = get("initial", 0.0)};
    // alpha is set only when the key is given and not None; otherwise out.alpha keeps whatever
    // EpsilonGreedySettings starts it at.
    if (settings.contains("alpha") && !settings["alpha"].is_none()) out.alpha = settings["alpha"].cast<double>();
    return out;
  }
  // An empty settings dict gives UcbSettings{.c = 2.0}.
  if (kind == "ucb") return bandits::UcbSettings{.c = get("c", 2.0)};
  if (kind == "gradient")
    return bandits::GradientSettings{
        .alpha = get("alpha", 0.1),
        .baseline = settings.contains("baseline") ? settings["baseline"].cast<bool>() : true};
  // For Bernoulli arms the settings dict is not read, so prior_mean and prior_sd are ignored
  // there.
  if (kind == "thompson") {
    if (arms == bandits::ArmFamily::Bernoulli) return bandits::ThompsonBernoulliSettings{};
    return bandits::ThompsonGaussianSettings{.priorMean = get("prior_mean", 0.0),
                                             .priorDeviation = get("prior_sd", 1.0)};
  }
  throw py::value_error("unknown bandit agent \"" + kind + "\": choose from epsilon_greedy, ucb, gradient, thompson");
}

py::dict runTestbed(const std::string& kind, const py::dict& settings, int runs, int steps, int arms,
                    std::uint32_t seed, double mean, bool nonstationary, const std::string& familyName, int threads) {
  const bandits::TestbedSettings testbed{
      .arms = arms, .family = family(familyName), .mean = mean, .nonstationary = nonstationary};
  const bandits::AgentSettings chosen = agent(kind, testbed.family, settings);
  const bandits::RunPlan plan{.runs = runs, .steps = steps, .seed = seed, .threads = threads};
  // The check runs before the GIL is released and before any run starts, so bad arguments fail
  // without doing any work.
  bandits::checkRun(testbed, chosen, plan);
  // The stop callback passed below polls signals.interrupted(), so an interrupt can end the runs
  // early by throwing Stopped.
  SignalCheck signals(1);
  bandits::TestbedCurves curves;
  try {
    // The release lasts only for this block, so the GIL is held again before the catch handler or
    // anything after it runs.
    py::gil_scoped_release released;
    curves = bandits::runTestbed(testbed, chosen, plan, [&] { return signals.interrupted(); });
  } catch (const bandits::Stopped&) {
    // If raisePending returns, curves is still default-built, and the arrays below are built from
    // it.
    signals.raisePending();
  }
  py::dict out;
  out["reward_sums"] = array(curves.rewardSums);
  out["reward_squares"] = array(curves.rewardSquares);
  out["optimal_counts"] = array(curves.optimalCounts);
  out["run_rewards"] = array(curves.runRewards);
  out["run_optimal"] = array(curves.runOptimal);
  return out;
}

}  // namespace

// All ten arguments are required and can be passed by the keyword names given here, such as
// family="bernoulli".
void bindBandits(py::module_& module) {
  module.def("bandit_testbed", &runTestbed, py::arg("agent"), py::arg("settings"), py::arg("runs"), py::arg("steps"),
             py::arg("arms"), py::arg("seed"), py::arg("mean"), py::arg("nonstationary"), py::arg("family"),
             py::arg("threads"),
             "Runs one bandit agent on the testbed; returns per step the rewards' sums and their squares' sums "
             "over the runs and the runs on an optimal arm, and per run its mean reward and its share of optimal "
             "arms");
}

}  // namespace mdplab::python
