// Q-learning in C++: whole training runs in one call, and a learner that
// Python drives step by step. Q-tables come back as (states, actions) arrays,
// NaN where a state does not offer the action.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "bindings.hpp"
#include "crawlerCore.hpp"
#include "gridWorldCore.hpp"
#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/gridworld/episodeRunner.hpp"
#include "signalCheck.hpp"
#include "tabularEnvCore.hpp"
#include "mdplab/core/random.hpp"

namespace mdplab::python {

namespace {

template <class World>
using Agent = agents::QLearningAgent<typename World::State>;

// A Q-learner over the world's legal actions. The world must outlive it
// (the bindings keep it alive).
template <class World>
std::unique_ptr<Agent<World>> makeAgent(const World& world, double epsilon, double alpha, double discount,
                                        long long train) {
  using State = typename World::State;
  agents::ReinforcementOptions<State> options{
      .actionFn = [&world](const State& state) -> const core::ActionList& { return world.legalActions(state); },
      .numTraining = train,
      .epsilon = epsilon,
      .alpha = alpha,
      .gamma = discount};
  return std::make_unique<Agent<World>>(std::move(options));
}

template <class World>
py::array_t<double> qTable(const World& world, const Agent<World>& agent) {
  py::array_t<double> table({world.stateCount(), world.actionCount()});
  auto q = table.template mutable_unchecked<2>();
  for (int s = 0; s < world.stateCount(); ++s) {
    for (int a = 0; a < world.actionCount(); ++a) q(s, a) = std::numeric_limits<double>::quiet_NaN();
    const auto state = world.stateAt(s);
    for (const auto& action : world.legalActions(state))
      q(s, world.actionIndex(action)) = agent.q_values.get({state, action});
  }
  return table;
}

// A Q-learner driven from Python, with a generator of its own.
template <class World>
class Learner {
 public:
  Learner(const World& world, double epsilon, double alpha, double discount, std::optional<std::uint32_t> seed,
          std::optional<long long> train)
      : world_(world),
        agent_(makeAgent(world, epsilon, alpha, discount, train.value_or(std::numeric_limits<long long>::max()))),
        generator_(seed ? *seed : std::random_device{}()) {}

  // Epsilon-greedy; -1 where the state offers nothing.
  int act(int state) {
    core::GeneratorScope scope(generator_);
    const core::MaybeAction action = agent_->getAction(world_.stateAt(state));
    return action ? world_.actionIndex(*action) : -1;
  }
  void update(int state, int action, int nextState, double reward) {
    agent_->observeTransition(world_.stateAt(state), world_.actionAt(action), world_.stateAt(nextState), reward);
  }
  // Greedy, ties broken by a draw; -1 where the state offers nothing.
  int policy(int state) {
    core::GeneratorScope scope(generator_);
    const core::MaybeAction action = agent_->getPolicy(world_.stateAt(state));
    return action ? world_.actionIndex(*action) : -1;
  }
  double value(int state) { return agent_->getValue(world_.stateAt(state)); }
  void startEpisode() { agent_->startEpisode(); }
  void stopEpisode() { agent_->stopEpisode(); }
  py::array_t<double> qValues() const { return qTable(world_, *agent_); }
  Agent<World>& agent() { return *agent_; }

 private:
  const World& world_;
  std::unique_ptr<Agent<World>> agent_;
  core::MersenneTwister generator_;
};

// What a run of whole episodes draws from and fills: a generator of its own
// seeded with `seed` when one is given, else the world's; each episode's
// return and number of steps.
struct EpisodeRun {
  template <class World>
  EpisodeRun(World& world, int episodes, std::optional<std::uint32_t> seed)
      : seeded(seed.value_or(0)), generator(seed ? seeded : world.generator()), returns(episodes), lengths(episodes) {}
  core::MersenneTwister seeded;
  core::MersenneTwister& generator;
  py::array_t<double> returns;
  py::array_t<long long> lengths;
};

// Per-episode records of a whole run, beside its discounted returns: the
// undiscounted return, the steps and whether the step limit ended the
// episode, as a sweep keeps them.
struct EpisodeRecords {
  explicit EpisodeRecords(int episodes)
      : discounted(episodes), undiscounted(episodes), steps(episodes), truncated(episodes) {}
  void put(int episode, double discountedReturn, const gridworld::EpisodeRecord& record) {
    discounted.mutable_data()[episode] = discountedReturn;
    undiscounted.mutable_data()[episode] = record.undiscountedReturn;
    steps.mutable_data()[episode] = record.steps;
    truncated.mutable_data()[episode] = record.truncated;
  }
  py::dict fields() const {
    py::dict out;
    out["discounted"] = discounted;
    out["undiscounted"] = undiscounted;
    out["steps"] = steps;
    out["truncated"] = truncated;
    return out;
  }
  py::array_t<double> discounted, undiscounted;
  py::array_t<long long> steps;
  py::array_t<bool> truncated;
};

// Whole episodes exactly as tilescape runs them without display: every
// episode from the start state with the episode runner's discounted return;
// every draw from `generator`. An episode that has taken maxSteps steps
// short of the terminal state ends there, truncated, as env.step ends it
// (and as tilescape --max-steps does). Ctrl-C raises KeyboardInterrupt.
void runGridEpisodes(GridWorldCore& world, Agent<GridWorldCore>& agent, core::MersenneTwister& generator,
                     int episodes, double discount, std::optional<long long> maxSteps, EpisodeRecords& records) {
  const int stepLimit = maxSteps ? static_cast<int>(std::min<long long>(*maxSteps, std::numeric_limits<int>::max())) : 0;
  SignalCheck signals;
  try {
    py::gil_scoped_release released;
    core::GeneratorScope scope(generator);
    gridworld::TilescapeEnvironment environment(world.tilescape());
    auto decide = [&agent, &signals](const gridworld::State& state) {
      signals.throwIfInterrupted();
      return agent.chooseAction(state);
    };
    for (int episode = 0; episode < episodes; ++episode) {
      gridworld::EpisodeRecord record;
      const double total = gridworld::runEpisode(&agent, environment, discount, decide, gridworld::NoDisplay{},
                                                 gridworld::NoMessages{}, gridworld::NoPause{}, episode + 1, &record,
                                                 stepLimit);
      records.put(episode, total, record);
    }
  } catch (const Interrupted&) {
    signals.raisePending();
  }
}

// The agent built first, then the episodes (runGridEpisodes), from the
// world's generator or `seed`'s. Also returns each episode's number of steps.
py::tuple gridQLearning(GridWorldCore& world, int episodes, double epsilon, double alpha, double discount,
                        std::optional<std::uint32_t> seed, std::optional<long long> train,
                        std::optional<long long> maxSteps) {
  if (episodes < 0) throw std::invalid_argument("episodes must be 0 or more, not " + std::to_string(episodes));
  EpisodeRun run(world, episodes, seed);
  const auto agent = makeAgent(world, epsilon, alpha, discount, train.value_or(agents::kDefaultTrainingEpisodes));
  EpisodeRecords records(episodes);
  runGridEpisodes(world, *agent, run.generator, episodes, discount, maxSteps, records);
  return py::make_tuple(qTable(world, *agent), records.discounted, records.steps);
}

// Episodes of `steps` steps each from the start pose (the crawler never
// ends by itself), every draw from `generator`; returns are discounted as
// in the grid world. Ctrl-C raises KeyboardInterrupt.
void runCrawlerEpisodes(Agent<CrawlerCore>& agent, core::MersenneTwister& generator, int episodes, int steps,
                        double discount, EpisodeRecords& records) {
  SignalCheck signals;
  try {
    py::gil_scoped_release released;
    core::GeneratorScope scope(generator);
    CrawlerCore crawler;
    for (int episode = 0; episode < episodes; ++episode) {
      crawler.reset();
      agent.startEpisode();
      double total = 0.0, weight = 1.0;
      gridworld::EpisodeRecord record{.undiscountedReturn = 0.0, .steps = steps, .truncated = true};
      for (int step = 0; step < steps; ++step) {
        signals.throwIfInterrupted();
        const auto state = crawler.environment().getCurrentState();
        const core::MaybeAction action = agent.getAction(state);
        const Step outcome = crawler.step(crawler.actionIndex(*action));
        agent.observeTransition(state, *action, crawler.stateAt(outcome.state), outcome.reward);
        total += weight * outcome.reward;
        weight *= discount;
        record.undiscountedReturn += outcome.reward;
      }
      agent.stopEpisode();
      records.put(episode, total, record);
    }
  } catch (const Interrupted&) {
    signals.raisePending();
  }
}

void checkCrawlerRun(int episodes, int steps) {
  if (episodes < 0 || steps <= 0)
    throw std::invalid_argument("the crawler needs episodes >= 0 and steps > 0, not " + std::to_string(episodes) +
                                " and " + std::to_string(steps));
}

py::tuple crawlerQLearning(const CrawlerCore& world, int episodes, int steps, double epsilon, double alpha,
                           double discount, std::optional<std::uint32_t> seed, std::optional<long long> train) {
  checkCrawlerRun(episodes, steps);
  core::MersenneTwister generator(seed ? *seed : std::random_device{}());
  const auto agent = makeAgent(world, epsilon, alpha, discount, train.value_or(agents::kDefaultTrainingEpisodes));
  EpisodeRecords records(episodes);
  runCrawlerEpisodes(*agent, generator, episodes, steps, discount, records);
  return py::make_tuple(qTable(world, *agent), records.discounted);
}

// Episodes from the start state until a terminal state or `steps` steps,
// with the grid world's discounted returns; every draw (the learner's and
// the steps') from the world's generator, or from `seed`'s. Also returns
// each episode's number of steps.
py::tuple tabularQLearning(TabularEnvCore& world, int episodes, long long steps, double epsilon, double alpha,
                           double discount, std::optional<std::uint32_t> seed, std::optional<long long> train) {
  if (episodes < 0 || steps <= 0)
    throw std::invalid_argument("a tabular model needs episodes >= 0 and steps > 0, not " + std::to_string(episodes) +
                                " and " + std::to_string(steps));
  EpisodeRun run(world, episodes, seed);
  const auto agent = makeAgent(world, epsilon, alpha, discount, train.value_or(agents::kDefaultTrainingEpisodes));
  double* out = run.returns.mutable_data();
  long long* taken = run.lengths.mutable_data();
  {
    py::gil_scoped_release released;
    core::GeneratorScope scope(run.generator);
    planning::TabularEnvironment environment(world.model());
    for (int episode = 0; episode < episodes; ++episode) {
      environment.reset();
      agent->startEpisode();
      double total = 0.0, weight = 1.0;
      long long step = 0;
      for (; step < steps && !environment.isTerminal(); ++step) {
        const auto state = environment.getCurrentState();
        const core::MaybeAction action = agent->getAction(state);
        const auto [next, reward] = environment.doAction(*action);
        agent->observeTransition(state, *action, next, reward.value());
        total += weight * reward.value();
        weight *= discount;
      }
      agent->stopEpisode();
      out[episode] = total;
      taken[episode] = step;
    }
  }
  return py::make_tuple(qTable(world, *agent), run.returns, run.lengths);
}

// gridQLearning with every episode's record: (q_table, records).
py::tuple gridQLearningRecords(GridWorldCore& world, int episodes, double epsilon, double alpha, double discount,
                               std::uint32_t seed, long long train, std::optional<long long> maxSteps) {
  if (episodes < 0) throw std::invalid_argument("episodes must be 0 or more, not " + std::to_string(episodes));
  EpisodeRun run(world, episodes, seed);
  const auto agent = makeAgent(world, epsilon, alpha, discount, train);
  EpisodeRecords records(episodes);
  runGridEpisodes(world, *agent, run.generator, episodes, discount, maxSteps, records);
  return py::make_tuple(qTable(world, *agent), records.fields());
}

// crawlerQLearning with every episode's record: (q_table, records); each
// episode is `steps` steps long and ended by that limit.
py::tuple crawlerQLearningRecords(const CrawlerCore& world, int episodes, int steps, double epsilon, double alpha,
                                  double discount, std::uint32_t seed, long long train) {
  checkCrawlerRun(episodes, steps);
  core::MersenneTwister generator(seed);
  const auto agent = makeAgent(world, epsilon, alpha, discount, train);
  EpisodeRecords records(episodes);
  runCrawlerEpisodes(*agent, generator, episodes, steps, discount, records);
  return py::make_tuple(qTable(world, *agent), records.fields());
}

template <class World>
void bindLearner(py::module_& module, const char* name) {
  using L = Learner<World>;
  py::class_<L>(module, name, "A Q-learner driven step by step: act, update, q_values")
      .def(py::init<const World&, double, double, double, std::optional<std::uint32_t>, std::optional<long long>>(),
           py::arg("world"), py::arg("epsilon"), py::arg("alpha"), py::arg("discount"), py::arg("seed") = py::none(),
           py::arg("train") = py::none(), py::keep_alive<1, 2>())
      .def("act", &L::act, py::arg("state"))
      .def("update", &L::update, py::arg("state"), py::arg("action"), py::arg("next_state"), py::arg("reward"))
      .def("policy", &L::policy, py::arg("state"))
      .def("value", &L::value, py::arg("state"))
      .def("start_episode", &L::startEpisode)
      .def("stop_episode", &L::stopEpisode)
      .def("q_values", &L::qValues);
}

}  // namespace

void bindLearning(py::module_& module) {
  module.def("q_learning", &gridQLearning, py::arg("world"), py::arg("episodes"), py::arg("epsilon"),
             py::arg("alpha"), py::arg("discount"), py::arg("seed") = py::none(), py::arg("train") = py::none(),
             py::arg("max_steps") = py::none(),
             "Runs whole Q-learning episodes on the grid world; returns (q_table, returns, steps per episode)");
  module.def("crawler_q_learning", &crawlerQLearning, py::arg("world"), py::arg("episodes"), py::arg("steps"),
             py::arg("epsilon"), py::arg("alpha"), py::arg("discount"), py::arg("seed") = py::none(),
             py::arg("train") = py::none(),
             "Runs Q-learning episodes of a fixed number of steps on the crawler; returns (q_table, returns)");
  bindLearner<GridWorldCore>(module, "GridLearner");
  bindLearner<CrawlerCore>(module, "CrawlerLearner");
  module.def("tabular_q_learning", &tabularQLearning, py::arg("world"), py::arg("episodes"), py::arg("steps"),
             py::arg("epsilon"), py::arg("alpha"), py::arg("discount"), py::arg("seed") = py::none(),
             py::arg("train") = py::none(),
             "Runs Q-learning episodes of at most `steps` steps on a tabular model; returns (q_table, returns, steps)");
  bindLearner<TabularEnvCore>(module, "TabularLearner");
  module.def("q_learning_records", &gridQLearningRecords, py::arg("world"), py::arg("episodes"), py::arg("epsilon"),
             py::arg("alpha"), py::arg("discount"), py::arg("seed"), py::arg("train"),
             py::arg("max_steps") = py::none(),
             "q_learning with each episode's record: (q_table, {discounted, undiscounted, steps, truncated})");
  module.def("crawler_q_learning_records", &crawlerQLearningRecords, py::arg("world"), py::arg("episodes"),
             py::arg("steps"), py::arg("epsilon"), py::arg("alpha"), py::arg("discount"), py::arg("seed"),
             py::arg("train"),
             "crawler_q_learning with each episode's record: (q_table, {discounted, undiscounted, steps, truncated})");
}

}  // namespace mdplab::python
