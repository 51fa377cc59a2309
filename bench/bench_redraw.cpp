// Full redraws of the Q-value view of DiscountGrid at cell size 150: the
// agent's Q-values read, every canvas item deleted and drawn again, and Tk's
// pending redisplay carried out. The display's pacing wait is excluded (a
// speed so high that the wait truncates to 0 ms).
//
//   xvfb-run -a ./run bench_redraw
#include <benchmark/benchmark.h>

#include <exception>
#include <memory>

#include "mdplab/gridworld_ui/graphicsTilescapeDisplay.hpp"

namespace {

using namespace tilescape;

// Distinct Q-values in every cell, so colours and bright/muted texts vary.
class FormulaAgent final : public ValueAgent {
 public:
  double getValue(const State& state) override { return state.x - state.y; }
  MaybeAction getPolicy(const State&) override { return "north"; }
  double getQValue(const State& state, const Action& action) override {
    return (state.x * 3 - state.y * 2) * 0.37 + static_cast<double>(action.size()) * 0.11 - 1.0;
  }
  MaybeAction getAction(const State&) override { return std::nullopt; }
};

void BM_RedrawQValues(benchmark::State& state) {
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
  const State current = mdp->getStartState();
  for (auto _ : state) {
    display->displayQValues(agent, current, "Q-VALUES");
    graphicsUtils::refresh();
  }
  state.counters["redraws_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RedrawQValues)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
