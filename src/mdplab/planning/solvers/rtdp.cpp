#include "mdplab/planning/solvers/rtdp.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

#include "mdplab/core/clock.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/planning/generativeModel.hpp"
#include "mdplab/planning/solvers/bellman.hpp"

namespace mdplab::planning {

namespace {

constexpr std::uint8_t kVisited = 1;
constexpr std::uint8_t kSolved = 2;
// Steps of a trial between two questions whether to stop.
constexpr long long kStepsBetweenAsks = 4096;

// One run's trials on the rows of a model, its values in place.
template <class Rows>
class Trials {
 public:
  Trials(const Rows& rows, std::size_t start, double discount, double tolerance, core::MersenneTwister& generator,
         RtdpRun& run)
      : rows_(rows),
        start_(start),
        discount_(discount),
        tolerance_(tolerance),
        generator_(generator),
        run_(run),
        flags_(rows.size(), 0),
        mark_(rows.size(), 0) {}

  // One trial; the labelled variant's path gets the states it stepped on,
  // and its trial ends at a solved state, whose value no longer changes.
  // A long trial asks stop() every kStepsBetweenAsks steps; false when it
  // said to stop there.
  template <class Stop>
  bool trial(long long depth, bool labelled, Stop&& stop) {
    path_.clear();
    std::size_t s = start_;
    for (long long step = 0;; ++step) {
      if (labelled && solved(s)) break;
      visit(s);
      if (labelled) path_.push_back(s);
      if (rows_.isTerminal(s) || step == depth) break;
      if (step > 0 && step % kStepsBetweenAsks == 0 && stop()) return false;
      s = successor(s, static_cast<std::size_t>(update(s)));
    }
    return true;
  }

  // The labelled variant's checks, from the trial's end back to its start,
  // until one finds a state not yet within the tolerance.
  void labelPath() {
    for (auto s = path_.rbegin(); s != path_.rend(); ++s)
      if (!checkSolved(*s)) return;
  }

  bool startSolved() const { return solved(start_); }

  // The largest Bellman residual of the states the greedy policy reaches
  // from the start (none of them is marked visited by looking).
  double greedyResidual() {
    double residual = 0.0;
    reachable(start_, false, [&](std::size_t, double gap) {
      residual = std::max(residual, gap);
      return true;
    });
    return residual;
  }

 private:
  bool solved(std::size_t s) const { return (flags_[s] & kSolved) != 0; }

  void visit(std::size_t s) {
    if (flags_[s] & kVisited) return;
    flags_[s] |= kVisited;
    run_.visited.push_back(static_cast<std::uint32_t>(s));
  }

  // Backs s up; its greedy action under the values before.
  int update(std::size_t s) {
    const Greedy best = rows_.greedy(s, discount_, run_.values.data());
    run_.values[s] = best.value;
    ++run_.report.backups;
    return best.action;
  }

  // The next state of action a in s, drawn by the row's probabilities.
  std::size_t successor(std::size_t s, std::size_t a) {
    return drawOutcome(rows_, s, a, core::uniformFrom(generator_)).next;
  }

  // Calls onState(s, residual) for the states that the greedy policy
  // reaches from `from` (skipping solved ones where skipSolved), depth
  // first, a terminal one's residual 0; a state whose call answers false is
  // not expanded.
  template <class Visit>
  void reachable(std::size_t from, bool skipSolved, Visit&& onState) {
    if (++stamp_ == 0) {  // the stamps wrapped around: start the marks afresh
      std::fill(mark_.begin(), mark_.end(), 0);
      stamp_ = 1;
    }
    open_.clear();
    if (!(skipSolved && solved(from))) {
      mark_[from] = stamp_;
      open_.push_back(from);
    }
    const double* v = run_.values.data();
    while (!open_.empty()) {
      const std::size_t s = open_.back();
      open_.pop_back();
      if (rows_.isTerminal(s)) {
        onState(s, 0.0);
        continue;
      }
      const Greedy best = rows_.greedy(s, discount_, v);
      if (!onState(s, std::fabs(best.value - v[s]))) continue;
      rows_.forEachOutcome(s, static_cast<std::size_t>(best.action), [&](std::size_t next, double p, double) {
        if (p > 0.0 && !(skipSolved && solved(next)) && mark_[next] != stamp_) {
          mark_[next] = stamp_;
          open_.push_back(next);
        }
      });
    }
  }

  // Labels s and the states its greedy policy reaches solved when all of
  // them are within the tolerance; otherwise backs up those it looked at,
  // the last first.
  bool checkSolved(std::size_t s) {
    bool consistent = true;
    closed_.clear();
    reachable(s, true, [&](std::size_t here, double gap) {
      closed_.push_back(here);
      if (gap <= tolerance_) return true;
      consistent = false;
      return false;
    });
    for (std::size_t here : closed_) visit(here);
    if (consistent) {
      for (std::size_t here : closed_) flags_[here] |= kSolved;
      return true;
    }
    for (auto here = closed_.rbegin(); here != closed_.rend(); ++here) update(*here);
    return false;
  }

  const Rows& rows_;
  std::size_t start_;
  double discount_;
  double tolerance_;
  core::MersenneTwister& generator_;
  RtdpRun& run_;
  std::vector<std::uint8_t> flags_;
  std::vector<std::uint32_t> mark_;  // == stamp_: met in the current search
  std::uint32_t stamp_ = 0;
  std::vector<std::size_t> path_, open_, closed_;
};

void checkSettings(const RtdpSettings& settings, std::size_t states) {
  if (settings.trials < 0)
    throw std::invalid_argument("rtdp: the number of trials must be 0 or more, not " + std::to_string(settings.trials));
  if (settings.depth < 1)
    throw std::invalid_argument("rtdp: the depth limit must be 1 or more, not " + std::to_string(settings.depth));
  if (!(settings.tolerance >= 0))
    throw std::invalid_argument("rtdp: the tolerance must be 0 or more, not " + std::to_string(settings.tolerance));
  if (settings.bound && !std::isfinite(*settings.bound))
    throw std::invalid_argument("rtdp: the bound must be a finite number");
  if (settings.start && *settings.start >= states)
    throw std::invalid_argument("rtdp: the start state " + std::to_string(*settings.start) + " is not one of the " +
                                std::to_string(states) + " states");
}

}  // namespace

namespace {

// optimisticBound, marking the states that offer a pair of positive reward.
double boundAndPayers(const TabularMdp& model, double discount, std::vector<std::uint8_t>* pays) {
  double bound = 0.0;
  model.withRows([&](const auto& rows) {
    for (std::size_t s = 0; s < rows.size(); ++s)
      for (std::size_t a = 0; a < model.actions(); ++a) {
        if (!rows.offers(s, a)) continue;
        double reward = 0.0, goesOn = 0.0;
        rows.forEachOutcome(s, a, [&](std::size_t next, double p, double r) {
          reward += p * r;
          if (!rows.isTerminal(next)) goesOn += p;
        });
        if (reward <= 0.0) continue;
        if (pays) (*pays)[s] = 1;
        const double kept = discount * std::min(goesOn, 1.0);
        if (kept >= 1.0)
          throw std::invalid_argument(
              "rtdp: with discount 1 a positive reward that need not end the episode bounds no value: give a bound "
              "of the values");
        bound = std::max(bound, reward / (1.0 - kept));
      }
  });
  return bound;
}

}  // namespace

double optimisticBound(const TabularMdp& model, double discount) { return boundAndPayers(model, discount, nullptr); }

std::vector<double> optimisticValues(const TabularMdp& model, double discount) {
  const std::size_t n = model.states();
  std::vector<std::uint8_t> pays(n, 0);
  const double bound = boundAndPayers(model, discount, &pays);
  // Steps to the nearest state that pays, breadth first backwards.
  std::vector<std::int64_t> steps(n, -1);
  std::vector<std::uint32_t> queue;
  for (std::size_t s = 0; s < n; ++s)
    if (pays[s]) {
      steps[s] = 0;
      queue.push_back(static_cast<std::uint32_t>(s));
    }
  const Predecessors predecessors = model.predecessors();
  for (std::size_t next = 0; next < queue.size(); ++next) {
    const std::uint32_t s = queue[next];
    for (const std::uint32_t* p = predecessors.begin(s); p != predecessors.end(s); ++p)
      if (steps[*p] < 0) {
        steps[*p] = steps[s] + 1;
        queue.push_back(*p);
      }
  }
  std::vector<double> values(n, 0.0);
  for (std::size_t s = 0; s < n; ++s)
    if (steps[s] >= 0 && !model.isTerminal(s)) values[s] = bound * std::pow(discount, static_cast<double>(steps[s]));
  return values;
}

RtdpRun rtdp(const TabularMdp& model, double discount, const RtdpSettings& settings, core::MersenneTwister& generator) {
  checkDiscount("rtdp", discount, true);
  checkSettings(settings, model.states());
  const double started = core::secondsNow();
  RtdpRun run;
  if (settings.bound) {
    run.startValues.resize(model.states());
    model.withRows([&](const auto& rows) {
      for (std::size_t s = 0; s < rows.size(); ++s) run.startValues[s] = rows.isTerminal(s) ? 0.0 : *settings.bound;
    });
  } else {
    run.startValues = optimisticValues(model, discount);
  }
  run.report = {.residual = 0.0, .measure = Residual::bellman};
  model.withRows([&](const auto& rows) {
    const std::size_t n = rows.size();
    if (n == 0) return;
    run.values = run.startValues;
    Trials trials(rows, settings.start.value_or(model.start()), discount, settings.tolerance, generator, run);
    PlanningReport& report = run.report;
    auto stop = [&] { return settings.stopAfter && settings.stopAfter(report); };
    while (report.iterations < settings.trials && !(settings.labelled && trials.startSolved())) {
      const bool whole = trials.trial(settings.depth, settings.labelled, stop);
      ++report.iterations;
      if (!whole) {
        report.stopped = true;
        break;
      }
      if (settings.labelled) trials.labelPath();
      if (stop()) {
        report.stopped = true;
        break;
      }
    }
    report.residual = trials.greedyResidual();
    report.converged = settings.labelled ? trials.startSolved() : report.residual <= settings.tolerance;
    run.policy.resize(n);
    for (std::size_t s = 0; s < n; ++s) run.policy[s] = rows.greedy(s, discount, run.values.data()).action;
    std::vector<std::uint8_t> seen(n, 0);
    for (std::uint32_t s : run.visited) seen[s] = 1;
    for (std::size_t s = 0; s < n; ++s)
      if (!seen[s]) run.values[s] = std::numeric_limits<double>::quiet_NaN();
  });
  run.report.seconds = core::secondsNow() - started;
  return run;
}

}  // namespace mdplab::planning
