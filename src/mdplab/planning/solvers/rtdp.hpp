#pragma once
// Real-time dynamic programming on a tabular model. Each trial starts in
// the start state and steps greedily on the current values (ties to the
// first action, as greedy() breaks them), backing up every state it leaves
// and drawing its successor from the model's row with the caller's
// generator, until a terminal state or the depth limit. The values start
// at an upper bound of the optimum (optimistic, so admissible for a
// maximum: optimisticValues) and backups keep them above it: the greedy walks go where the
// values are not yet known, and states no good policy reaches from the
// start are never visited.
//
// The labelled variant marks a state solved once every state its greedy
// policy reaches from it, through states not yet solved, has a Bellman
// residual within the tolerance (checked from the end of each trial back
// to its start; where one is not, those states are backed up instead). It
// stops once the start state is solved: its value then lies above the
// optimum by at most tolerance / (1 - discount).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/planning/convergence.hpp"
#include "mdplab/planning/tabularMdp.hpp"

namespace mdplab::planning {

// Trials of plain RTDP when not told otherwise.
inline constexpr long long kDefaultRtdpTrials = 1000;
// The most steps of one trial when not told otherwise.
inline constexpr long long kDefaultRtdpDepth = 10000;
// The residual within which a state counts as solved when not told otherwise.
inline constexpr double kDefaultRtdpTolerance = 1e-6;

struct RtdpSettings {
  // The most trials (the labelled variant stops earlier once the start is solved).
  long long trials = kDefaultRtdpTrials;
  // The most steps of a trial, 1 or more.
  long long depth = kDefaultRtdpDepth;
  bool labelled = false;
  // Solved labels need residuals at most this; plain RTDP reports
  // converged when the states its greedy policy reaches from the start all
  // have residuals at most this.
  double tolerance = kDefaultRtdpTolerance;
  // Where every non-terminal state's value starts: at or above its optimum.
  // None: optimisticValues'.
  std::optional<double> bound{};
  // Where the trials start; none: the model's start state (which rows
  // shared by shape leave at 0, as compileMdp.hpp says).
  std::optional<std::size_t> start{};
  // Asked after each trial (and every few thousand steps of a long one)
  // with the report so far, a trial cut short counted; true stops there.
  std::function<bool(const PlanningReport&)> stopAfter{};
};

struct RtdpRun {
  // By state: the value of every visited state, NaN for the others.
  std::vector<double> values;
  // By state, where its value started.
  std::vector<double> startValues;
  // By state, the greedy action on the values as the run left them (a
  // state never visited at its start value), -1 where terminal.
  std::vector<std::int32_t> policy;
  // The states visited, in the order of their first visit: those the trials
  // stepped on, and (labelled) those the solved checks looked at.
  std::vector<std::uint32_t> visited;
  // iterations: trials; sweeps: 0; backups: values written; residual: the
  // largest Bellman residual of the states the greedy policy reaches from
  // the start (Residual::bellman); converged: the labelled variant solved
  // the start, plain RTDP's residual is within the tolerance.
  PlanningReport report;
};

// The default bound U: the least U >= 0 with U >= r(s, a) + discount * q(s, a)
// * U for every pair, q(s, a) the chance that the pair leads to a state that
// is not terminal: the largest r / (1 - discount * q) over the pairs of
// positive expected reward r. The Bellman operator keeps values at most U
// at most U, so the optimum lies below it. A reward paid on the way out (a
// grid world's exit) counts once, not 1 / (1 - discount) times. Throws
// std::invalid_argument where discount * q is 1 for a pair of positive
// reward (discount 1, no end in sight).
double optimisticBound(const TabularMdp& model, double discount);

// Where the values start when no bound is given, by state: 0 where
// terminal or where no state offering a pair of positive reward can be
// reached, else optimisticBound * discount^k, k the fewest steps to such a
// state (by a breadth-first search back from them): nothing positive is
// paid before, nothing more than the bound after. So far from any reward
// the values start low, and trials go straight for the rewards rather
// than into every corner not yet seen. Throws as optimisticBound.
std::vector<double> optimisticValues(const TabularMdp& model, double discount);

// Throws std::invalid_argument for a discount outside [0, 1], a negative
// count of trials, a depth below 1, a negative or NaN tolerance, a bound
// that is not finite, or a start that is no state.
RtdpRun rtdp(const TabularMdp& model, double discount, const RtdpSettings& settings, core::MersenneTwister& generator);

}  // namespace mdplab::planning
