/*
 * Parses the crawler's command line and runs the learner without a window. parseCrawlerCommandLine
 * runs getopt_long over a copy of the arguments and checks each number and the learner name. It
 * then returns help, the window with a chosen learner, or headless settings, which need --steps.
 * runHeadless seeds the generator, builds the robot, its environment and the learner, and steps a
 * LearningLoop, writing one CSV row every kStepsPerRow steps. With --greedy, each row also gives
 * the mean velocity of the cycle that the greedy policy reaches on a CrawlerGraph.
 */
#include "programs/crawler/headlessRun.hpp"

#include <getopt.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "mdplab/agents/learnerFactory.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/core/parseWhole.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/crawler/crawler.hpp"
#include "mdplab/crawler/gait.hpp"
#include "mdplab/crawler/learningLoop.hpp"

namespace mdplab::programs::crawler {

using core::Action;
using core::ActionList;
using mdplab::crawler::CrawlerGraph;
using mdplab::crawler::CrawlingRobot;
using mdplab::crawler::CrawlingRobotEnvironment;
using mdplab::crawler::LearningLoop;
using mdplab::crawler::MeanCycle;
using mdplab::crawler::State;
using mdplab::crawler::policyCycle;

namespace {

// The codes start at 256 so that none can clash with a one-character option such as 'h'.
enum Code { Headless = 256, Steps, Seed, Log, Epsilon, Discount, LearningRate, Delay, Greedy, Help, Agent };

// getopt_long finds the end of the table by its all-null last entry. The index it reports points
// into this array and supplies the option's name for error messages.
const option kLongOptions[] = {
    {"headless", no_argument, nullptr, Headless},       {"steps", required_argument, nullptr, Steps},
    {"seed", required_argument, nullptr, Seed},         {"log", required_argument, nullptr, Log},
    {"epsilon", required_argument, nullptr, Epsilon},   {"discount", required_argument, nullptr, Discount},
    {"learning-rate", required_argument, nullptr, LearningRate},
    {"delay", required_argument, nullptr, Delay},       {"greedy", no_argument, nullptr, Greedy},
    {"help", no_argument, nullptr, Help},               {"agent", required_argument, nullptr, Agent},
    {nullptr, 0, nullptr, 0},
};

// Text that parseWhole rejects throws with the option and what it expected: --steps=5x gives
// "option --steps: invalid number of steps: '5x'".
template <class Number>
Number readNumber(const std::string& option, std::string_view text, const char* what) {
  // "+5" as tilescape's options read it.
  const std::optional<Number> value = core::parseWhole<Number>(text, core::PlusSign::accepted);
  if (!value)
    throw HeadlessCommandLineError("option --" + option + ": invalid " + what + ": '" + std::string(text) + "'");
  return *value;
}

double readRate(const std::string& option, std::string_view text, double low, double high) {
  const double value = readNumber<double>(option, text, "number");
  // The negated test also rejects NaN, because every comparison with NaN is false; --epsilon=1.5
  // fails against the range 0 to 1.
  if (!(value >= low && value <= high))
    throw HeadlessCommandLineError("option --" + option + ": " + std::string(text) + " is not between " +
                                   core::formatDouble(low) + " and " + core::formatDouble(high));
  return value;
}

// The first offered action with the largest Q-value, read without inserting.
Action greedyAction(const agents::QLearningAgent<State>& learner, const CrawlingRobotEnvironment& environment,
                    const State& state) {
  const ActionList& actions = environment.getPossibleActions(state);
  // The state must offer at least one action, because front() is read unchecked.
  Action best = actions.front();
  double bestQ = learner.q_values.get({state, best});
  for (const Action& action : actions) {
    const double q = learner.q_values.get({state, action});
    // Strict > keeps the earlier action on ties: with Q-values 0, 0.3 and 0.3, the second action
    // wins.
    if (q > bestQ) {
      bestQ = q;
      best = action;
    }
  }
  return best;
}

std::string unknownLearner(std::string_view name) {
  std::string names;
  // Known names are joined with ", " in kLearnerNames order, with no separator before the first.
  for (const auto& [known, kind] : agents::kLearnerNames) names += (names.empty() ? "" : ", ") + std::string(known);
  return "unknown agent '" + std::string(name) + "' (choose from " + names + ")";
}

}  // namespace

HeadlessCommandLine parseCrawlerCommandLine(const std::vector<std::string>& arguments) {
  HeadlessCommandLine result;
  // With no arguments the defaults come back: no help and no headless settings, so the window
  // opens with learner q.
  if (arguments.empty()) return result;
  // getopt_long expects argv[0] to be a program name, so one is put in front. The argv pointers
  // point into words, so words must outlive the parse.
  std::vector<std::string> words{"crawler"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  HeadlessSettings settings;
  bool headless = false;
  bool onlyAgent = true;  // no option but --agent: the window, with that learner
  bool stepsGiven = false;
  // An optind of 0 makes GNU getopt restart its scan from scratch. An opterr of 0 stops it
  // printing its own messages, so only the errors thrown here are shown.
  optind = 0;
  opterr = 0;
  for (;;) {
    int index = -1;
    // The leading ':' makes a missing value return ':' instead of '?', so the two faults get
    // different messages.
    const int c = getopt_long(static_cast<int>(words.size()), argv.data(), ":h", kLongOptions, &index);
    if (c == -1) break;
    // index stays -1 for -h and for errors, so name is empty then.
    const std::string name = index >= 0 ? kLongOptions[index].name : "";
    // getopt has already moved past the faulty word, so that word is argv[optind - 1].
    if (c == '?') throw HeadlessCommandLineError("no such option: " + std::string(argv[optind - 1]));
    if (c == ':') throw HeadlessCommandLineError("option " + std::string(argv[optind - 1]) + ": requires a value");
    // Any option other than --agent clears onlyAgent: "--agent sarsa" opens the window with sarsa,
    // while "--agent sarsa --greedy" alone is refused.
    onlyAgent = onlyAgent && c == Agent;
    switch (c) {
      case 'h':
      // Help ends the parse at once, so options after it are not checked.
      case Help: result.help = true; return result;
      case Headless: headless = true; break;
      case Steps:
        settings.steps = readNumber<long long>(name, optarg, "number of steps");
        // Values below 1 parse as numbers and are refused here: --steps=0 fails with this message.
        if (settings.steps < 1) throw HeadlessCommandLineError("option --steps: it must be 1 or more");
        stepsGiven = true;
        break;
      case Seed: settings.seed = readNumber<std::uint32_t>(name, optarg, "seed (0 to 4294967295)"); break;
      case Log: settings.log = optarg; break;
      case Epsilon: settings.epsilon = readRate(name, optarg, 0, 1); break;
      case Discount: settings.discount = readRate(name, optarg, 0, 1); break;
      case LearningRate: settings.learningRate = readRate(name, optarg, 0, 1); break;
      case Delay: settings.delay = readRate(name, optarg, 0, 10); break;
      case Greedy: settings.greedy = true; break;
      case Agent:
        // The name is checked here, so runHeadless can dereference learnerKindOf's result without
        // testing it. If --agent is given twice, the last one counts.
        if (!agents::learnerKindOf(optarg)) throw HeadlessCommandLineError("option --agent: " + unknownLearner(optarg));
        settings.agent = optarg;
        break;
    }
  }
  // GNU getopt moves words that are not options to the end. Any word left there is refused by
  // naming the first one.
  if (optind < static_cast<int>(words.size()))
    throw HeadlessCommandLineError("unexpected argument: " + std::string(argv[optind]));
  if (!headless && onlyAgent) {
    result.windowAgent = settings.agent;
    return result;
  }
  // Reached when an option other than --agent was given without --headless.
  if (!headless)
    throw HeadlessCommandLineError("options are for --headless runs; without any, or with --agent alone, the window "
                                   "opens");
  if (!stepsGiven) throw HeadlessCommandLineError("option --headless: needs --steps N");
  result.headless = settings;
  return result;
}

std::string crawlerHelpText(std::string_view program) {
  const std::string name(program);
  // main cuts this text at the first blank line to get the usage lines for errors, so that blank
  // line must stay. The defaults printed here repeat HeadlessSettings' and must change together
  // with them.
  return "usage: " + name + "\n       " + name + " --agent A\n       " + name +
         " --headless --steps N [--seed N] [--log FILE] [--epsilon E] [--discount D]\n"
         "                [--learning-rate A] [--delay S] [--greedy] [--agent A]\n\n"
         "Without options, or with --agent alone, the window opens. With --headless the\n"
         "robot learns without a window for N steps and one CSV row per 100 steps\n"
         "reports the step, the position and the average velocity of the last 100 steps.\n\n"
         "options:\n"
         "  -h, --help           show this help message and exit\n"
         "  --headless           run without a window\n"
         "  --steps=N            the number of learning steps\n"
         "  --seed=N             seed the random generator (0 to 4294967295)\n"
         "  --log=FILE           write the CSV to FILE (- or none: standard output)\n"
         "  --epsilon=E          chance of a random action (default 0.5)\n"
         "  --discount=D         discount on future rewards (default 0.8)\n"
         "  --learning-rate=A    learning rate (default 0.8)\n"
         "  --delay=S            seconds between steps (default 0)\n"
         "  --greedy             add the velocity of the greedy policy's cycle\n"
         "  --agent=A            the learner: q (default), sarsa, expectedsarsa, doubleq,\n"
         "                       sarsalambda, montecarlo or dynaq\n";
}

void runHeadless(const HeadlessSettings& settings, std::ostream& out) {
  // Seeding comes first, so every random draw made after it in the run follows the seed.
  if (settings.seed) core::seedGenerator(*settings.seed);
  CrawlingRobot robot;
  CrawlingRobotEnvironment environment(robot);
  const auto made = agents::makeLearner(*agents::learnerKindOf(settings.agent),
                                        agents::ReinforcementOptions<State>{
                                            .actionFn = [&environment](const State& state) -> const ActionList& {
                                              return environment.getPossibleActions(state);
                                            }});
  agents::QLearningAgent<State>& learner = *made;
  // These setters replace the learner's rates with the command line's values, or with the defaults
  // 0.5, 0.8 and 0.8.
  learner.setEpsilon(settings.epsilon);
  learner.setLearningRate(settings.learningRate);
  learner.setDiscount(settings.discount);
  LearningLoop loop(environment, learner);
  std::optional<CrawlerGraph> graph;
  if (settings.greedy) graph.emplace();

  // With --greedy the header reads "step,position,velocity,greedy_velocity".
  out << kHeadlessHeader << (settings.greedy ? ",greedy_velocity" : "") << '\n';
  learner.startEpisode();
  // rowStart is the body's x at the start of the current row's 100 steps.
  double rowStart = robot.getRobotPosition().first;
  for (long long step = 1; step <= settings.steps; ++step) {
    if (settings.delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(settings.delay));
    loop.step();
    // Rows come only at multiples of kStepsPerRow: with --steps=250 they appear at 100 and 200,
    // and the last 50 steps write nothing.
    if (step % kStepsPerRow != 0) continue;
    const double position = robot.getRobotPosition().first;
    out << step << ',' << core::formatDouble(position) << ','
        << core::formatDouble((position - rowStart) / kStepsPerRow);
    if (graph) {
      // The cycle starts from the environment's current state and chooses each action with
      // greedyAction, which does not add entries to the Q-table.
      const MeanCycle cycle = policyCycle(*graph, environment.getCurrentState(), [&](const State& state) {
        return greedyAction(learner, environment, state);
      });
      out << ',' << core::formatDouble(cycle.mean);
    }
    // Each row is flushed at once, so a reader sees it straight away and an interrupted run keeps
    // the rows written so far.
    out << '\n' << std::flush;
    rowStart = position;
  }
}

}  // namespace mdplab::programs::crawler
