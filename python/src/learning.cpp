// Q-learning and the other tabular learners in C++: whole training runs in
// one call, and a learner that Python drives step by step. Q-tables come back
// as (states, actions) arrays, NaN where a state does not offer the action.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "bindings.hpp"
#include "crawlerCore.hpp"
#include "gridWorldCore.hpp"
#include "learnerArchives.hpp"
#include "mdplab/agents/episodeLoop.hpp"
#include "mdplab/agents/learnerFactory.hpp"
#include "mdplab/agents/sarsaLambdaAgent.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/core/stepLimit.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"
#include "signalCheck.hpp"
#include "tabularEnvCore.hpp"

namespace mdplab::python {

namespace {

template <class World>
using Agent = agents::QLearningAgent<typename World::State>;

// Which learner, by the name tilescape's -a takes, and its settings.
struct LearnerChoice {
  agents::LearnerKind kind = agents::LearnerKind::QLearning;
  agents::LearnerSettings settings{};
};

LearnerChoice learnerChoice(const std::string& name, double lambda, int planningSteps) {
  const auto kind = agents::learnerKindOf(name);
  if (!kind) {
    std::string names;
    for (const auto& [known, _] : agents::kLearnerNames) names += (names.empty() ? "" : ", ") + std::string(known);
    throw std::invalid_argument("unknown agent '" + name + "' (choose from " + names + ")");
  }
  if (!agents::isTraceDecay(lambda))
    throw std::invalid_argument("lambda_ must be between 0 and 1, not " + std::to_string(lambda));
  if (planningSteps < 0)
    throw std::invalid_argument("planning_steps must be 0 or more, not " + std::to_string(planningSteps));
  return {*kind, {.lambda = lambda, .planningSteps = planningSteps}};
}

// A learner over the world's legal actions. The world must outlive it
// (the bindings keep it alive).
template <class World>
std::unique_ptr<Agent<World>> makeAgent(const World& world, double epsilon, double alpha, double discount,
                                        long long train, const LearnerChoice& choice) {
  using State = typename World::State;
  agents::ReinforcementOptions<State> options{
      .actionFn = [&world](const State& state) -> const core::ActionList& { return world.legalActions(state); },
      .numTraining = train,
      .epsilon = agents::checkedRate("epsilon", epsilon),
      .alpha = agents::checkedRate("alpha", alpha),
      .gamma = agents::checkedRate("discount", discount)};
  return agents::makeLearner(choice.kind, std::move(options), choice.settings);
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

// A learner driven from Python, with a generator of its own that its
// choices and updates (SARSA's next action, double Q's coin, Dyna-Q's
// planning) draw from.
template <class World>
class Learner {
 public:
  Learner(const World& world, double epsilon, double alpha, double discount, std::optional<std::uint32_t> seed,
          std::optional<long long> train, const std::string& agent, double lambda, int planningSteps)
      : world_(world),
        agent_(makeAgent(world, epsilon, alpha, discount, train.value_or(std::numeric_limits<long long>::max()),
                         learnerChoice(agent, lambda, planningSteps))),
        generator_(seed ? *seed : std::random_device{}()) {
    agent_->drawFrom(generator_);
  }
  // The learner draws from this one's generator: it stays where it is.
  Learner(const Learner&) = delete;
  Learner& operator=(const Learner&) = delete;

  // Epsilon-greedy; -1 where the state offers nothing.
  int act(int state) {
    const core::MaybeAction action = agent_->getAction(world_.stateAt(state));
    return action ? world_.actionIndex(*action) : -1;
  }
  void update(int state, int action, int nextState, double reward) {
    agent_->observeTransition(world_.stateAt(state), world_.actionAt(action), world_.stateAt(nextState), reward);
  }
  // Greedy, ties broken by a draw; -1 where the state offers nothing.
  int policy(int state) {
    const core::MaybeAction action = agent_->getPolicy(world_.stateAt(state));
    return action ? world_.actionIndex(*action) : -1;
  }
  double value(int state) { return agent_->getValue(world_.stateAt(state)); }
  void startEpisode() { agent_->startEpisode(); }
  void stopEpisode() { agent_->stopEpisode(); }
  py::array_t<double> qValues() const { return qTable(world_, *agent_); }
  Agent<World>& agent() { return *agent_; }

  // Everything a continuation depends on, in indices and plain numbers: the
  // Q-table in its order, the generator, the episode accounting and rates,
  // and what the kind of learner keeps besides (its saveExtras).
  py::tuple exportState() const {
    std::ostringstream generator;
    generator << generator_;
    const auto& a = *agent_;
    py::tuple counters = py::make_tuple(a.episodesSoFar, a.accumTrainRewards, a.accumTestRewards, a.episodeRewards,
                                        a.epsilon.load(), a.alpha.load(), a.discount.load(), a.numTraining);
    PythonWriter<World> table(world_);
    table.counter(a.q_values.counter());
    PythonWriter<World> extras(world_);
    a.saveExtras(extras);
    return py::make_tuple(table.items()[0], generator.str(), counters, extras.items());
  }

  // Restores exportState's answer into this learner, built with the same
  // world and settings.
  void importState(const py::tuple& saved) {
    auto& a = *agent_;
    PythonReader<World> table(world_, py::make_tuple(saved[0].cast<py::list>()));
    auto values = table.counter();
    for (const auto& [key, value] : values)
      if (!std::isfinite(value)) throw std::invalid_argument("a saved Q-value is not a finite number");
    a.q_values = std::move(values);
    std::istringstream generator(saved[1].cast<std::string>());
    if (!(generator >> generator_)) throw std::invalid_argument("the saved generator state is damaged");
    const auto counters = saved[2].cast<py::tuple>();
    a.episodesSoFar = counters[0].cast<long long>();
    a.accumTrainRewards = counters[1].cast<double>();
    a.accumTestRewards = counters[2].cast<double>();
    a.episodeRewards = counters[3].cast<double>();
    a.epsilon = agents::checkedRate("epsilon", counters[4].cast<double>());
    a.alpha = agents::checkedRate("alpha", counters[5].cast<double>());
    a.discount = agents::checkedRate("discount", counters[6].cast<double>());
    a.numTraining = counters[7].cast<long long>();
    PythonReader<World> extras(world_, saved[3].cast<py::tuple>());
    a.restoreExtras(extras);
  }

 private:
  const World& world_;
  std::unique_ptr<Agent<World>> agent_;
  core::MersenneTwister generator_;
};

// Per-episode records of a whole run: the discounted return, the
// undiscounted one, the steps and whether the step limit ended the episode,
// as a sweep keeps them.
struct EpisodeRecords {
  explicit EpisodeRecords(int episodes)
      : discounted(episodes), undiscounted(episodes), steps(episodes), truncated(episodes) {}
  // Filled without the GIL: by the arrays' memory, fetched while it is held.
  auto filler() {
    return [discounted = discounted.mutable_data(), undiscounted = undiscounted.mutable_data(),
            steps = steps.mutable_data(), truncated = truncated.mutable_data()](
               long long episode, const agents::EpisodeOutcome& outcome) {
      discounted[episode] = outcome.discountedReturn;
      undiscounted[episode] = outcome.undiscountedReturn;
      steps[episode] = outcome.steps;
      truncated[episode] = outcome.truncated;
    };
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

// The episodes of training: the programs' default when not given.
long long trainingOf(std::optional<long long> train) { return train.value_or(agents::kDefaultTrainingEpisodes); }

// A whole run's learner and records.
template <class World>
struct Run {
  std::unique_ptr<Agent<World>> agent;
  EpisodeRecords records;
};

// Whole episodes of the learner in the environment makeEnvironment(generator)
// builds, every draw (the learner's, then the environment's, step by step)
// from `generator`; each episode's outcome goes into the records. Ctrl-C
// raises KeyboardInterrupt. The learner draws from `generator` from then on:
// it outlives the run only to be read.
template <class State, class MakeEnvironment>
void runEpisodes(MakeEnvironment makeEnvironment, agents::QLearningAgent<State>& agent,
                 core::MersenneTwister& generator, int episodes, double discount, core::StepLimit limit,
                 EpisodeRecords& records) {
  SignalCheck signals;
  auto record = records.filler();
  // Dyna-Q's planning, which may take far longer than a real step, asks too;
  // only during this run, whose check it uses.
  struct Unhook {
    agents::QLearningAgent<State>& agent;
    ~Unhook() { agent.betweenPlanningSteps({}); }
  } unhook{agent};
  agent.betweenPlanningSteps([&signals] { signals.throwIfInterrupted(); });
  try {
    py::gil_scoped_release released;
    agent.drawFrom(generator);
    auto environment = makeEnvironment(generator);
    agents::runLearningEpisodes<State>(environment, agent, episodes, discount, limit, record,
                                       [&signals] { signals.throwIfInterrupted(); });
  } catch (const Interrupted&) {
    signals.raisePending();
  }
}

// The generator a run on a world draws from: one of its own seeded with
// `seed` when one is given, else the world's.
struct RunGenerator {
  template <class World>
  RunGenerator(World& world, std::optional<std::uint32_t> seed)
      : seeded(seed.value_or(0)), generator(seed ? seeded : world.generator()) {}
  core::MersenneTwister seeded;
  core::MersenneTwister& generator;
};

// Whole episodes exactly as tilescape runs them without display: every
// episode from the start state, from the world's generator or `seed`'s. An
// episode that has taken maxSteps steps short of the terminal state ends
// there, truncated, as env.step ends it (and as tilescape --max-steps does).
Run<GridWorldCore> gridQLearning(GridWorldCore& world, int episodes, double epsilon, double alpha, double discount,
                                 std::optional<std::uint32_t> seed, long long train,
                                 std::optional<long long> maxSteps, const std::string& agentName, double lambda,
                                 int planningSteps) {
  if (episodes < 0) throw std::invalid_argument("episodes must be 0 or more, not " + std::to_string(episodes));
  const LearnerChoice choice = learnerChoice(agentName, lambda, planningSteps);
  RunGenerator run(world, seed);
  Run<GridWorldCore> out{makeAgent(world, epsilon, alpha, discount, train, choice), EpisodeRecords(episodes)};
  runEpisodes<gridworld::State>(
      [&world](core::MersenneTwister& g) { return gridworld::TilescapeEnvironment(world.tilescape(), g); }, *out.agent,
                                run.generator, episodes, discount, core::StepLimit{maxSteps.value_or(0)},
                                out.records);
  return out;
}

// Episodes of `steps` steps each from the start pose (the crawler never
// ends by itself), every draw from a generator seeded with `seed` (or by
// the system); returns are discounted as in the grid world.
Run<CrawlerCore> crawlerQLearning(const CrawlerCore& world, int episodes, int steps, double epsilon, double alpha,
                                  double discount, std::optional<std::uint32_t> seed, long long train,
                                  const std::string& agentName, double lambda, int planningSteps) {
  if (episodes < 0 || steps <= 0)
    throw std::invalid_argument("the crawler needs episodes >= 0 and steps > 0, not " + std::to_string(episodes) +
                                " and " + std::to_string(steps));
  const LearnerChoice choice = learnerChoice(agentName, lambda, planningSteps);
  core::MersenneTwister generator(seed ? *seed : std::random_device{}());
  Run<CrawlerCore> out{makeAgent(world, epsilon, alpha, discount, train, choice), EpisodeRecords(episodes)};
  runEpisodes<crawler::State>([](core::MersenneTwister&) { return CrawlerCore(); }, *out.agent, generator, episodes, discount,
                              core::StepLimit{steps}, out.records);
  return out;
}

// Episodes from the start state until a terminal state or `steps` steps,
// with the grid world's discounted returns; every draw (the learner's and
// the steps') from the world's generator, or from `seed`'s.
Run<TabularEnvCore> tabularQLearning(TabularEnvCore& world, int episodes, long long steps, double epsilon,
                                     double alpha, double discount, std::optional<std::uint32_t> seed,
                                     long long train, const std::string& agentName, double lambda,
                                     int planningSteps) {
  if (episodes < 0 || steps <= 0)
    throw std::invalid_argument("a tabular model needs episodes >= 0 and steps > 0, not " + std::to_string(episodes) +
                                " and " + std::to_string(steps));
  const LearnerChoice choice = learnerChoice(agentName, lambda, planningSteps);
  RunGenerator run(world, seed);
  Run<TabularEnvCore> out{makeAgent(world, epsilon, alpha, discount, train, choice), EpisodeRecords(episodes)};
  runEpisodes<planning::TabularState>(
      [&world](core::MersenneTwister& g) { return planning::TabularEnvironment(world.model(), g); }, *out.agent,
                                      run.generator, episodes, discount, core::StepLimit{steps}, out.records);
  return out;
}

template <class World>
void bindLearner(py::module_& module, const char* name) {
  using L = Learner<World>;
  py::class_<L>(module, name, "A tabular learner driven step by step: act, update, q_values")
      .def(py::init<const World&, double, double, double, std::optional<std::uint32_t>, std::optional<long long>,
                    const std::string&, double, int>(),
           py::arg("world"), py::arg("epsilon"), py::arg("alpha"), py::arg("discount"), py::arg("seed") = py::none(),
           py::arg("train") = py::none(), py::arg("agent") = "q", py::arg("lambda_") = 0.9,
           py::arg("planning_steps") = 10, py::keep_alive<1, 2>())
      .def("act", &L::act, py::arg("state"))
      .def("update", &L::update, py::arg("state"), py::arg("action"), py::arg("next_state"), py::arg("reward"))
      .def("policy", &L::policy, py::arg("state"))
      .def("value", &L::value, py::arg("state"))
      .def("start_episode", &L::startEpisode)
      .def("stop_episode", &L::stopEpisode)
      .def("q_values", &L::qValues)
      .def("export_state", &L::exportState)
      .def("import_state", &L::importState, py::arg("state"));
}

}  // namespace

void bindLearning(py::module_& module) {
  using Seed = std::optional<std::uint32_t>;
  using Train = std::optional<long long>;
  module.def(
      "q_learning",
      [](GridWorldCore& world, int episodes, double epsilon, double alpha, double discount, Seed seed, Train train,
         std::optional<long long> maxSteps, const std::string& agent, double lambda, int planningSteps) {
        const auto run = gridQLearning(world, episodes, epsilon, alpha, discount, seed, trainingOf(train),
                                       maxSteps, agent, lambda, planningSteps);
        return py::make_tuple(qTable(world, *run.agent), run.records.discounted, run.records.steps);
      },
      py::arg("world"), py::arg("episodes"), py::arg("epsilon"), py::arg("alpha"), py::arg("discount"),
      py::arg("seed") = py::none(), py::arg("train") = py::none(), py::arg("max_steps") = py::none(),
      py::arg("agent") = "q", py::arg("lambda_") = 0.9, py::arg("planning_steps") = 10,
      "Runs whole episodes of Q-learning (or the learner named by agent) on the grid world; returns (q_table, returns, steps per episode)");
  module.def(
      "crawler_q_learning",
      [](const CrawlerCore& world, int episodes, int steps, double epsilon, double alpha, double discount, Seed seed,
         Train train, const std::string& agent, double lambda, int planningSteps) {
        const auto run = crawlerQLearning(world, episodes, steps, epsilon, alpha, discount, seed,
                                          trainingOf(train), agent, lambda, planningSteps);
        return py::make_tuple(qTable(world, *run.agent), run.records.discounted);
      },
      py::arg("world"), py::arg("episodes"), py::arg("steps"), py::arg("epsilon"), py::arg("alpha"),
      py::arg("discount"), py::arg("seed") = py::none(), py::arg("train") = py::none(), py::arg("agent") = "q",
      py::arg("lambda_") = 0.9, py::arg("planning_steps") = 10,
      "Runs episodes of Q-learning (or the learner named by agent) of a fixed number of steps on the crawler; returns (q_table, returns)");
  bindLearner<GridWorldCore>(module, "GridLearner");
  bindLearner<CrawlerCore>(module, "CrawlerLearner");
  module.def(
      "tabular_q_learning",
      [](TabularEnvCore& world, int episodes, long long steps, double epsilon, double alpha, double discount,
         Seed seed, Train train, const std::string& agent, double lambda, int planningSteps) {
        const auto run = tabularQLearning(world, episodes, steps, epsilon, alpha, discount, seed,
                                          trainingOf(train), agent, lambda, planningSteps);
        return py::make_tuple(qTable(world, *run.agent), run.records.discounted, run.records.steps);
      },
      py::arg("world"), py::arg("episodes"), py::arg("steps"), py::arg("epsilon"), py::arg("alpha"),
      py::arg("discount"), py::arg("seed") = py::none(), py::arg("train") = py::none(), py::arg("agent") = "q",
      py::arg("lambda_") = 0.9, py::arg("planning_steps") = 10,
      "Runs episodes of Q-learning (or the learner named by agent) of at most `steps` steps on a tabular model; returns (q_table, returns, steps)");
  bindLearner<TabularEnvCore>(module, "TabularLearner");
  module.def(
      "q_learning_records",
      [](GridWorldCore& world, int episodes, double epsilon, double alpha, double discount, std::uint32_t seed,
         long long train, std::optional<long long> maxSteps, const std::string& agent, double lambda,
         int planningSteps) {
        const auto run = gridQLearning(world, episodes, epsilon, alpha, discount, seed, train, maxSteps, agent, lambda,
                                       planningSteps);
        return py::make_tuple(qTable(world, *run.agent), run.records.fields());
      },
      py::arg("world"), py::arg("episodes"), py::arg("epsilon"), py::arg("alpha"), py::arg("discount"),
      py::arg("seed"), py::arg("train"), py::arg("max_steps") = py::none(), py::arg("agent") = "q",
      py::arg("lambda_") = 0.9, py::arg("planning_steps") = 10,
      "q_learning with each episode's record: (q_table, {discounted, undiscounted, steps, truncated})");
  module.def(
      "crawler_q_learning_records",
      [](const CrawlerCore& world, int episodes, int steps, double epsilon, double alpha, double discount,
         std::uint32_t seed, long long train, const std::string& agent, double lambda, int planningSteps) {
        const auto run = crawlerQLearning(world, episodes, steps, epsilon, alpha, discount, seed, train, agent, lambda,
                                          planningSteps);
        return py::make_tuple(qTable(world, *run.agent), run.records.fields());
      },
      py::arg("world"), py::arg("episodes"), py::arg("steps"), py::arg("epsilon"), py::arg("alpha"),
      py::arg("discount"), py::arg("seed"), py::arg("train"), py::arg("agent") = "q", py::arg("lambda_") = 0.9,
      py::arg("planning_steps") = 10,
      "crawler_q_learning with each episode's record: (q_table, {discounted, undiscounted, steps, truncated})");
}

}  // namespace mdplab::python
