// Q-learning and the other tabular learners in C++: whole training runs in
// one call, and a learner that Python drives step by step. Q-tables come back
// as (states, actions) arrays, NaN where a state does not offer the action.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bindings.hpp"
#include "crawlerCore.hpp"
#include "gridWorldCore.hpp"
#include "mdplab/agents/learnerFactory.hpp"
#include "mdplab/gridworld/episodeRunner.hpp"
#include "signalCheck.hpp"
#include "tabularEnvCore.hpp"
#include "mdplab/core/random.hpp"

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
  if (!(lambda >= 0 && lambda <= 1))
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
      .epsilon = epsilon,
      .alpha = alpha,
      .gamma = discount};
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
        generator_(seed ? *seed : std::random_device{}()) {}

  // Epsilon-greedy; -1 where the state offers nothing.
  int act(int state) {
    core::GeneratorScope scope(generator_);
    const core::MaybeAction action = agent_->getAction(world_.stateAt(state));
    return action ? world_.actionIndex(*action) : -1;
  }
  void update(int state, int action, int nextState, double reward) {
    core::GeneratorScope scope(generator_);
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
  void stopEpisode() {
    core::GeneratorScope scope(generator_);
    agent_->stopEpisode();
  }
  py::array_t<double> qValues() const { return qTable(world_, *agent_); }
  Agent<World>& agent() { return *agent_; }

  // Everything a continuation depends on, in indices and plain numbers: the
  // Q-table in its order, the generator, the episode accounting and rates,
  // and what the kind of learner keeps besides (SARSA's next choice, the
  // traces, double Q's tables, Monte Carlo's episode, Dyna-Q's model).
  py::tuple exportState() const {
    std::ostringstream generator;
    generator << generator_;
    const auto& a = *agent_;
    py::tuple counters = py::make_tuple(a.episodesSoFar, a.accumTrainRewards, a.accumTestRewards, a.episodeRewards,
                                        a.epsilon.load(), a.alpha.load(), a.discount.load(), a.numTraining);
    return py::make_tuple(pairs(a.q_values.counter()), generator.str(), counters, extras());
  }

  // Restores exportState's answer into this learner, built with the same
  // world and settings.
  void importState(const py::tuple& saved) {
    auto& a = *agent_;
    a.q_values = counterOf(saved[0].cast<py::list>());
    std::istringstream generator(saved[1].cast<std::string>());
    if (!(generator >> generator_)) throw std::invalid_argument("the saved generator state is damaged");
    const auto counters = saved[2].cast<py::tuple>();
    a.episodesSoFar = counters[0].cast<long long>();
    a.accumTrainRewards = counters[1].cast<double>();
    a.accumTestRewards = counters[2].cast<double>();
    a.episodeRewards = counters[3].cast<double>();
    a.epsilon = counters[4].cast<double>();
    a.alpha = counters[5].cast<double>();
    a.discount = counters[6].cast<double>();
    a.numTraining = counters[7].cast<long long>();
    setExtras(saved[3].cast<py::tuple>());
  }

 private:
  using State = typename World::State;
  using Key = std::pair<State, core::Action>;

  py::tuple keyOf(const Key& key) const {
    return py::make_tuple(world_.indexOf(key.first), world_.actionIndex(key.second));
  }
  Key keyAt(const py::handle& s, const py::handle& a) const {
    return {world_.stateAt(s.cast<int>()), world_.actionAt(a.cast<int>())};
  }
  py::list pairs(const core::Counter<Key>& counter) const {
    py::list out;
    for (const auto& [key, value] : counter) out.append(py::make_tuple(keyOf(key), value));
    return out;
  }
  core::Counter<Key> counterOf(const py::list& saved) const {
    core::Counter<Key> counter;
    for (const auto& item : saved) {
      const auto entry = item.cast<py::tuple>();
      const auto key = entry[0].cast<py::tuple>();
      counter[keyAt(key[0], key[1])] = entry[1].cast<double>();
    }
    return counter;
  }

  py::tuple extras() const {
    const auto* agent = agent_.get();
    py::object next = py::none();
    if (const auto* sarsa = dynamic_cast<const agents::SarsaAgent<State>*>(agent))
      if (const auto choice = sarsa->nextChoice()) next = keyOf(*choice);
    if (const auto* lambda = dynamic_cast<const agents::SarsaLambdaAgent<State>*>(agent)) {
      py::list traces;
      for (const auto& trace : lambda->traces()) traces.append(py::make_tuple(keyOf(trace.pair), trace.eligibility));
      return py::make_tuple(next, traces);
    }
    if (dynamic_cast<const agents::SarsaAgent<State>*>(agent)) return py::make_tuple(next);
    if (const auto* twice = dynamic_cast<const agents::DoubleQLearningAgent<State>*>(agent))
      return py::make_tuple(pairs(twice->firstTable()), pairs(twice->secondTable()));
    if (const auto* carlo = dynamic_cast<const agents::MonteCarloAgent<State>*>(agent)) {
      py::list visits;
      for (const auto& visit : carlo->episodeSoFar()) visits.append(py::make_tuple(keyOf(visit.pair), visit.reward));
      return py::make_tuple(visits, pairs(carlo->returnCounts()));
    }
    if (const auto* dyna = dynamic_cast<const agents::DynaQAgent<State>*>(agent)) {
      py::list model;
      for (const auto& entry : dyna->model()) {
        py::list outcomes;
        for (const auto& outcome : entry.outcomes)
          outcomes.append(py::make_tuple(world_.indexOf(outcome.nextState), outcome.reward));
        model.append(py::make_tuple(keyOf(entry.pair), outcomes));
      }
      return py::make_tuple(model, dyna->planningUpdates());
    }
    return py::make_tuple();
  }

  void setExtras(const py::tuple& saved) {
    auto* agent = agent_.get();
    if (auto* sarsa = dynamic_cast<agents::SarsaAgent<State>*>(agent)) {
      std::optional<Key> next;
      if (!saved[0].is_none()) {
        const auto key = saved[0].cast<py::tuple>();
        next = keyAt(key[0], key[1]);
      }
      sarsa->setNextChoice(next);
    }
    if (auto* lambda = dynamic_cast<agents::SarsaLambdaAgent<State>*>(agent)) {
      std::vector<typename agents::SarsaLambdaAgent<State>::Trace> traces;
      for (const auto& item : saved[1].cast<py::list>()) {
        const auto trace = item.cast<py::tuple>();
        const auto key = trace[0].cast<py::tuple>();
        traces.push_back({keyAt(key[0], key[1]), trace[1].cast<double>()});
      }
      lambda->setTraces(std::move(traces));
    } else if (auto* twice = dynamic_cast<agents::DoubleQLearningAgent<State>*>(agent)) {
      twice->setTables(counterOf(saved[0].cast<py::list>()), counterOf(saved[1].cast<py::list>()));
    } else if (auto* carlo = dynamic_cast<agents::MonteCarloAgent<State>*>(agent)) {
      std::vector<typename agents::MonteCarloAgent<State>::Visit> visits;
      for (const auto& item : saved[0].cast<py::list>()) {
        const auto visit = item.cast<py::tuple>();
        const auto key = visit[0].cast<py::tuple>();
        visits.push_back({keyAt(key[0], key[1]), visit[1].cast<double>()});
      }
      carlo->setEpisode(std::move(visits), counterOf(saved[1].cast<py::list>()));
    } else if (auto* dyna = dynamic_cast<agents::DynaQAgent<State>*>(agent)) {
      std::vector<typename agents::DynaQAgent<State>::Entry> model;
      for (const auto& item : saved[0].cast<py::list>()) {
        const auto entry = item.cast<py::tuple>();
        const auto key = entry[0].cast<py::tuple>();
        typename agents::DynaQAgent<State>::Entry restored{keyAt(key[0], key[1]), {}};
        for (const auto& o : entry[1].cast<py::list>()) {
          const auto outcome = o.cast<py::tuple>();
          restored.outcomes.push_back({world_.stateAt(outcome[0].cast<int>()), outcome[1].cast<double>()});
        }
        model.push_back(std::move(restored));
      }
      dyna->setModel(std::move(model), saved[1].cast<long long>());
    }
  }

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
                        std::optional<long long> maxSteps, const std::string& agentName, double lambda,
                        int planningSteps) {
  if (episodes < 0) throw std::invalid_argument("episodes must be 0 or more, not " + std::to_string(episodes));
  const LearnerChoice choice = learnerChoice(agentName, lambda, planningSteps);
  EpisodeRun run(world, episodes, seed);
  const auto agent =
      makeAgent(world, epsilon, alpha, discount, train.value_or(agents::kDefaultTrainingEpisodes), choice);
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
                           double discount, std::optional<std::uint32_t> seed, std::optional<long long> train,
                           const std::string& agentName, double lambda, int planningSteps) {
  checkCrawlerRun(episodes, steps);
  const LearnerChoice choice = learnerChoice(agentName, lambda, planningSteps);
  core::MersenneTwister generator(seed ? *seed : std::random_device{}());
  const auto agent =
      makeAgent(world, epsilon, alpha, discount, train.value_or(agents::kDefaultTrainingEpisodes), choice);
  EpisodeRecords records(episodes);
  runCrawlerEpisodes(*agent, generator, episodes, steps, discount, records);
  return py::make_tuple(qTable(world, *agent), records.discounted);
}

// Episodes from the start state until a terminal state or `steps` steps,
// with the grid world's discounted returns; every draw (the learner's and
// the steps') from the world's generator, or from `seed`'s. Also returns
// each episode's number of steps.
py::tuple tabularQLearning(TabularEnvCore& world, int episodes, long long steps, double epsilon, double alpha,
                           double discount, std::optional<std::uint32_t> seed, std::optional<long long> train,
                           const std::string& agentName, double lambda, int planningSteps) {
  if (episodes < 0 || steps <= 0)
    throw std::invalid_argument("a tabular model needs episodes >= 0 and steps > 0, not " + std::to_string(episodes) +
                                " and " + std::to_string(steps));
  const LearnerChoice choice = learnerChoice(agentName, lambda, planningSteps);
  EpisodeRun run(world, episodes, seed);
  const auto agent =
      makeAgent(world, epsilon, alpha, discount, train.value_or(agents::kDefaultTrainingEpisodes), choice);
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
                               std::uint32_t seed, long long train, std::optional<long long> maxSteps,
                               const std::string& agentName, double lambda, int planningSteps) {
  if (episodes < 0) throw std::invalid_argument("episodes must be 0 or more, not " + std::to_string(episodes));
  const LearnerChoice choice = learnerChoice(agentName, lambda, planningSteps);
  EpisodeRun run(world, episodes, seed);
  const auto agent = makeAgent(world, epsilon, alpha, discount, train, choice);
  EpisodeRecords records(episodes);
  runGridEpisodes(world, *agent, run.generator, episodes, discount, maxSteps, records);
  return py::make_tuple(qTable(world, *agent), records.fields());
}

// crawlerQLearning with every episode's record: (q_table, records); each
// episode is `steps` steps long and ended by that limit.
py::tuple crawlerQLearningRecords(const CrawlerCore& world, int episodes, int steps, double epsilon, double alpha,
                                  double discount, std::uint32_t seed, long long train, const std::string& agentName,
                                  double lambda, int planningSteps) {
  checkCrawlerRun(episodes, steps);
  const LearnerChoice choice = learnerChoice(agentName, lambda, planningSteps);
  core::MersenneTwister generator(seed);
  const auto agent = makeAgent(world, epsilon, alpha, discount, train, choice);
  EpisodeRecords records(episodes);
  runCrawlerEpisodes(*agent, generator, episodes, steps, discount, records);
  return py::make_tuple(qTable(world, *agent), records.fields());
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
  module.def("q_learning", &gridQLearning, py::arg("world"), py::arg("episodes"), py::arg("epsilon"),
             py::arg("alpha"), py::arg("discount"), py::arg("seed") = py::none(), py::arg("train") = py::none(),
             py::arg("max_steps") = py::none(), py::arg("agent") = "q", py::arg("lambda_") = 0.9,
             py::arg("planning_steps") = 10,
             "Runs whole episodes of Q-learning (or the learner named by agent) on the grid world; returns (q_table, returns, steps per episode)");
  module.def("crawler_q_learning", &crawlerQLearning, py::arg("world"), py::arg("episodes"), py::arg("steps"),
             py::arg("epsilon"), py::arg("alpha"), py::arg("discount"), py::arg("seed") = py::none(),
             py::arg("train") = py::none(), py::arg("agent") = "q", py::arg("lambda_") = 0.9,
             py::arg("planning_steps") = 10,
             "Runs episodes of Q-learning (or the learner named by agent) of a fixed number of steps on the crawler; returns (q_table, returns)");
  bindLearner<GridWorldCore>(module, "GridLearner");
  bindLearner<CrawlerCore>(module, "CrawlerLearner");
  module.def("tabular_q_learning", &tabularQLearning, py::arg("world"), py::arg("episodes"), py::arg("steps"),
             py::arg("epsilon"), py::arg("alpha"), py::arg("discount"), py::arg("seed") = py::none(),
             py::arg("train") = py::none(), py::arg("agent") = "q", py::arg("lambda_") = 0.9,
             py::arg("planning_steps") = 10,
             "Runs episodes of Q-learning (or the learner named by agent) of at most `steps` steps on a tabular model; returns (q_table, returns, steps)");
  bindLearner<TabularEnvCore>(module, "TabularLearner");
  module.def("q_learning_records", &gridQLearningRecords, py::arg("world"), py::arg("episodes"), py::arg("epsilon"),
             py::arg("alpha"), py::arg("discount"), py::arg("seed"), py::arg("train"),
             py::arg("max_steps") = py::none(), py::arg("agent") = "q", py::arg("lambda_") = 0.9,
             py::arg("planning_steps") = 10,
             "q_learning with each episode's record: (q_table, {discounted, undiscounted, steps, truncated})");
  module.def("crawler_q_learning_records", &crawlerQLearningRecords, py::arg("world"), py::arg("episodes"),
             py::arg("steps"), py::arg("epsilon"), py::arg("alpha"), py::arg("discount"), py::arg("seed"),
             py::arg("train"), py::arg("agent") = "q", py::arg("lambda_") = 0.9, py::arg("planning_steps") = 10,
             "crawler_q_learning with each episode's record: (q_table, {discounted, undiscounted, steps, truncated})");
}

}  // namespace mdplab::python
