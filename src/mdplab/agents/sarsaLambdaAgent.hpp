#pragma once
// SARSA(lambda): SARSA with eligibility traces. Every step marks the pair
// taken (replacing: its trace becomes 1; accumulating: 1 is added), moves
// every traced pair by alpha * delta * trace, then decays every trace by
// lambda * discount; a trace that falls below traceCutoff is dropped.
// Traces are cleared when an episode starts. With lambda 0 it is SARSA
// exactly: the one traced pair moves by alpha * delta * 1.
#include <cmath>
#include <stdexcept>
#include <string>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "mdplab/agents/sarsaAgent.hpp"

namespace mdplab::agents {

// The trace decay lambda takes: from 0 (SARSA itself) to 1 (no decay but the
// discount's).
inline constexpr double kLeastTraceDecay = 0.0;
inline constexpr double kMostTraceDecay = 1.0;
constexpr bool isTraceDecay(double lambda) { return lambda >= kLeastTraceDecay && lambda <= kMostTraceDecay; }

enum class TraceKind { Replacing, Accumulating };

struct TraceOptions {
  double lambda = 0.9;
  TraceKind kind = TraceKind::Replacing;
  // Smaller traces are dropped: they would move their Q-values by nothing
  // visible, and a short list keeps the step cheap.
  double traceCutoff = 1e-6;
};

template <class State>
class SarsaLambdaAgent : public SarsaAgent<State> {
 public:
  using QKey = std::pair<State, Action>;
  struct Trace {
    QKey pair;
    double eligibility;
  };

  explicit SarsaLambdaAgent(ReinforcementOptions<State> options = {}, TraceOptions traces = {}, int index = 0)
      : SarsaAgent<State>(std::move(options), index), options_(traces) {
    if (!isTraceDecay(traces.lambda))
      throw std::invalid_argument("lambda must be between 0 and 1, not " + std::to_string(traces.lambda));
  }

  void startEpisode() override {
    traces_.clear();
    rows_.clear();
    SarsaAgent<State>::startEpisode();
  }

  void update(const State& state, const Action& action, const State& nextState, double reward) override {
    const auto row = this->checkedRow(state);  // before the next choice, as SARSA finds it
    const double target = reward + this->discount * this->chooseNext(nextState);
    const double delta = target - this->q_values.readValue(row, state, action);
    mark(QKey(state, action), row);
    const double step = this->alpha * delta;
    const double decay = options_.lambda * this->discount;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < traces_.size(); ++i) {
      Trace& trace = traces_[i];
      this->q_values.changeValue(rowOf(i), trace.pair.first, trace.pair.second,
                                 [&](double& q) { q += step * trace.eligibility; });
      trace.eligibility *= decay;
      if (std::abs(trace.eligibility) >= options_.traceCutoff) {
        rows_[kept] = rows_[i];
        traces_[kept++] = trace;
      }
    }
    traces_.resize(kept);
    rows_.resize(kept);
  }

  // The pairs traced now, in the order they were first marked.
  const std::vector<Trace>& traces() const { return traces_; }
  void setTraces(std::vector<Trace> traces) {
    traces_ = std::move(traces);
    rows_.assign(traces_.size(), QTable<State>::npos);
  }
  const TraceOptions& traceOptions() const { return options_; }

  // SARSA's next choice, then the traces as (key, eligibility) groups.
  void saveExtras(LearnerWriter<State>& archive) const override {
    SarsaAgent<State>::saveExtras(archive);
    archive.keyedNumbers(traces_, [](const Trace& trace) { return std::pair(trace.pair, trace.eligibility); });
  }
  void restoreExtras(LearnerReader<State>& archive) override {
    SarsaAgent<State>::restoreExtras(archive);
    std::vector<Trace> traces;
    archive.keyedNumbers(
        [&traces](QKey pair, double eligibility) { traces.push_back({std::move(pair), eligibility}); });
    setTraces(std::move(traces));
  }

 private:
  void mark(const QKey& pair, std::uint32_t row) {
    for (Trace& trace : traces_)
      if (trace.pair == pair) {
        trace.eligibility = options_.kind == TraceKind::Replacing ? 1.0 : trace.eligibility + 1.0;
        return;
      }
    traces_.push_back({pair, 1.0});
    rows_.push_back(row);
  }

  // The traced pair's row in the Q-table, kept once found (a state keeps
  // its row number through a replaced table too).
  std::uint32_t rowOf(std::size_t i) {
    const std::uint32_t row = rows_[i];
    if (row != QTable<State>::npos) return row;
    return rows_[i] = this->q_values.rowFound(traces_[i].pair.first);
  }

  TraceOptions options_;
  std::vector<Trace> traces_;
  // Parallel to traces_: each pair's row, so that moving it hashes nothing.
  std::vector<std::uint32_t> rows_;
};

}  // namespace mdplab::agents
