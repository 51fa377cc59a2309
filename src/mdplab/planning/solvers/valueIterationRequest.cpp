/*
 * Turns a caller's names and options into a ValueIterationRequest and runs the solver of the kind
 * it asks for. valueIterationRequest checks its inputs in a fixed order and resolves the names.
 * solveValueIteration repeats the checks, so a request built directly is checked too. It then
 * turns the tolerance into the strict bound the solvers test and caps runs told only a tolerance.
 * At discount 1 it wraps the caller's stopAfter with a divergence watch and throws after the run
 * if the watch saw divergence.
 */
#include "mdplab/planning/solvers/valueIterationRequest.hpp"

#include <limits>
#include <stdexcept>
#include <string>

#include "mdplab/planning/divergenceWatch.hpp"
#include "mdplab/planning/solvers/prioritizedSweeping.hpp"
#include "mdplab/planning/solvers/valueIterationArguments.hpp"

namespace mdplab::planning {

namespace {

void checkSpanRule(bool batch, std::optional<Stopping> stopping) {
  // No rule, or the change rule, passes for every kind.
  if (stopping == Stopping::span && !batch) throw std::invalid_argument("the span rule stops batch sweeps only");
}

ValueIterationKind kindNamed(std::string_view name) {
  if (name == "batch") return ValueIterationKind::batch;
  if (name == "gauss_seidel") return ValueIterationKind::gaussSeidel;
  if (name == "cyclic") return ValueIterationKind::cyclic;
  if (name == "prioritized") return ValueIterationKind::prioritized;
  throw std::invalid_argument("unknown kind of value iteration: \"" + std::string(name) +
                              "\" (use \"batch\", \"gauss_seidel\", \"cyclic\" or \"prioritized\")");
}

}  // namespace

ValueIterationRequest valueIterationRequest(std::string_view kind, std::optional<std::string_view> stopping,
                                            std::optional<long long> iterations, std::optional<double> tolerance,
                                            int threads) {
  checkIterations(iterations);
  checkTolerance(tolerance);
  // The stopping name is resolved before the kind, so an unknown rule is reported before an
  // unknown kind.
  const std::optional<Stopping> rule = stopping ? std::optional(stoppingNamed(*stopping)) : std::nullopt;
  // The raw name is compared, so "span" with an unknown kind name is refused as the span rule for
  // another kind.
  checkSpanRule(kind == "batch", rule);
  return {.kind = kindNamed(kind), .iterations = iterations, .tolerance = tolerance, .stopping = rule,
          .threads = threads};
}

Solution solveValueIteration(const TabularMdp& model, double discount, const ValueIterationRequest& request) {
  checkIterations(request.iterations);
  checkTolerance(request.tolerance);
  checkSpanRule(request.kind == ValueIterationKind::batch, request.stopping);
  const std::optional<double>& tolerance = request.tolerance;
  // The next double above the tolerance, so a solver's test residual < below holds exactly when
  // residual <= tolerance.
  const std::optional<double> below = tolerance ? std::optional(toleranceAtMost(*tolerance)) : std::nullopt;
  const auto n = static_cast<long long>(model.states());
  const bool cyclic = request.kind == ValueIterationKind::cyclic;
  // Told only a tolerance, the run is capped, and at discount 1 watched:
  // values without bound would otherwise be swept for ever. Below 1 the
  // sweeps contract (rewards within kLargestReward keep the values finite),
  // and a change held at the rounding of the values is no divergence.
  const bool capped = tolerance && !request.iterations;
  const bool watched = capped && discount == 1.0;
  // Cyclic turns and prioritized updates count per state, so the cap scales with the state count:
  // 50 states give a cap of 100000 * 50 turns.
  const long long perRound = cyclic || request.kind == ValueIterationKind::prioritized ? n : 1;
  auto most = [&](long long byDefault) {
    return request.iterations.value_or(capped ? kMostToleranceRounds * perRound : byDefault);
  };
  DivergenceWatch watch(cyclic ? n : 1, n);
  const std::function<bool(const PlanningReport&)> stopAfter = [&](const PlanningReport& report) {
    // Prioritized sweeping is never watched, but the caller's stopAfter is still asked.
    return (watched && request.kind != ValueIterationKind::prioritized && watch.diverged(report)) ||
           (request.stopAfter && request.stopAfter(report));
  };
  const Solution solution = [&] {
    switch (request.kind) {
      case ValueIterationKind::batch:
        return valueIteration(model, discount,
                              {.sweeps = most(kDefaultIterations), .tolerance = below, .stopping = request.stopping,
                               .threads = request.threads, .stopAfter = stopAfter});
      case ValueIterationKind::gaussSeidel:
        return gaussSeidelValueIteration(
            model, discount, {.sweeps = most(kDefaultIterations), .tolerance = below, .stopAfter = stopAfter});
      case ValueIterationKind::cyclic: {
        // To a tolerance, whole rounds only: it is met at the end of one
        // (rounding up stops short of wrapping past the largest count).
        const long long asked = most(kDefaultCyclicTurns);
        // Rounds up to whole rounds only with a tolerance. For example, 1000 asked over 300 states
        // gives 900, then 1200; exact multiples are kept, and the last step is skipped if adding n
        // would overflow.
        const long long whole = asked / n * n;
        const long long turns =
            !tolerance || whole == asked ? asked
            : whole <= std::numeric_limits<long long>::max() - n ? whole + n : whole;
        return cyclicValueIteration(model, discount, turns, below, stopAfter);
      }
      case ValueIterationKind::prioritized:
        // Prioritized sweeping gets the tolerance as given, not below, as its threshold theta.
        return prioritizedSweeping(model, discount, most(kDefaultIterations), tolerance.value_or(kDefaultTheta),
                                   stopAfter);
    }
    // Reached only by a value outside the enumerators.
    throw std::invalid_argument("unknown kind of value iteration");
  }();
  // Checked after the run, so a run stopped by divergence throws instead of returning its
  // solution.
  if (watch.hasDiverged()) throw std::invalid_argument(watch.explanation(cyclic ? "round" : "sweep"));
  return solution;
}

}  // namespace mdplab::planning
