#pragma once
// What value iteration is told, shared by the tabular solvers and the value
// iteration agents: each kind's iterations when none are given, prioritized
// sweeping's threshold, the checks of a count of iterations and a
// tolerance, and a tolerance met by a change at most that large.
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace mdplab::planning {

// Batch and Gauss-Seidel sweeps, prioritized sweeping's updates.
inline constexpr int kDefaultIterations = 100;
// Cyclic value iteration's single-state turns: one state each, so more.
inline constexpr int kDefaultCyclicTurns = 1000;
// Prioritized sweeping's threshold: a state whose backup would move it by
// no more is not queued.
inline constexpr double kDefaultTheta = 1e-5;
// Planning to a tolerance without a count of iterations stops after this
// many sweeps (rounds over every state for the cyclic kind, backups per
// state for prioritized sweeping), converged or not.
inline constexpr long long kMostToleranceRounds = 100000;

inline void checkIterations(std::optional<long long> iterations) {
  if (iterations && *iterations < 0)
    throw std::invalid_argument("iterations must be 0 or more, not " + std::to_string(*iterations));
}

inline void checkTolerance(std::optional<double> tolerance) {
  if (tolerance && !(*tolerance >= 0))
    throw std::invalid_argument("tolerance must be 0 or more, not " + std::to_string(*tolerance));
}

// The sweeps stop once a change is below their tolerance; handed this, they
// stop once it is at most `tolerance` (nothing lies between the two).
inline double toleranceAtMost(double tolerance) { return std::nextafter(tolerance, HUGE_VAL); }

}  // namespace mdplab::planning
