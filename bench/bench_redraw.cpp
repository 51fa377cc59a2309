// Redraws of the Q-value view of DiscountGrid at cell size 150: the agent's
// Q-values read, the canvas brought to the new view, and Tk's pending
// redisplay carried out. The display's pacing wait is excluded (a speed so
// high that the wait truncates to 0 ms).
//
// BM_RedrawQValues draws the same view again and again; BM_RedrawChangingQValues
// draws views that differ as those of a running value iteration do: every
// redraw has new values (texts and colours) and the current state moves.
// Both report the Tk commands and the X requests of one redraw.
//
//   xvfb-run -a ./run bench_redraw
#include <benchmark/benchmark.h>

#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "mdplab/core/gridActions.hpp"
#include "mdplab/gridworld/display.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld_ui/graphicsTilescapeDisplay.hpp"

namespace {

using namespace mdplab::gridworld;
using namespace mdplab::gridworld_ui;
using mdplab::core::ProgramEnd;

// Distinct Q-values in every cell, so colours and bright/muted texts vary;
// `sweeps` grows them towards their limit, cells near the left edge first.
class FormulaAgent final : public ValueAgent {
 public:
  int sweeps = -1;  // no growth: the limit itself

  double getValue(const State& state) override { return state.x - state.y; }
  MaybeAction getPolicy(const State&) override { return Action(mdplab::core::kNorth); }
  double getQValue(const State& state, const Action& action) override {
    const double limit = (state.x * 3 - state.y * 2) * 0.37 + static_cast<double>(action.size()) * 0.11 - 1.0;
    if (sweeps < 0) return limit;
    return limit * (1.0 - std::pow(0.8, sweeps + 1 + (4 - state.x)));
  }
  MaybeAction getAction(const State&) override { return std::nullopt; }
};

// Runs the redraws, each one after `prepare(agent, current)`.
template <class Prepare>
void redraws(benchmark::State& state, Prepare prepare) {
  const std::shared_ptr<Tilescape> mdp = getDiscountGrid();
  std::unique_ptr<GraphicsTilescapeDisplay> display;
  try {
    display = std::make_unique<GraphicsTilescapeDisplay>(mdp, 150, 1e9);
    display->start();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  FormulaAgent agent;
  State current = mdp->getStartState();
  std::vector<State> cells;
  for (const State& cell : mdp->getStates())
    if (cell != TERMINAL_STATE) cells.push_back(cell);
  mdplab::tk::Interpreter& tk = graphicsUtils::rootWindow();
  double commands = 0;
  double requests = 0;
  std::size_t round = 0;
  for (auto _ : state) {
    prepare(agent, current, cells[round++ % cells.size()]);
    const std::uint64_t commandsBefore = tk.commandCount();
    const std::uint64_t requestsBefore = tk.xRequestCount();
    display->displayQValues(agent, current, "Q-VALUES");
    graphicsUtils::refresh();
    commands += static_cast<double>(tk.commandCount() - commandsBefore);
    requests += static_cast<double>(tk.xRequestCount() - requestsBefore);
  }
  state.counters["redraws_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["tk_commands_per_redraw"] = benchmark::Counter(commands, benchmark::Counter::kAvgIterations);
  state.counters["x_requests_per_redraw"] = benchmark::Counter(requests, benchmark::Counter::kAvgIterations);
}

void BM_RedrawQValues(benchmark::State& state) {
  redraws(state, [](FormulaAgent&, State&, const State&) {});
}
BENCHMARK(BM_RedrawQValues)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RedrawChangingQValues(benchmark::State& state) {
  redraws(state, [](FormulaAgent& agent, State& current, const State& next) {
    agent.sweeps = (agent.sweeps + 1) % 40;
    current = next;
  });
}
BENCHMARK(BM_RedrawChangingQValues)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
