#include "mdplab/planning/solvers/valueIterationRequest.hpp"

#include <limits>
#include <stdexcept>
#include <string>

#include "mdplab/planning/solvers/prioritizedSweeping.hpp"
#include "mdplab/planning/solvers/valueIterationArguments.hpp"

namespace mdplab::planning {

namespace {

// The most iterations of a run told only a tolerance: as good as none.
constexpr long long kUnlimited = std::numeric_limits<int>::max();

void checkSpanRule(bool batch, Stopping stopping) {
  if (stopping == Stopping::span && !batch) throw std::invalid_argument("the span rule stops batch sweeps only");
}

Stopping stoppingNamed(std::string_view name) {
  if (name == "change") return Stopping::change;
  if (name == "span") return Stopping::span;
  throw std::invalid_argument("unknown stopping rule: \"" + std::string(name) + "\" (use \"change\" or \"span\")");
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

ValueIterationRequest valueIterationRequest(std::string_view kind, std::string_view stopping,
                                            std::optional<long long> iterations, std::optional<double> tolerance,
                                            int threads) {
  checkIterations(iterations);
  checkTolerance(tolerance);
  const Stopping rule = stoppingNamed(stopping);
  checkSpanRule(kind == "batch", rule);
  return {.kind = kindNamed(kind), .iterations = iterations, .tolerance = tolerance, .stopping = rule,
          .threads = threads};
}

Solution solveValueIteration(const TabularMdp& model, double discount, const ValueIterationRequest& request) {
  checkIterations(request.iterations);
  checkTolerance(request.tolerance);
  checkSpanRule(request.kind == ValueIterationKind::batch, request.stopping);
  const std::optional<double>& tolerance = request.tolerance;
  const std::optional<double> below = tolerance ? std::optional(toleranceAtMost(*tolerance)) : std::nullopt;
  auto most = [&](long long byDefault) { return request.iterations.value_or(tolerance ? kUnlimited : byDefault); };
  switch (request.kind) {
    case ValueIterationKind::batch:
      return valueIteration(model, discount,
                            {.sweeps = most(kDefaultIterations), .tolerance = below, .stopping = request.stopping,
                             .threads = request.threads});
    case ValueIterationKind::gaussSeidel:
      return gaussSeidelValueIteration(model, discount, {.sweeps = most(kDefaultIterations), .tolerance = below});
    case ValueIterationKind::cyclic: {
      // To a tolerance, whole rounds only: it is met at the end of one.
      const auto n = static_cast<long long>(model.states());
      const long long turns = tolerance ? (most(kUnlimited) + n - 1) / n * n : most(kDefaultCyclicTurns);
      return cyclicValueIteration(model, discount, turns, below);
    }
    case ValueIterationKind::prioritized:
      return prioritizedSweeping(model, discount, most(kDefaultIterations), tolerance.value_or(kDefaultTheta));
  }
  throw std::invalid_argument("unknown kind of value iteration");
}

}  // namespace mdplab::planning
