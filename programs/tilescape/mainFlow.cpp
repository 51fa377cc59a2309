#include "programs/tilescape/mainFlow.hpp"

#include <unistd.h>

#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "mdplab/agents/learnerFactory.hpp"
#include "mdplab/agents/rtdpAgent.hpp"
#include "mdplab/agents/valueIterationAgents.hpp"
#include "mdplab/agents/valueIterationPlanning.hpp"
#include "mdplab/core/programEnd.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/gridworld/display.hpp"
#include "mdplab/gridworld/episodeRunner.hpp"
#include "mdplab/gridworld/randomAgent.hpp"
#include "mdplab/gridworld/textTilescapeDisplay.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"
#include "mdplab/process/checkedOutput.hpp"
#include "mdplab/process/interruptGuard.hpp"
#include "mdplab/process/replacedFile.hpp"
#include "programs/tilescape/convergenceLine.hpp"
#include "programs/tilescape/episodeLog.hpp"
#include "programs/tilescape/textUserAction.hpp"

namespace mdplab::programs::tilescape {

using gridworld::EpisodeRecord;
using gridworld::NoDisplay;
using gridworld::NoMessages;
using gridworld::NoPause;
using gridworld::RandomAgent;
using gridworld::TextTilescapeDisplay;
using gridworld::TilescapeEnvironment;
using gridworld::ValueAgent;
using gridworld::printString;
using gridworld::runEpisode;

namespace {

// The one exit outside main. A quiet phase blocks in code that checks no
// flag (value iteration runs inside an agent's constructor, a window waits
// for a key), yet Ctrl-C must end it at once: only the handler itself can.
// A log file keeps what was written so far.
extern "C" void endQuietly(int) {
  process::keepInterruptedFiles();
  _exit(0);
}

// Ctrl-C ends the program at once, with status 0 and no message, while one
// of these lives; otherwise it keeps its usual effect. Output is flushed on
// entry and exit so that what was shown before the interrupt stays shown.
class QuietInterrupt {
 public:
  QuietInterrupt() {
    std::cout.flush();
    guard_.emplace(endQuietly);
  }
  ~QuietInterrupt() { std::cout.flush(); }
  QuietInterrupt(const QuietInterrupt&) = delete;
  QuietInterrupt& operator=(const QuietInterrupt&) = delete;

 private:
  std::optional<process::InterruptGuard> guard_;
};

// Which rows of the display table an agent follows.
// QLearning: every tabular learner, whose tables show its Q-values.
enum class AgentKind { None, Random, Value, QLearning };

struct ChosenAgent {
  AgentKind kind = AgentKind::None;
  std::unique_ptr<ValueAgent> agent;
  std::optional<std::string> convergence{};  // with --tolerance, how far planning went
  // What -i counts, as the value phase's tables name it.
  std::string unit = "ITERATIONS";
  // Whether -v shows batch value iteration's steps before the agent's values.
  bool showsValueSteps = true;
};

// The agents that plan before the episodes: the value phase shows their values.
bool plansFirst(const std::string& name) { return planningKindOf(name) || name == "rtdp"; }

// Real-time dynamic programming: -i trials from the start state, on the
// process-wide generator (so --seed replays it); with --tolerance labelled,
// stopping once the start state is solved, the trials it took replacing -i.
ChosenAgent rtdpAgent(Options& options, const TilescapePtr& tilescape) {
  planning::RtdpSettings settings{.depth = options.depth, .labelled = options.tolerance.has_value()};
  if (options.tolerance) settings.tolerance = *options.tolerance;
  auto agent = std::make_unique<agents::RtdpAgent<State>>(tilescape, options.discount, options.iters, settings);
  std::optional<std::string> convergence;
  if (options.tolerance) {
    options.iters = static_cast<int>(agent->report().iterations);
    convergence = rtdpLine(agent->report(), agent->visited);
  }
  return {AgentKind::Value, std::move(agent), std::move(convergence), "TRIALS", false};
}

// A planning agent of that kind, for -i iterations. With --tolerance it
// stops once an iteration changes no value by the tolerance or more, and
// the iterations it took replace -i, so that the tables name them.
ChosenAgent plannedAgent(PlanningKind kind, Options& options, const TilescapePtr& tilescape) {
  if (!options.tolerance)
    return {AgentKind::Value,
            agents::planValueIteration<State>(tilescape, options.discount, options.iters, kind, {}).agent};
  agents::PlannedValues<State> planned =
      agents::planUntilSettled<State>(tilescape, options.discount, options.iters, *options.tolerance, kind, {});
  options.iters = static_cast<int>(planned.report.iterations);
  return {AgentKind::Value, std::move(planned.agent), convergenceLine(kind, planned.report)};
}

ChosenAgent makeAgent(Options& options, const TilescapePtr& tilescape) {
  if (!options.agent) return {};
  const std::string& name = *options.agent;
  if (name == "random") {
    if (options.episodes == 0) options.episodes = 10;
    return {AgentKind::Random, std::make_unique<RandomAgent>(tilescape)};
  }
  if (const auto kind = planningKindOf(name)) return plannedAgent(*kind, options, tilescape);
  if (name == "rtdp") return rtdpAgent(options, tilescape);
  if (const auto learner = agents::learnerKindOf(name)) {
    agents::ReinforcementOptions<State> q{
        .actionFn = gridworld::TilescapeActions{tilescape},
        .numTraining = options.training.value_or(agents::kDefaultTrainingEpisodes),
        .epsilon = options.epsilon,
        .alpha = options.learningRate,
        .gamma = options.discount};
    const agents::LearnerSettings settings{.lambda = options.lambda, .planningSteps = options.planningSteps};
    return {AgentKind::QLearning, agents::makeLearner(*learner, std::move(q), settings)};
  }
  throw UnknownAgentType(name);
}

// One table of the value phase or the closing tables, then a pause. Output
// is flushed at once, so that a quiet interrupt right after it keeps it.
void showValues(TilescapeDisplay& display, ValueAgent& agent, const std::string& message) {
  display.displayValues(agent, std::nullopt, message);
  std::cout.flush();
  display.pause();
}
void showQValues(TilescapeDisplay& display, ValueAgent& agent, const std::string& message) {
  display.displayQValues(agent, std::nullopt, message);
  std::cout.flush();
  display.pause();
}

// What planning computed, before any episode: with -v the batch values after
// 0, 1, ... iterations, then the agent's own values and Q-values.
void valuePhase(const Options& options, const TilescapePtr& tilescape, TilescapeDisplay& display,
                const ChosenAgent& chosen) {
  if (chosen.convergence) std::cout << *chosen.convergence << "\n\n";
  if (options.valueSteps && chosen.showsValueSteps) {
    // One agent carried on one sweep at a time (its next sweep starts from
    // the values shown), so N tables cost N sweeps, not N * N / 2.
    agents::ValueIterationAgent<State> steps(tilescape, options.discount, 0);
    steps.iterations = 1;
    for (int i = 0; i < options.iters; ++i) {
      if (i > 0) steps.runValueIteration();
      showValues(display, steps, "VALUES AFTER " + std::to_string(i) + " ITERATIONS");
    }
  }
  const std::string iterations = std::to_string(options.iters) + " " + chosen.unit;
  showValues(display, *chosen.agent, "VALUES AFTER " + iterations);
  showQValues(display, *chosen.agent, "Q-VALUES AFTER " + iterations);
}

// What Q-learning learnt, after the episodes.
void closingTables(const Options& options, TilescapeDisplay& display, ValueAgent& agent) {
  const std::string episodes = std::to_string(options.episodes);
  showQValues(display, agent, "Q-VALUES AFTER " + episodes + " EPISODES");
  showValues(display, agent, "VALUES AFTER " + episodes + " EPISODES");
}

// What the display shows at every state of every episode.
std::function<void(const State&)> episodeDisplay(const ChosenAgent& chosen, TilescapeDisplay& display) {
  ValueAgent* agent = chosen.agent.get();
  switch (chosen.kind) {
    case AgentKind::None: return [&display](const State& state) { display.displayNullValues(state); };
    case AgentKind::Random:
    case AgentKind::Value:
      return [&display, agent](const State& state) { display.displayValues(*agent, state, "CURRENT VALUES"); };
    case AgentKind::QLearning:
      return [&display, agent](const State& state) { display.displayQValues(*agent, state, "CURRENT Q-VALUES"); };
  }
  return [](const State&) {};
}

}  // namespace

std::unique_ptr<TilescapeDisplay> makeDisplay(const Options& options, TilescapePtr tilescape, const Window& window) {
  if (options.textDisplay) return std::make_unique<TextTilescapeDisplay>(std::move(tilescape));
  return window.openDisplay(options, std::move(tilescape));
}

namespace {

// The run itself, writing to the log (if any) that runTilescape opened.
int runWithLog(Options& options, Grid layout, const Window& window, TextMoves moves,
               std::optional<EpisodeLogFile>& log) {
  if (options.seed) core::seedGenerator(*options.seed);
  if (options.showSeed) (log ? log->notes() : std::cout) << "RANDOM SEED: " << core::generatorSeed() << "\n";
  applyModeRules(options, std::cout);

  const auto world = std::make_shared<Tilescape>(std::move(layout));
  world->setLivingReward(options.livingReward);
  world->setNoise(options.noise);
  const TilescapePtr tilescape = world;
  TilescapeEnvironment environment(tilescape);

  const std::unique_ptr<TilescapeDisplay> display = makeDisplay(options, tilescape, window);
  {
    QuietInterrupt interrupt;
    display->start();
  }

  // Value iteration runs in the agent's constructor: the value phase's Ctrl-C
  // covers it.
  const ChosenAgent chosen = [&] {
    std::optional<QuietInterrupt> interrupt;
    if (options.agent && plansFirst(*options.agent)) interrupt.emplace();
    return makeAgent(options, tilescape);
  }();
  agents::Agent<State>* agent = chosen.agent.get();
  if (auto* learner = dynamic_cast<agents::ReinforcementAgent<State>*>(agent); learner && options.training == 0) {
    learner->setEpsilon(0.0);  // no training episode: learning is off from the start
    learner->setLearningRate(0.0);
  }
  if (chosen.kind == AgentKind::Value && !options.manual) {
    QuietInterrupt interrupt;
    valuePhase(options, tilescape, *display, chosen);
  }

  if (log) log->writeHeader();
  EpisodeTracker tracker(agent, log ? &*log : nullptr, options.training || options.log);
  // Every episode with the given callbacks; the total of their returns.
  auto runEpisodes = [&](auto&& decision, auto&& show, auto&& message, auto&& pause) {
    double total = 0.0;
    for (int episode = 1; episode <= options.episodes; ++episode) {
      tracker.before();
      EpisodeRecord record;
      const double returned = runEpisode(agent, environment, options.discount, decision, show, message, pause, episode,
                                         &record, options.maxSteps.value_or(0));
      total += returned;
      tracker.after(episode, returned, record);
    }
    return total;
  };

  if (options.episodes > 0) std::cout << "\nRUNNING " << options.episodes << " EPISODES\n\n";
  double total = 0.0;
  if (!options.manual && options.quiet && !options.pause) {
    // Nothing is shown: no display call, no message text is even built.
    total = runEpisodes(gridworld::AgentsChoice{}, NoDisplay{}, NoMessages{}, NoPause{});
  } else {
    std::function<MaybeAction(const State&)> decision;
    if (!options.manual)
      decision = [agent](const State& state) { return agent->getAction(state); };
    else if (options.textDisplay)
      decision = [&](const State& state) -> MaybeAction {
        return getTextUserAction(tilescape->getPossibleActions(state), *moves.in, moves.prompt);
      };
    else
      decision = [&](const State& state) { return window.readMove(state, *tilescape); };

    std::function<void(const State&)> show = [](const State&) {};
    std::function<void(std::string_view)> message = [](std::string_view) {};
    if (!options.quiet) {
      show = episodeDisplay(chosen, *display);
      message = printString;
    }
    std::function<void()> pause = [] {};
    if (options.pause) pause = [&display] { display->pause(); };
    total = runEpisodes(decision, show, message, pause);
  }
  if (options.episodes > 0)
    std::cout << "\nAVERAGE RETURNS FROM START STATE: "
              << core::formatDouble(total / static_cast<double>(options.episodes)) << "\n\n\n";
  if (chosen.kind == AgentKind::QLearning && !options.manual) {
    QuietInterrupt interrupt;
    closingTables(options, *display, *chosen.agent);
  }
  return 0;
}

}  // namespace

int runTilescape(Options options, Grid layout, const Window& window, TextMoves moves) {
  std::optional<EpisodeLogFile> log;
  // Ctrl-C keeps what the log holds so far under its own name, then ends
  // the run as usual; the quiet phases end it with status 0 instead.
  std::optional<process::InterruptGuard> keepLog;
  if (options.log) {
    log.emplace(*options.log, options.quiet);
    if (*options.log != "-") keepLog.emplace(process::keepFilesAndInterrupt);
  }
  try {
    const int status = runWithLog(options, std::move(layout), window, moves, log);
    // A run whose transcript could not be written failed: its log replaces nothing.
    if (log && process::CheckedOutput::intact()) log->finish();
    return status;
  } catch (const core::ProgramEnd& end) {
    // Quitting is a run's good end.
    if (log && end.status == 0 && process::CheckedOutput::intact()) log->finish();
    throw;
  }
}

}  // namespace mdplab::programs::tilescape
